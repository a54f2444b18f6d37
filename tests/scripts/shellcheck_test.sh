#!/usr/bin/env bash
# scripts/shellcheck.sh: over a small tree it finds the scripts by name and by their first line
# (tracked or new, not ignored) and fails naming a warning; the repository's own scripts are clean.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

TMP=$(mktemp -d /tmp/tavelin-shellcheck-test.XXXXXX)
trap 'rm -rf "$TMP"' EXIT
REPO="$TMP/repo"
mkdir -p "$REPO/scripts" "$REPO/tools" "$REPO/build"
cp "$ROOT/scripts/shellcheck.sh" "$REPO/scripts/"
printf 'build/\n' >"$REPO/.gitignore"
printf '#!/usr/bin/env bash\necho "fine: $1"\n' >"$REPO/tools/good.sh"
printf '#!/usr/bin/env bash\ncd /tmp\necho here\n' >"$REPO/tools/bad.sh"               # SC2164
printf '#!/bin/sh\nx=1\n' >"$REPO/tools/unused"                                        # SC2034, no .sh
printf '#!/usr/bin/env bash\ncd /tmp\n' >"$REPO/build/generated.sh"                    # ignored
printf '#!/usr/bin/env python3\nimport os\n' >"$REPO/tools/helper"                     # not a shell script
git -C "$REPO" init -q && git -C "$REPO" add .gitignore scripts tools/good.sh

case_ "findings"
OUT=$("$REPO/scripts/shellcheck.sh" 2>&1)
expect_eq "$?" 1 "exit status"
expect_contains "$OUT" "tools/bad.sh:2" "names the new script's finding"
expect_contains "$OUT" "SC2164" "the finding's code"
expect_contains "$OUT" "tools/unused:2" "a script found by its first line"
expect_not_contains "$OUT" "good.sh" "a clean script"
expect_not_contains "$OUT" "generated.sh" "an ignored script"
expect_not_contains "$OUT" "helper" "a script in another language"

case_ "clean"
rm "$REPO/tools/bad.sh" "$REPO/tools/unused"
OUT=$("$REPO/scripts/shellcheck.sh" 2>&1)
expect_eq "$?" 0 "exit status ($OUT)"
expect_contains "$OUT" "2 scripts clean" "the scripts checked"

case_ "the repository's scripts"
OUT=$("$ROOT/scripts/shellcheck.sh" 2>&1)
expect_eq "$?" 0 "exit status ($OUT)"

finish
