#!/usr/bin/env bash
# The C++ sources in the style of .clang-format.
#   scripts/format.sh          reformats them in place
#   scripts/format.sh --check  changes nothing; lists what is not formatted and fails if anything is
# The style's output depends on the clang-format version: this is Debian 12's (14), which
# scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=apply
case "${1:-}" in
  --check) mode=check ;;
  "") ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
tool=$(command -v clang-format-14 || command -v clang-format || true)
[[ -n "$tool" ]] || { echo "format: clang-format is not installed (scripts/setup.sh installs it)" >&2; exit 1; }

# Tracked files and new ones not yet added, without the ignored (build folders, node_modules).
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
  'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'tools/*.h' |
  while read -r f; do [[ -f "$f" ]] && echo "$f"; done)
((${#files[@]})) || { echo "format: no sources found" >&2; exit 1; }

if [[ $mode == apply ]]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$(nproc)" "$tool" -i --style=file
  exit 0
fi
unformatted=()
for f in "${files[@]}"; do
  "$tool" --style=file "$f" | cmp -s "$f" - || unformatted+=("$f")
done
if ((${#unformatted[@]})); then
  echo "format: ${#unformatted[@]} file(s) differ from .clang-format (run \`make format\`):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "format: ${#files[@]} files formatted"
