#!/usr/bin/env bash
# scripts/format.sh on a copy of the repository's style over a small tree: --check names what is
# not formatted and fails, the plain run reformats it, and then --check passes; ignored files
# (build folders) are neither checked nor touched.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

TMP=$(mktemp -d /tmp/tavelin-format-test.XXXXXX)
trap 'rm -rf "$TMP"' EXIT
REPO="$TMP/repo"
mkdir -p "$REPO/scripts" "$REPO/src/a" "$REPO/tests" "$REPO/build"
cp "$ROOT/scripts/format.sh" "$REPO/scripts/"
cp "$ROOT/.clang-format" "$REPO/"
printf 'build/\n' >"$REPO/.gitignore"
printf 'int  f( int x ){return x;}\n' >"$REPO/src/a/bad.cpp"
printf 'int g(int x) { return x; }\n' >"$REPO/src/a/good.h"
printf 'int  h( ){return 0;}\n' >"$REPO/tests/new_test.cpp"  # not added to git yet
printf 'int  z( ){return 0;}\n' >"$REPO/build/generated.cpp"
git -C "$REPO" init -q && git -C "$REPO" add .gitignore .clang-format scripts src

case_ "unformatted files"
OUT=$("$REPO/scripts/format.sh" --check 2>&1)
expect_eq "$?" 1 "exit status"
expect_contains "$OUT" "src/a/bad.cpp" "names the tracked file"
expect_contains "$OUT" "tests/new_test.cpp" "names the new file"
expect_not_contains "$OUT" "good.h" "a formatted file"
expect_not_contains "$OUT" "generated.cpp" "an ignored file"

case_ "reformatting"
OUT=$("$REPO/scripts/format.sh" 2>&1)
expect_eq "$?" 0 "exit status ($OUT)"
expect_eq "$(cat "$REPO/src/a/bad.cpp")" "int f(int x) { return x; }" "the reformatted file"
expect_eq "$(cat "$REPO/build/generated.cpp")" "int  z( ){return 0;}" "the ignored file"

case_ "formatted"
OUT=$("$REPO/scripts/format.sh" --check 2>&1)
expect_eq "$?" 0 "exit status ($OUT)"

finish
