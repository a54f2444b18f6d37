#!/usr/bin/env bash
# Bridge round trip, start-up and memory of the real program, under the end-to-end environment.
#   bench/shell/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
"$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/shell/bridge.bench.mjs"
exec "$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/shell/memory.bench.mjs"
