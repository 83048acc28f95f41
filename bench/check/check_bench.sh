#!/usr/bin/env bash
# Measures `soundtether-sim check` beside the floor of what any check must do
# (read every file once with cat, test-decode every MP3 once with mpg123 -t)
# on generated folders, with wall time and peak memory of each. Goals: check
# at most 1.5 times the floor's time, at most the largest file plus a few MB
# of memory, and time that grows with the number of files, not faster.
#
# Usage: check_bench.sh [SIM] [many|big|all]
#   SIM: the simulator (default build/release/tools/sim/soundtether-sim)
#   many: N copies of a 4 KB WAV, one stage each, in one code folder
#         (N = 500, 1000, 2000, 5000, or the numbers in $COUNTS)
#   big:  20 files, long MP3s and WAVs of several formats (about 75 MB)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
sim=${1:-$here/build/release/tools/sim/soundtether-sim}
which=${2:-all}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "seconds peak_kib cpu_seconds" of one command, its output thrown away. On
# a shared machine the processor time (user and system) is the steadier figure.
measure() {
  /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >/dev/null 2>&1 || true
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time"
}

report() {  # name files check_line floor_line largest_bytes
  read -r cs ck cc <<<"$3"
  read -r fs fk fc <<<"$4"
  awk -v n="$1" -v f="$2" -v cs="$cs" -v ck="$ck" -v cc="$cc" -v fs="$fs" -v fk="$fk" -v fc="$fc" -v big="$5" 'BEGIN {
    printf "%-5s %5d files  check %7.2f s (cpu %6.2f s) %6.1f MiB   floor %6.2f s (cpu %5.2f s) %5.1f MiB   " \
           "ratio %5.2f (cpu %5.2f)   largest file %5.1f MiB\n",
      n, f, cs, cc, ck / 1024, fs, fc, fk / 1024, (fs > 0 ? cs / fs : 0), (fc > 0 ? cc / fc : 0), big / 1048576 }'
}

floor_of() {  # folder
  cat > "$work/floor.sh" <<'INNER'
find "$1" -type f -exec cat {} + >/dev/null
find "$1" -type f -name '*.mp3' -exec mpg123 -q -t {} + 2>/dev/null || true
INNER
  measure bash "$work/floor.sh" "$1"
}

largest_of() {
  find "$1" -type f -printf '%s\n' | sort -n | tail -1
}

bench_many() {
  sox -n -r 22050 -c 1 -b 16 "$work/one.wav" synth 0.09 sine 440 gain -6
  for n in ${COUNTS:-500 1000 2000 5000}; do
    local game="$work/many$n" dir="$work/many$n/userfiles/SD/BENCH"
    mkdir -p "$dir"
    for ((i = 1; i <= n; i++)); do cp "$work/one.wav" "$dir/${i}_sfx.wav"; done
    report "many" "$n" "$(measure "$sim" check --game-dir "$game" BENCH)" "$(floor_of "$dir")" "$(largest_of "$dir")"
    rm -rf "$game"
  done
}

bench_big() {
  local game="$work/big" dir="$work/big/userfiles/SD/BENCH"
  mkdir -p "$dir/voices"
  for i in 1 2 3 4; do
    sox -n -r 44100 -c 2 -t wav - synth 300 pinknoise tremolo 0.$i 60 gain -14 2>/dev/null |
      lame --quiet -b 128 --add-id3v2 - "$dir/${i}_loop.mp3"
  done
  sox -n -r 44100 -c 2 -b 16 "$dir/5_.wav" synth 200 brownnoise gain -10
  sox -n -r 48000 -c 2 -b 24 "$dir/6_amb_loop.wav" synth 60 pinknoise gain -20
  for i in $(seq 1 14); do
    sox -n -r 22050 -c 1 -b 16 "$dir/voices/${i}_voice.wav" synth 4 sine $((200 + 40 * i)) tremolo 3 80 gain -8
  done
  report "big" "$(find "$dir" -type f | wc -l)" "$(measure "$sim" check --game-dir "$game" BENCH)" \
    "$(floor_of "$dir")" "$(largest_of "$dir")"
}

[ -x "$sim" ] || { echo "check_bench: no simulator at $sim (build the release preset)" >&2; exit 2; }
case $which in
  many) bench_many ;;
  big) bench_big ;;
  all) bench_big; bench_many ;;
  *) echo "usage: check_bench.sh [SIM] [many|big|all]" >&2; exit 2 ;;
esac
