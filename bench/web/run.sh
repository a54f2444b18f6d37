#!/usr/bin/env bash
# The interface's own figures in the real program: Markdown under a streamed answer, the
# dashboard window's first painted route, and the overlay's copilot panel under a streamed answer.
#   bench/web/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
"$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/web/web.bench.mjs"
"$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/web/panel.bench.mjs"
