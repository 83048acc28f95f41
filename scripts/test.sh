#!/usr/bin/env bash
# Every test, on a fresh Debian machine, as root: installs what is missing
# (and prepares the i386 Wine, see prepare-wine32.sh), builds both Windows
# DLLs (KAVRI_SoundTether.asi for i686 and the x86_64 build, each with its
# Wine test host), builds the simulator and the tests with AddressSanitizer
# and UndefinedBehaviorSanitizer (warnings are errors), and runs the whole
# suite with CTest, both Wine tiers included. After the builds it makes the
# players' download (scripts/package.sh), which the suite checks. Then the
# fuzz targets, built with clang, each run for a short while
# (scripts/fuzz.sh runs them longer).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh all

for preset in mingw-i686 mingw-x86_64 asan-ubsan fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
scripts/package.sh

rc=0
ctest --preset asan-ubsan -j "$(nproc)" || rc=$?
# CTest shows no reason for a skipped test: a skipped Wine tier says why here.
for f in build/asan-ubsan/tests/wine/state-*/skipped; do
  [ -s "$f" ] || continue
  tier=$(basename "$(dirname "$f")")
  echo "${tier#state-} tests skipped: $(cat "$f")"
done
ctest --preset fuzz -j "$(nproc)" || rc=$?
exit $rc
