#!/usr/bin/env bash
# The data layer's benchmarks (first pull, a pass of dirty rows, the incremental save) in the
# real program against the local server, under the end-to-end environment.
#   bench/data/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
exec "$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/data/sync.bench.mjs"
