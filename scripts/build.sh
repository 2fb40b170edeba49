#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/: the targets named on the
# command line, or everything (the program, its tools, the tests and the benchmarks).
# One line per stage; the full output goes to build/build.log and is shown when a stage fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
mkdir -p "$root/build"
log="$root/build/build.log"
: >"$log"

stage() {
  local what=$1
  shift
  echo "$what"
  if ! "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    echo "build.sh: $what failed (the output above is in $log)" >&2
    exit 1
  fi
}

stage "Configuring build/" cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCADENTIX_WERROR="$werror"
targets=()
for target in "$@"; do targets+=(--target "$target"); done
stage "Building ${*:-everything}" cmake --build "$root/build" "${targets[@]}"
