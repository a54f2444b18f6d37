#!/usr/bin/env bash
# scripts/check-display.sh and `make run`: no usable X11 display stops the run before anything
# is set up or built, with a message that says what is missing.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

TMP=$(mktemp -d /tmp/tavelin-display-test.XXXXXX)
trap 'rm -rf "$TMP"' EXIT
NO_XDPYINFO="$TMP/bin"
path_without "$NO_XDPYINFO" xdpyinfo

check() {  # check VAR=VALUE...: sets OUT and RC
  OUT=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE "$@" "$ROOT/scripts/check-display.sh" 2>&1)
  RC=$?
}

# An X display number nothing listens on.
free=""
for n in $(seq 4200 4299); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { free=$n; break; }
done

while IFS='|' read -r name vars want; do
  case_ "$name"
  # shellcheck disable=SC2086
  check ${vars//FREE/$free}
  expect_eq "$RC" 1 "exit status"
  expect_contains "$OUT" "${want//FREE/$free}" "says what is missing"
  expect_contains "$OUT" "Tavelin needs an X11 display" "says what is needed"
done <<TABLE
no display at all|FOO=1|DISPLAY is not set
Wayland without X|WAYLAND_DISPLAY=wayland-0|Wayland session without an X11 display
Wayland by session type|XDG_SESSION_TYPE=wayland|Wayland session without an X11 display
no server on the display|DISPLAY=:FREE|cannot open the X11 display ":FREE"
no server, before xdpyinfo is installed|DISPLAY=:FREE PATH=$NO_XDPYINFO|no X server listens on /tmp/.X11-unix/XFREE
TABLE

if command -v xvfb-run >/dev/null && command -v xdpyinfo >/dev/null; then
  case_ "a virtual X display"
  OUT=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE xvfb-run -a -s "-nolisten tcp" "$ROOT/scripts/check-display.sh" 2>&1)
  expect_eq "$?" 0 "exit status ($OUT)"
  expect_eq "$OUT" "" "no warning"

  case_ "XWayland"
  OUT=$(env -u DISPLAY -u XDG_SESSION_TYPE WAYLAND_DISPLAY=wayland-0 xvfb-run -a -s "-nolisten tcp" \
    "$ROOT/scripts/check-display.sh" 2>&1)
  expect_eq "$?" 0 "exit status"
  expect_contains "$OUT" "global shortcuts and screen grabs need an X11 session" "warns what will not work"
else
  fail_ "xvfb-run and xdpyinfo are needed (scripts/setup.sh installs them)"
fi

# make run checks first: without a display neither the set-up nor the build starts.
case_ "make run without a display"
OUT=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE make --no-print-directory -C "$ROOT" run BUILD="$TMP/build" 2>&1)
expect_eq "$?" 2 "make's exit status"
expect_contains "$OUT" "DISPLAY is not set" "says what is missing"
expect_not_contains "$OUT" "setup.sh" "the set-up did not start"
expect_not_contains "$OUT" "cmake" "the build did not start"

finish
