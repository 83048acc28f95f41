#!/usr/bin/env bash
# Mutation testing of the core: changes one line at a time (a comparison
# flipped, a condition negated, a return value swapped, a call removed, < and
# <= swapped, + and - swapped in an index), rebuilds, runs the suite without
# the Wine tiers, the DLL and zip checks, the soak, the fault sweep, the
# fuzzers, the browser and the layout and include checks, and puts the line
# back. A change that no test notices survives: the tests would not
# see that line go wrong.
#
#   scripts/mutate.sh [--sample N] [--seed S] [--folders "DIR..."] [--record FILE]
#                     [--survivors-only] [--jobs J]
#
#   --sample N        judge at most N new sites (default: all of them)
#   --seed S          the order in which sites are taken (default 1)
#   --folders "..."   the folders to change (default: the core, runtime to worker)
#   --record FILE     verdicts kept from run to run (default:
#                     docs/mutation-record.tsv, committed, so that a run of
#                     the whole core can be spread over several sittings)
#   --survivors-only  judge again only the survivors in the record and in
#                     docs/mutation-survivors.md (to see a new test kill them)
#   --jobs J          ctest's parallel jobs (default: nproc)
#
# The work happens in a scratch clone of the committed HEAD under
# ${TMPDIR:-/tmp}/soundtether-mutate/ (uncommitted changes are not in it);
# its build (the debug preset at -O1 without debug information, through
# ccache when installed) is kept, so
# later runs build incrementally. A site already in the record, or listed in
# docs/mutation-survivors.md, is skipped, so a run continues where the last
# one stopped and shows only what is new. Prints each surviving change (file,
# line, the change) and the score per folder; exits 0 unless the sources at
# HEAD do not pass the suite unchanged (1) or the options are wrong (2).
set -euo pipefail

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
sites_tool="$repo/scripts/mutate_sites.py"
work="${TMPDIR:-/tmp}/soundtether-mutate"
sample=0
seed=1
folders="runtime tracking lookup playback director worker"
record="$repo/docs/mutation-record.tsv"
survivors_only=0
jobs=$(nproc)

usage() { sed -n '9,20p' "$0" >&2; exit 2; }
while [ $# -gt 0 ]; do
    case "$1" in
        --sample) sample=${2:?}; shift 2 ;;
        --seed) seed=${2:?}; shift 2 ;;
        --folders) folders=${2:?}; shift 2 ;;
        --record) record=${2:?}; shift 2 ;;
        --survivors-only) survivors_only=1; shift ;;
        --jobs) jobs=${2:?}; shift 2 ;;
        *) usage ;;
    esac
done
[[ "$sample" =~ ^[0-9]+$ && "$seed" =~ ^[0-9]+$ && "$jobs" =~ ^[1-9][0-9]*$ ]] || usage
for folder in $folders; do [ -d "$repo/$folder" ] || { echo "mutate.sh: no folder $folder" >&2; exit 2; }; done

mkdir -p "$work" "$(dirname "$record")"
touch "$record"
record=$(realpath "$record")
scratch="$work/clone"
head=$(git -C "$repo" rev-parse HEAD)
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
    echo "mutate.sh: uncommitted changes are left out; judging HEAD $head" >&2

# The scratch clone, at HEAD, clean.
[ -d "$scratch/.git" ] || git clone --quiet --no-checkout "$repo" "$scratch"
git -C "$scratch" fetch --quiet "$repo" "$head" 2>/dev/null || git -C "$scratch" fetch --quiet "$repo" '+refs/heads/*:refs/remotes/origin/*'
git -C "$scratch" checkout --quiet --force --detach "$head"
git -C "$scratch" clean --quiet -fdx --exclude=build

launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$scratch" CCACHE_NOHASHDIR=true
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# After HEAD, a change rebuilds only the programs the suite runs (targets),
# not the benchmarks, the soak or the fault sweep.
targets=()
build() { cmake --build --preset debug ${targets[@]+--target "${targets[@]}"} >"$work/build.log" 2>&1; }
# Labels are regular expressions; these name whole labels. The tests of the
# core's areas go first: most changes fail there within seconds, and only
# those that pass wait for the slower rest (differential lookups, the
# simulator's outputs, the mixdown).
first='^(runtime_tests|tracking_tests|lookup_tests|playback_tests|mp3_decode_tests|director_tests|worker_tests|scenario_tests)$'
# Beside Wine, the DLL, the zips, the soak and the fuzzers: the fault sweep
# (minutes a change, a soak of its own), the browser, and the checks of the
# layout and the includes, which judge the text, not what it does.
never='^(wine64|wine32|winsim|dll|package_zip|soak|faultsweep|fuzz|browser|format|layering|mutate)$'
suite() {
    ctest --preset debug -j "$jobs" --timeout 120 --stop-on-failure -L "$first" >"$work/ctest.log" 2>&1 &&
        ctest --preset debug -j "$jobs" --timeout 120 --stop-on-failure -LE "$first|$never" >>"$work/ctest.log" 2>&1
}

cd "$scratch"
echo "mutate.sh: building $head in $scratch" >&2
# Optimised a little and without debug information, linked by lld where it
# is installed: a change then rebuilds in about 3 s instead of 9, and the
# suite runs faster. Only this scratch build is configured so.
fast=(-DCMAKE_CXX_FLAGS_DEBUG=-O1 -DCMAKE_C_FLAGS_DEBUG=-O1)
command -v ld.lld >/dev/null && fast+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
cmake --preset debug "${launcher[@]}" "${fast[@]}" >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
build || { tail -n 30 "$work/build.log" >&2; echo "mutate.sh: HEAD does not build" >&2; exit 1; }
# HEAD must pass before any change is judged; once it has, later runs at the
# same HEAD take that as known.
if [ "$(cat "$work/passed" 2>/dev/null)" != "$head" ]; then
    suite || { tail -n 30 "$work/ctest.log" >&2; echo "mutate.sh: HEAD fails the suite; nothing to judge" >&2; exit 1; }
    echo "$head" >"$work/passed"
fi

# The programs the suite's tests name (every argument that is an executable
# of the build), as paths below the build folder: ninja builds them by path.
mapfile -t targets < <(ctest --preset debug --show-only=json-v1 -LE "$never" | python3 -c '
import json, os, sys
build = sys.argv[1]
found = set()
for test in json.load(sys.stdin)["tests"]:
    for arg in test.get("command", []):
        if arg.startswith(build + "/") and os.path.isfile(arg) and os.access(arg, os.X_OK):
            found.add(os.path.relpath(arg, build))
print("\n".join(sorted(found)))' "$scratch/build/debug")
[ ${#targets[@]} -gt 0 ] || { echo "mutate.sh: the suite names no program of the build" >&2; exit 1; }

# The sites to judge, in the seed's order.
# The keys to keep or to leave out, after a line that no key matches (awk
# reads the first file up to its end, even an empty one, as that file).
known="$work/known.txt"
listed="$work/listed.txt"
python3 "$sites_tool" known "$repo/docs/mutation-survivors.md" >"$listed"
if [ "$survivors_only" = 1 ]; then
    { echo -; awk -F'\t' '$2 == "survived" { print $1 }' "$record"; cat "$listed"; } | sort -u >"$known"
    keep='NR == FNR { want[$1] = 1; next } ($1 in want)'
else
    { echo -; cut -f1 "$record"; cat "$listed"; } | sort -u >"$known"
    keep='NR == FNR { seen[$1] = 1; next } !($1 in seen)'
fi
# shellcheck disable=SC2086
python3 "$sites_tool" list "$scratch" "$seed" $folders >"$work/sites.tsv"
awk -F'\t' "$keep" "$known" "$work/sites.tsv" >"$work/todo.tsv"
[ "$sample" -gt 0 ] && { head -n "$sample" "$work/todo.tsv" >"$work/todo.tmp"; mv "$work/todo.tmp" "$work/todo.tsv"; }
total=$(wc -l <"$work/todo.tsv")
echo "mutate.sh: $total sites to judge (seed $seed; record $record)" >&2

# The score per folder of a verdicts file (key, verdict, file).
score() {
    awk -F'\t' '
        $2 == "unbuilt" { unbuilt++; next }
        { split($3, p, "/"); judged[p[1]]++; all++ }
        $2 == "killed" { killed[p[1]]++; dead++ }
        END {
            for (f in judged) printf "  %-10s %4d / %-4d %5.1f %%\n", f, killed[f], judged[f], 100 * killed[f] / judged[f] | "sort"
            close("sort")
            if (all) printf "  %-10s %4d / %-4d %5.1f %%\n", "all", dead, all, 100 * dead / all
            if (unbuilt) printf "  (%d did not build)\n", unbuilt
        }' "$1"
}
report() {
    echo
    echo "surviving changes:"
    awk -F'\t' '$2 == "survived" { printf "  %s:%s: %s\n      %s\n    ->%s\n", $3, $4, $5, $6, $7 }' "$results"
    echo
    echo "score per folder (killed / judged; changes that did not build are left out):"
    echo "  this run:"
    score "$results"
    # The record keeps verdicts of lines edited since; only the sites that
    # HEAD has count, the listed survivors among them as survived.
    echo "  the sites at HEAD (the record's verdicts; the listed survivors count as survived):"
    awk -F'\t' -v OFS='\t' -v left="$work/unjudged" '
        FILENAME == ARGV[1] { listed[$1] = 1; next }
        FILENAME == ARGV[2] { verdict[$1] = $2; next }
        ($1 in verdict) { print $1, verdict[$1], $2; next }
        ($1 in listed) { print $1, "survived", $2; next }
        { unjudged++ }
        END { print unjudged + 0 > left }' "$listed" "$record" "$work/sites.tsv" | score /dev/stdin
    echo "  ($(cat "$work/unjudged") not judged yet)"
}

results="$work/run.tsv"
: >"$results"
changed=""
# Interrupted, a run puts the line back and reports what it judged.
trap 'trap - INT TERM; [ -z "$changed" ] || git -C "$scratch" checkout --quiet -- "$changed"; report; exit 130' INT TERM
n=0
# The sites come on their own descriptor: a build or a test that reads its
# standard input would otherwise eat the next lines of the list.
while IFS=$'\t' read -r -u 3 key file line kind before after; do
    n=$((n + 1))
    changed=$file
    python3 "$sites_tool" apply "$scratch" "$key"
    if ! build; then
        verdict=unbuilt
    elif suite; then
        verdict=survived
    else
        verdict=killed
    fi
    git -C "$scratch" checkout --quiet -- "$file"
    changed=""
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$key" "$verdict" "$file" "$line" "$kind" "$before" "$after" >>"$results"
    # A site judged again replaces its old verdict.
    awk -F'\t' -v k="$key" '$1 != k' "$record" >"$record.tmp"
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$key" "$verdict" "$file:$line" "$kind" "$head" "$after" >>"$record.tmp"
    mv "$record.tmp" "$record"
    echo "[$n/$total] $verdict $file:$line: $kind" >&2
done 3<"$work/todo.tsv" </dev/null
build >/dev/null 2>&1 || true  # leave the scratch build matching HEAD
report

