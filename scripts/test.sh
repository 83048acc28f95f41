#!/usr/bin/env bash
# Every test, on a fresh Debian machine, as root: installs what is missing,
# builds both Windows DLLs (KAVRI_SoundTether.asi for i686, and the x86_64
# build that the Wine tests load), builds the simulator and the tests with
# AddressSanitizer and UndefinedBehaviorSanitizer (warnings are errors), and
# runs the whole suite with CTest. After the builds it makes the players'
# download (scripts/package.sh), which the suite checks.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh all

for preset in mingw-i686 mingw-x86_64 asan-ubsan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
scripts/package.sh

ctest --preset asan-ubsan -j "$(nproc)"
