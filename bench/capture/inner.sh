#!/usr/bin/env bash
# Runs inside tests/e2e/run.sh: starts the program for something to capture, runs the
# benchmarks, stops the program by pid.
set -euo pipefail
BUILD="$1"
"$TAVELIN_BIN" >"$TAVELIN_E2E_ROOT/logs/bench-app.log" 2>&1 &
APP=$!
trap 'kill $APP 2>/dev/null || true; wait $APP 2>/dev/null || true' EXIT
sleep 3  # pages loaded and drawn
"$BUILD/bench/capture/capture_bench" --benchmark_counters_tabular=true
"$BUILD/bench/capture/shape_latency"
