#!/usr/bin/env bash
# Bridge round trip and start-up of the real program, under the end-to-end environment.
#   bench/shell/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
exec "$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/shell/bridge.bench.mjs"
