#!/usr/bin/env bash
# Speech playback in the real program: speech text and chunks of a long answer, and the first
# sound after a streamed question's first piece, under the end-to-end environment.
#   bench/practice/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
exec "$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/practice/speech.bench.mjs"
