#!/usr/bin/env bash
# Runs the fuzz targets (fuzz/) for SECONDS each, one after another: builds
# the fuzz preset (clang, AddressSanitizer and UndefinedBehaviorSanitizer),
# makes the seed corpus, then fuzzes each target on its corpus, which keeps
# growing across runs in build/fuzz/fuzz/work/corpus/<target>/. An input that
# crashes a target or breaks one of its checks is written to
# build/fuzz/fuzz/work/crashes/ and the script fails.
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]   (default: 60 s, every target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(wav_route_fuzzer mp3_route_fuzzer settings_fuzzer scenario_fuzzer
                                      tracker_fuzzer sim_audio_fuzzer)

scripts/install-deps.sh host
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
build=build/fuzz/fuzz
fuzz/make_seeds.sh "$build/seeds"

status=0
for t in "${targets[@]}"; do
  echo "=== $t: $seconds s (log: $build/work/$t.log)"
  mkdir -p "$build/work"
  result=0
  fuzz/run_fuzzer.sh "$build/$t" "$seconds" "$PWD/$build/work" "$PWD/$build/seeds/$t" "$PWD/fuzz/dicts/$t.dict" \
    >"$build/work/$t.log" 2>&1 || result=$?
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|\*\*\*.*:|SUMMARY|artifact_prefix)' "$build/work/$t.log" || true
  echo "corpus: $(find "$build/work/corpus/$t" -type f | wc -l) inputs"
  [ $result -eq 0 ] || { echo "FAILED: $t"; status=1; }
done
exit $status
