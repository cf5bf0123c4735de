#!/usr/bin/env bash
# Configures and builds into the given folder; extra arguments go to CMake's configure step.
# CMAKE_BUILD_PARALLEL_LEVEL sets how many compile jobs run at once (default: one per processor);
# set it lower on a shared or small machine, e.g. CMAKE_BUILD_PARALLEL_LEVEL=2.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:?usage: build.sh BUILD_DIR [cmake options]}"
shift
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "build.sh: CMAKE_BUILD_PARALLEL_LEVEL must be a positive whole number, not '$jobs'" >&2
  exit 2
fi
cmake -S "$root" -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir" -j "$jobs"
