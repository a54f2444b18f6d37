#!/usr/bin/env bash
# The interface's own figures in the real program: Markdown under a streamed answer, and the
# dashboard window's first painted route.
#   bench/web/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
exec "$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/web/web.bench.mjs"
