#!/usr/bin/env bash
# The pages' HTTP plugin against the web view's own fetch, under the end-to-end environment.
#   bench/net/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
exec "$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/net/http.bench.mjs"
