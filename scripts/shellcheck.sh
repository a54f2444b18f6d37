#!/usr/bin/env bash
# The repository's shell scripts under shellcheck: every *.sh and every file that starts with a
# bash or sh line, tracked or new (ignored files and dot folders left out). Findings of warning
# level and above fail; sourced files are followed (`# shellcheck source=...` names them).
#   scripts/shellcheck.sh
set -euo pipefail
cd "$(dirname "$0")/.."
command -v shellcheck >/dev/null || { echo "shellcheck: not installed (scripts/setup.sh installs it)" >&2; exit 1; }

is_shell() {
  [[ "$1" == *.sh ]] && return 0
  local first
  IFS= read -r first <"$1" 2>/dev/null || return 1
  [[ "$first" =~ ^\#!.*[/[:space:]](ba)?sh([[:space:]]|$) ]]
}

files=()
while IFS= read -r f; do
  [[ -f "$f" && "$f" != .* && "$f" != */.* ]] || continue
  is_shell "$f" && files+=("$f")
done < <(git ls-files --cached --others --exclude-standard)
((${#files[@]})) || { echo "shellcheck: no scripts found" >&2; exit 1; }

if ! shellcheck --external-sources --severity=warning --format=gcc "${files[@]}"; then
  echo "shellcheck: findings above (fix them; a \`# shellcheck disable=SCnnnn\` line says why)" >&2
  exit 1
fi
echo "shellcheck: ${#files[@]} scripts clean"
