#!/usr/bin/env bash
# Interview practice in the real program, under the end-to-end environment: speech playback
# (speech text and chunks of a long answer, the first sound after a streamed question's first
# piece), the first sound after "Start practice" of an interview with prepared questions, then
# the report of 20 questions with code panels and saving a result beside 100.
#   bench/practice/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
"$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/practice/speech.bench.mjs"
"$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/practice/start.bench.mjs"
exec "$ROOT/tests/e2e/run.sh" "${1:-build}" --exec node "$ROOT/bench/practice/report.bench.mjs"
