#!/usr/bin/env bash
# The core's layers point one way: base <- shell <- command table <- subsystems <- start-up.
# Include folders already keep a target from reaching headers it does not link; this catches
# the links themselves going the wrong way and relative includes into another folder.
#   check_layers.sh SOURCE_ROOT
set -euo pipefail
root=${1:?source root}
cd "$root/src"
status=0
fail() {
  echo "layer rule broken: $1"
  printf '  %s\n' "${@:2}"
  status=1
}

# Start-up's headers belong to start-up and the program.
hits=$(grep -rln '#include <tavelin/startup/' --include='*.h' --include='*.cpp' . | grep -v '^./lib/startup/\|^./app/' || true)
[[ -z "$hits" ]] || fail "only start-up and the program include start-up headers" $hits

# The command layer sees nothing of the subsystems above it.
hits=$(grep -rn '#include <\(tavelin/\(database\|files\|startup\)\|speaker\|window\|shortcuts\|capture\|net\)/' lib/command || true)
[[ -z "$hits" ]] || fail "the command table includes only base and shell" "$hits"

# The shell and base know nothing of this product.
hits=$(grep -rn '#include <\(tavelin\|speaker\|window\|shortcuts\|capture\|net\)/' shell base || true)
[[ -z "$hits" ]] || fail "base and shell include no product headers" "$hits"

# The shell plugins read their arguments with the shell's tables, not the program's.
hits=$(grep -rn '#include <tavelin/' plugins || true)
[[ -z "$hits" ]] || fail "the shell plugins include no program headers" "$hits"

# No reaching into another folder by a relative path.
hits=$(grep -rn '#include "\.\./' . || true)
[[ -z "$hits" ]] || fail "no relative includes out of a folder" "$hits"

# No target below start-up links a start-up target.
startup_targets='tavelin_core\|tavelin_setup\|tavelin_config\|tavelin_app_commands'
hits=$(grep -rln "target_link_libraries" --include=CMakeLists.txt . | grep -v '^./lib/startup/\|^./app/' |
       xargs grep -ln "\b\($startup_targets\)\b" || true)
[[ -z "$hits" ]] || fail "only start-up and the program link start-up targets" $hits

exit $status
