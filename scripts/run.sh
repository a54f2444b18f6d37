#!/usr/bin/env bash
# `make run` after the build: starts the program on the user's display, with what it needs
# beside it.
#   scripts/run.sh [BUILD_DIR | PROGRAM] [PROGRAM_ARGS...]
#   scripts/run.sh --check [BUILD_DIR | PROGRAM]    says whether that program already runs
# One program of a checkout runs at a time: a second start says the first is still running. The
# program's start-at-login entry starts it through this script as well (TAVELIN_LAUNCHER), so a
# login starts what `make run` starts.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
check_only=0
if [[ "${1:-}" == --check ]]; then
  check_only=1
  shift
fi
TARGET=${1:-build}
shift || true
[[ "$TARGET" = /* ]] || TARGET="$ROOT/$TARGET"
if [[ -f "$TARGET" ]]; then BIN=$TARGET; else BIN="$TARGET/src/app/tavelin"; fi
LOCK="$BIN.lock"

# The lock is held by this script while the program runs (not by the program, whose children,
# a browser it opened say, could otherwise hold it long after it ended); it holds the pid.
already_running() {
  local pid
  pid=$(cat "$LOCK" 2>/dev/null || true)
  echo "run: Tavelin is already running from this checkout${pid:+ (started by process $pid)}: use that one," >&2
  echo "run: or quit it first (Ctrl+C where it was started, or its Quit menu entry)." >&2
  exit 1
}
if ((check_only)); then
  [[ -f "$LOCK" ]] || exit 0
  exec 9<"$LOCK"
  flock -n 9 || already_running
  exit 0
fi

"$ROOT/scripts/check-display.sh"
[[ -x "$BIN" ]] || { echo "run: no program at $BIN (make run builds it)" >&2; exit 1; }
exec 9>>"$LOCK"
flock -n 9 || already_running
echo $$ >"$LOCK"

# Whatever the program needs running beside it is started here, before the program: the local
# backend server (skipped when TAVELIN_BACKEND_URL names a real one).
export TAVELIN_LAUNCHER="$ROOT/scripts/run.sh"
rc=0
"$ROOT/server/with-server.sh" "$BIN" "$@" 9>&- || rc=$?
exit $rc
