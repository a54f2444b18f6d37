#!/bin/sh
# Drives tests/shell's automation app through WebKitWebDriver: session on the existing main view,
# a bridge call from execute/sync, window/new, and DELETE /session ending the program.
# Usage (under a display): automation_smoke.sh /path/to/shell_automation_app
set -eu
APP=$1
PORT=${WEBDRIVER_PORT:-$((20000 + $$ % 20000))}
WebKitWebDriver --port="$PORT" >/dev/null 2>&1 &
DRIVER=$!
trap 'kill $DRIVER 2>/dev/null || true' EXIT
BASE="http://127.0.0.1:$PORT"
i=0
until curl -sf "$BASE/status" >/dev/null; do
  i=$((i + 1)); [ $i -lt 100 ] || { echo "driver did not start"; exit 1; }; sleep 0.05
done
fail() { echo "FAILED: $*"; exit 1; }
post() { curl -s -X POST -H 'Content-Type: application/json' -d "$2" "$BASE$1"; }

S=$(post /session "{\"capabilities\":{\"alwaysMatch\":{\"webkitgtk:browserOptions\":{\"binary\":\"$APP\",\"args\":[\"--automation\"]}}}}")
SID=$(echo "$S" | sed -n 's/.*"sessionId":"\([^"]*\)".*/\1/p')
[ -n "$SID" ] || fail "no session: $S"
echo "$S" | grep -q '"browserName":"AutomationSmoke"' || fail "browser name: $S"
echo "$S" | grep -q '"browserVersion":"3.4.5"' || fail "browser version: $S"

TITLE=$(curl -s "$BASE/session/$SID/title")
echo "$TITLE" | grep -q 'Automation main' || fail "title of the main view: $TITLE"
HANDLES=$(curl -s "$BASE/session/$SID/window/handles")
[ "$(echo "$HANDLES" | grep -o 'page-' | wc -l)" -eq 1 ] || fail "one handle at start: $HANDLES"

R=$(post "/session/$SID/execute/sync" '{"script":"return window.__TAVELIN__.invoke(\"echo\", {n: 5})","args":[]}')
echo "$R" | grep -q '"label":"main"' || fail "bridge call: $R"
echo "$R" | grep -q '"n":5' || fail "bridge args: $R"
R=$(post "/session/$SID/execute/sync" '{"script":"return window.__TAVELIN__.invoke(\"nope\").catch(e => \"rejected:\" + e)","args":[]}')
echo "$R" | grep -q 'rejected:Command nope not found' || fail "rejection text: $R"

N=$(post "/session/$SID/window/new" '{}')
NH=$(echo "$N" | sed -n 's/.*"handle":"\([^"]*\)".*/\1/p')
[ -n "$NH" ] || fail "window/new: $N"
post "/session/$SID/window" "{\"handle\":\"$NH\"}" >/dev/null
R=$(post "/session/$SID/execute/sync" '{"script":"return window.__TAVELIN__.label","args":[]}')
echo "$R" | grep -q '"automation-1"' || fail "label of the new window: $R"

curl -s -X DELETE "$BASE/session/$SID" >/dev/null
i=0
while pgrep -f "^$APP" >/dev/null; do
  i=$((i + 1)); [ $i -lt 100 ] || fail "program still running after DELETE /session"; sleep 0.05
done
echo "automation smoke: all checks passed"
