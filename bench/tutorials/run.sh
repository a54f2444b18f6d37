#!/usr/bin/env bash
# The tutorials' figures in the real program: assembling a publication the size of the built-in
# course in the page, the same with the fetch from the local server, "/tutorials" painted after a
# navigation, a lesson with eight code cells ready for input, and the sizes in the bundle.
#   bench/tutorials/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
"$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/tutorials/tutorials.bench.mjs"
