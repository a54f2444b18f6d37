#!/usr/bin/env bash
# The end-to-end harness (tests/e2e/run.sh), which the benchmarks run in too: it never reaches
# the caller's display or sound server; a hung test fails after its time-out, the run goes on
# and ends, and the program's output is in the logs a failed run keeps.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
FIXTURES="$ROOT/tests/scripts/fixtures"

# A killed process may stay a zombie for a moment until its new parent reaps it.
running() {
  local state
  state=$(sed 's/.*) \(.\).*/\1/' "/proc/$1/stat" 2>/dev/null) || return 1
  [[ "$state" != Z ]]
}

case_ "the environment is private"
# What the caller has must not leak in: these point at a display and a sound server of "the
# user" that must not be touched.
OUT=$(DISPLAY=:4321 PULSE_SERVER=unix:/tmp/the-users-pulse/native TAVELIN_BIN="$FIXTURES/fake-tavelin.mjs" \
  "$ROOT/tests/e2e/run.sh" build --exec bash -c \
  'echo "display=$DISPLAY"; echo "pulse=$PULSE_SERVER"; echo "home=$HOME"; pactl info | grep "^Server String"' 2>&1)
expect_eq "$?" 0 "exit status ($OUT)"
root=$(sed -n 's/^home=\(.*\)\/home$/\1/p' <<<"$OUT")
expect_contains "$root" "/tmp/tavelin-e2e." "HOME is a throw-away folder"
expect_not_contains "$OUT" "display=:4321" "the caller's display"
expect_not_contains "$OUT" "the-users-pulse" "the caller's sound server"
expect_contains "$OUT" "pulse=unix:$root/runtime/pulse/native" "the private sound server"
expect_contains "$OUT" "Server String: unix:$root/runtime/pulse/native" "the sound server that answers"
[[ -n "$root" && ! -e "$root" ]] || fail_ "a passing run leaves its folder ($root)"

case_ "scratch files"
# The caller's temp folder stays as it was, whatever a test leaves in its own.
SCRATCH=$(mktemp -d /tmp/tavelin-harness-scratch.XXXXXX)
OUT=$(TMPDIR="$SCRATCH" TAVELIN_BIN="$FIXTURES/fake-tavelin.mjs" "$ROOT/tests/e2e/run.sh" build "$FIXTURES/leftover.test.mjs" 2>&1)
expect_eq "$?" 0 "exit status ($OUT)"
expect_contains "$OUT" "left " "the test ran"
expect_eq "$(ls -A "$SCRATCH")" "" "nothing left in the caller's temp folder"
left=$(sed -n 's/^left \(.*\)$/\1/p' <<<"$OUT" | head -n 1)
[[ -n "$left" && ! -e "$left" ]] || fail_ "the test's folder outlived the run: $left"
rm -rf "$SCRATCH"

case_ "a hung test"
start=$SECONDS
# Bounded here too, so a harness that does hang fails this test instead of holding it.
OUT=$(TAVELIN_E2E_TEST_TIMEOUT=3000 TAVELIN_BIN="$FIXTURES/fake-tavelin.mjs" timeout -k 10 120 \
  "$ROOT/tests/e2e/run.sh" build "$FIXTURES/hang.test.mjs" 2>&1)
rc=$?
expect_eq "$rc" 1 "exit status"
((SECONDS - start < 60)) || fail_ "the run took $((SECONDS - start)) s"
expect_contains "$OUT" "timed out after 3000ms" "the hung test fails by its time-out"
expect_contains "$OUT" "✔ the test after it" "the next test still runs"
logs=$(sed -n 's/^e2e: FAILED (exit [0-9]*); logs: //p' <<<"$OUT")
if [[ -d "$logs" ]]; then
  app_log=$(grep -l "fake tavelin .* on stdout" "$logs"/hang.test.tavelin-*.log 2>/dev/null | head -n 1)
  if [[ -n "$app_log" ]]; then
    expect_contains "$(cat "$app_log")" "on stderr" "both outputs are kept"
    pid=$(sed -n 's/^fake tavelin \([0-9]*\) on stdout$/\1/p' "$app_log")
    [[ -n "$pid" ]] && ! running "$pid" || fail_ "the program ($pid) is still running"
  else
    fail_ "no log of the program in $logs: $(ls "$logs")"
  fi
  expect_contains "$(cat "$logs/node-test.log" 2>/dev/null)" "timed out" "the test report is kept"
  rm -rf "$(dirname "$logs")"
else
  fail_ "a failed run keeps its logs: no folder in: $OUT"
fi

finish
