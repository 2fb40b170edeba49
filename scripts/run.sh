#!/usr/bin/env bash
# Sets up, builds the program and its registry tool (nothing else), and starts the metronome.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh" cadentix cadentix-reg
# Without a display Qt aborts with a long message; say what is missing instead.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "cadentix: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop session or with 'ssh -X'." >&2
  exit 1
fi
exec "$root/build/app/cadentix" "$@"
