#!/usr/bin/env bash
# Runs end-to-end test files of tests/e2e in a virtual display of their own: Xvfb (1920x1080),
# the openbox window manager and a private D-Bus session. Everything it starts it stops again.
# usage: scripts/run-e2e.sh PROGRAM TEST_FILE...
# (also the end-to-end benchmarks of bench/, which are run on demand only)
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: $0 PROGRAM TEST_FILE..." >&2
  exit 2
fi
program="$(realpath "$1")"
shift
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
if [[ ! -s "$work/display" ]]; then
  echo "Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

unset GTK_USE_PORTAL WAYLAND_DISPLAY
export ZEROVO_BINARY="$program"
export ZEROVO_ARTIFACTS="${ZEROVO_ARTIFACTS:-$root/tests/e2e/artifacts}"
export WEBKIT_DISABLE_COMPOSITING_MODE=1
export NO_AT_BRIDGE=1
modules=()
python_path="$root/tests/e2e"
for file in "$@"; do
  modules+=("$(basename "$file" .py)")
  # Files elsewhere (the on-demand benchmarks of bench/) import the harness from tests/e2e.
  python_path+=":$(cd "$(dirname "$file")" && pwd)"
done
export PYTHONPATH="$python_path${PYTHONPATH:+:$PYTHONPATH}"
cd "$root/tests/e2e"
status=0
dbus-run-session -- python3 -m unittest -v "${modules[@]}" || status=$?
exit "$status"
