#!/usr/bin/env bash
# Line and branch coverage of the core and of the simulated platform, with
# clang's source-based coverage (clang-14, llvm-profdata and llvm-cov come
# with Debian's clang-14 package, which the fuzz targets already need).
#
# Builds build/coverage (no sanitizers), runs the suite without the Wine
# tiers, the soak, the fuzz targets and the fault sweeps, and prints one
# summary per folder; then runs the fault sweeps of the test command (the
# demo mission and the chosen scenarios) and prints the summary again, so
# the two show what the sweeps add. The HTML report of the whole (suite and
# sweeps) is written to build/coverage/html/index.html.
#
# What no run reaches of the platform calls' failure branches, and why, is
# kept in docs/coverage.md.
# Usage: scripts/coverage.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh host
build=build/coverage
profiles=$PWD/$build/profiles
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build"
rm -rf "$profiles" "$build/html"
mkdir -p "$profiles"
export LLVM_PROFILE_FILE="$profiles/%p-%m.profraw"

# The folders of the summary, in the layout table's order.
folders=(runtime tracking lookup playback director worker platform/sim)
# Every program the runs used: the tests' and the simulator.
objects=()
while IFS= read -r program; do
  [ "$(head -c 4 "$program" | od -An -c | tr -d ' ')" = '177ELF' ] && objects+=(-object "$program")
done < <(find "$build/tests" "$build/tools" -type f -perm -u+x | sort)

summary() {
  llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$build/$1.profdata"
  llvm-cov-14 report "${objects[@]}" -instr-profile "$build/$1.profdata" \
    -ignore-filename-regex='(_deps|/tests/|/tools/|/usr/)' >"$build/$1.report"
  echo "$2"
  awk -v list="${folders[*]}" -v root="$PWD/" '
    BEGIN { n = split(list, names, " ") }
    $1 ~ /\.(cpp|h)$/ && NF >= 13 {
      file = $1; sub("^" root, "", file)
      for (i = 1; i <= n; ++i) if (index(file, names[i] "/") == 1) {
        lines[i] += $8; lmiss[i] += $9; branches[i] += $11; bmiss[i] += $12
      }
    }
    END {
      printf "  %-14s %18s %18s\n", "folder", "lines", "branches"
      for (i = 1; i <= n; ++i) {
        l = lines[i] ? 100 * (lines[i] - lmiss[i]) / lines[i] : 0
        b = branches[i] ? 100 * (branches[i] - bmiss[i]) / branches[i] : 0
        printf "  %-14s %6.1f%% %5d/%-5d %6.1f%% %5d/%-5d\n", names[i] "/", l, lines[i] - lmiss[i], lines[i],
               b, branches[i] - bmiss[i], branches[i]
      }
    }' "$build/$1.report"
}

ctest --test-dir "$build" -j"$(nproc)" -LE 'wine|soak|fuzz|faultsweep' --output-on-failure >"$build/suite.log" ||
  { tail -30 "$build/suite.log"; echo "coverage: the suite failed (build/coverage/suite.log)" >&2; exit 1; }
summary suite "coverage of the suite (without the fault sweeps):"
ctest --test-dir "$build" -j"$(nproc)" -L '^faultsweep$' --output-on-failure >"$build/sweep.log" ||
  { tail -30 "$build/sweep.log"; echo "coverage: a fault sweep failed (build/coverage/sweep.log)" >&2; exit 1; }
summary all "coverage of the suite and the fault sweeps:"
llvm-cov-14 show "${objects[@]}" -instr-profile "$build/all.profdata" -format=html \
  -show-branches=count -ignore-filename-regex='(_deps|/tests/|/tools/|/usr/)' -output-dir "$build/html"
echo "report: $build/html/index.html"
echo "failure branches of platform calls that no run reaches, and why: docs/coverage.md"
