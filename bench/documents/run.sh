#!/usr/bin/env bash
# The document memory's benchmarks (retrieval over 5,000 stored chunks, a large ingest, layout
# recovery, the document bodies' setting) in the real program, under the end-to-end environment.
#   bench/documents/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
exec "$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/documents/retrieval.bench.mjs"
