#!/usr/bin/env bash
# The long soak: HOURS of virtual time of a seeded random mission, replayed
# in the simulator under AddressSanitizer and UndefinedBehaviorSanitizer with
# every channel checked after every pass (tests/soak/soak.cpp). The mission
# runs in rounds of at most four virtual hours; a failing round's folder is
# kept under build/soak/ with the scenario that reproduces it, and the
# script fails.
# Usage: scripts/soak.sh HOURS SEED
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: scripts/soak.sh HOURS SEED" >&2; exit 2; }
cd "$(dirname "$0")/.."
scripts/install-deps.sh host
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan --target soundtether-soak soundtether-sim
exec build/asan-ubsan/tests/soak/soundtether-soak "$1" "$2" "$PWD/build/soak"
