#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the current display.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The window needs a display; say so before minutes of building rather than after.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "start.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it in a desktop session, or over 'ssh -X', or under Xvfb:" >&2
  echo "  xvfb-run -a bash scripts/start.sh" >&2
  exit 1
fi
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DZEROVO_BUILD_TESTS=OFF
exec "$root/build-release/src/mirelo-zerovo" "$@"
