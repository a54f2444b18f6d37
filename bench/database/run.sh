#!/usr/bin/env bash
# The database benchmarks (the SQLite layer on its own, then the large select through the real
# program and its bridge), under the end-to-end environment.
#   bench/database/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build}
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
exec "$ROOT/tests/e2e/run.sh" "$BUILD" --exec bash -c '"$1" && node "$2"' database \
  "$BUILD/bench/database/database_bench" "$ROOT/bench/database/select.bench.mjs"
