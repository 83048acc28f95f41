#!/usr/bin/env bash
# Every test, on a fresh Debian machine, as root: installs what is missing,
# builds both Windows DLLs (KAVRI_SoundTether.asi for i686, and the x86_64
# build that the Wine tests load), builds the simulator and the tests with
# AddressSanitizer and UndefinedBehaviorSanitizer (warnings are errors), and
# runs the whole suite with CTest; then builds the fuzz targets with clang
# and runs each for a short while (scripts/fuzz.sh runs them longer).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh all

for preset in mingw-i686 mingw-x86_64 asan-ubsan fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

ctest --preset asan-ubsan -j "$(nproc)"
ctest --preset fuzz -j "$(nproc)"
