#!/usr/bin/env bash
# Sets up, builds and starts the metronome.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh"
exec "$root/build/app/cadentix" "$@"
