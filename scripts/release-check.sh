#!/usr/bin/env bash
# What only a Release build shows: builds the whole tree (program, tools, tests, benchmarks)
# at -O3 with warnings as errors into build-release-check/ (GCC warns of more there than at
# -O2), then the Debian package (scripts/package.sh). Nothing is run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"
build="$root/build-release-check"
echo "Configuring build-release-check/"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCADENTIX_WERROR=ON >/dev/null
echo "Building everything (Release)"
cmake --build "$build" >"$build/build.log" 2>&1 || { cat "$build/build.log" >&2; exit 1; }
"$root/scripts/package.sh"
