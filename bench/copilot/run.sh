#!/usr/bin/env bash
# The live copilot's latency from the end of speech to the first answer piece on screen, and the
# panel's main-thread time per streamed piece, under the end-to-end environment.
#   bench/copilot/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
exec "$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/copilot/latency.bench.mjs"
