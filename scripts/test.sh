#!/usr/bin/env bash
# Installs what is missing, builds the test build and runs every test: the unit tests, then the
# end-to-end tests that drive the real program under a virtual display.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build-test"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEROVO_TEST_BUILD=ON
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" -L unit
# Each end-to-end file runs in a display of its own, so half the processors' worth run at once
# (each program is a handful of WebKit processes); tests/e2e/CMakeLists.txt marks what may not.
ctest --test-dir "$build_dir" --output-on-failure -j "$(( ($(nproc) + 1) / 2 ))" -L e2e
