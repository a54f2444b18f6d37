# shellcheck shell=bash
# Small assertions for the script tests. Source it; call `finish` at the end.
# shellcheck disable=SC2034  # ROOT is for the tests that source this file.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
FAILURES=0
CASE="(none)"

case_() { CASE="$*"; }

fail_() {
  echo "FAIL [$CASE]: $*" >&2
  FAILURES=$((FAILURES + 1))
}

expect_eq() {  # expect_eq ACTUAL EXPECTED WHAT
  [[ "$1" == "$2" ]] || fail_ "$3: got '$1', want '$2'"
}

expect_contains() {  # expect_contains TEXT NEEDLE WHAT
  [[ "$1" == *"$2"* ]] || fail_ "$3: '$2' not in: $1"
}

expect_not_contains() {
  [[ "$1" != *"$2"* ]] || fail_ "$3: '$2' should not be in: $1"
}

# A bin folder with every program of /usr/bin and /bin except the ones named, so a test can
# take a tool away (node, xdpyinfo) or put its own fake in front.
path_without() {  # path_without DIR NAME...
  local dir=$1 f name skip
  shift
  mkdir -p "$dir"
  for f in /usr/local/bin/* /usr/bin/* /bin/*; do
    name=${f##*/}
    skip=0
    for s in "$@"; do [[ "$name" == "$s" ]] && skip=1; done
    ((skip)) || [[ -e "$dir/$name" ]] || ln -s "$f" "$dir/$name"
  done
}

finish() {
  if ((FAILURES)); then
    echo "$(basename "$0"): $FAILURES failed" >&2
    exit 1
  fi
  echo "$(basename "$0"): ok"
}
