#!/usr/bin/env bash
# The first streamed chat piece from the local server's write to the page, under the end-to-end
# environment.
#   bench/backend/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
exec "$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/backend/chat.bench.mjs"
