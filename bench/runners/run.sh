#!/usr/bin/env bash
# The code runners in the real program: loading and running Python, SQL and JavaScript in their
# workers, the page during an endless loop, memory, and what the runtimes add to the program.
#   bench/runners/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
"$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/runners/runners.bench.mjs"
