#!/usr/bin/env bash
# The recaps' benchmarks in the real program, under the end-to-end environment: the recaps list
# over 2,000 conversations, the review's pure work over a 2,000-line transcript, the reference
# panel over a long document, and the stored reviews' size and write.
#   bench/recaps/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
exec "$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/recaps/recaps.bench.mjs"
