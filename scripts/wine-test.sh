#!/usr/bin/env bash
# Cross-builds the engine and the platform layer for 64-bit Windows (mingw-w64, without the
# Qt GUI) into build-win/ and runs their tests under Wine, in a temporary Wine prefix that
# is removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON

prefix=$(mktemp -d "${TMPDIR:-/tmp}/cadentix-wine.XXXXXX")
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: the tests need neither, and there is nothing to download them from.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Headless whoever runs it: a Wine window would need a display.
unset DISPLAY WAYLAND_DISPLAY
# Every Wine process of this run ends with it: wineserver -k misses one that hung as it started
# (a service of wineboot's, blocked for good), so whatever still runs in this prefix is ended too.
cleanup() {
  wineserver -k 2>/dev/null || true
  local environ
  for environ in /proc/[0-9]*/environ; do
    if grep -qzxF "WINEPREFIX=$prefix" "$environ" 2>/dev/null; then
      environ=${environ%/environ}
      kill -KILL "${environ#/proc/}" 2>/dev/null || true
    fi
  done
  rm -rf "$prefix"
}
trap cleanup EXIT
# Wine's server and services outlive the processes that start them: they get none of the
# caller's descriptors beyond the standard three (a lock held around the run, the pipe a log
# reader waits on to end), so a straggler never holds those.
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  if ((fd > 2 && fd != 255)); then
    eval "exec $fd>&-"
  fi
done

# One server for the whole run: without it every test process starts its own (about 4 s each).
wineserver -p
if ! timeout 300 wineboot -i >"$prefix/wineboot.log" 2>&1; then
  cat "$prefix/wineboot.log" >&2
  exit 1
fi

cmake -S "$root" -B "$root/build-win" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCADENTIX_GUI=OFF -DCADENTIX_SOUND=OFF -DCADENTIX_WERROR="$werror" >/dev/null
cmake --build "$root/build-win"
cd "$root/build-win"
# Under a parallel load Wine now and then fails to start a test process, or kills one with a
# signal while it exits after its test passed (about 1 in 1000 here): a failed test runs again,
# up to 3 times in all.
ctest --output-on-failure --timeout 300 -j "$(nproc)" --repeat until-pass:3
