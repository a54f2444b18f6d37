#!/usr/bin/env bash
# The large select through the real program and its bridge, under the end-to-end environment.
#   bench/database/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
exec "$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/database/select.bench.mjs"
