#!/usr/bin/env bash
# The fault sweep: every platform call a scenario makes is made to fail in
# turn, once and from then on, under AddressSanitizer and
# UndefinedBehaviorSanitizer, with every channel checked after every pass
# (tests/faultsweep/faultsweep.cpp). Scenarios sweep side by side, one per
# core. A failing run is printed with the soundtether-sim command that
# replays it alone, and the script fails.
# Usage: scripts/faultsweep.sh [SCENARIO...]
#   SCENARIO: a scenario folder (scenario.txt and its files) or a scenario
#   file; none: every scenario of tests/scenarios/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ $# -eq 0 ]; then
  set -- tests/scenarios/*/scenario.txt
  set -- "${@%/scenario.txt}"
fi
for scenario in "$@"; do
  [ -e "$scenario" ] || { echo "faultsweep: no scenario at '$scenario'" >&2; exit 2; }
done
if [ -z "${ST_FAULTSWEEP:-}" ]; then
  scripts/install-deps.sh host
  cmake --preset asan-ubsan >/dev/null
  cmake --build --preset asan-ubsan --target soundtether-faultsweep soundtether-sim
fi
sweep=${ST_FAULTSWEEP:-$root/build/asan-ubsan/tests/faultsweep/soundtether-faultsweep}
sim=${ST_SIM:-$root/build/asan-ubsan/tools/sim/soundtether-sim}
work=${ST_FAULTSWEEP_WORK:-$root/build/faultsweep}
mkdir -p "$work"

export sweep sim work
rm -f "$work"/*.failed
# Each scenario's report is printed whole when its sweep ends.
printf '%s\n' "$@" | xargs -P "$(nproc)" -d '\n' -n 1 bash -c '
  name=$(printf %s "$1" | tr -c "A-Za-z0-9_.-" _)
  "$sweep" --sim "$sim" "$1" "$work/$name" >"$work/$name.out" 2>&1 || touch "$work/$name.failed"
  cat "$work/$name.out"
' _
failed=$(find "$work" -maxdepth 1 -name '*.failed' | wc -l)
echo "faultsweep: $# scenarios swept, $failed failed"
[ "$failed" -eq 0 ]
