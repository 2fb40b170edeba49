#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless (no display, no sound card), then
# the engine's tests built for Windows under Wine, then the fuzz targets for a bounded time
# (scripts/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
export CADENTIX_AUDIO=null
(cd "$root/build" && ctest --output-on-failure --timeout 300 -j "$(nproc)")
"$root/scripts/wine-test.sh"
"$root/scripts/fuzz.sh"
