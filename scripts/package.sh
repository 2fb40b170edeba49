#!/usr/bin/env bash
# Builds the Debian package build-deb/cadentix_VERSION_ARCH.deb: a Release build of the program
# and cadentix-reg for /usr, without the tests. Install it with: sudo apt install ./build-deb/cadentix_*.deb
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"
build="$root/build-deb"
log="$build/package.log"
mkdir -p "$build"
: >"$log"
run() {
  if ! "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
}
echo "Configuring build-deb/"
# The install step then needs only the installed targets, not every benchmark.
run cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
echo "Building cadentix, cadentix-reg"
run cmake --build "$build" --target cadentix cadentix-reg
echo "Packaging"
rm -f "$build"/cadentix_*.deb
(cd "$build" && run cpack -G DEB)
ls "$build"/cadentix_*.deb
