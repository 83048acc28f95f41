#!/usr/bin/env bash
# --mix and --timeline on the command line: both files written for a run to
# its end, no progress line when standard error is not a terminal, status 2
# (and nothing run) for a missing value or an output that cannot be created.
# Usage: cli_outputs_test.sh SOUNDTETHER_SIM SCRATCH_DIR
set -u
sim=$1
dir=$2
rm -rf "$dir" && mkdir -p "$dir"
fail=0
say() { echo "FAIL $*"; fail=1; }

printf '0 mission 1\n0 code SD/AB12x\n0 objective 0\n1500 objective 1\n3000 end\n' > "$dir/scenario.txt"

"$sim" run --mix "$dir/out.wav" --timeline "$dir/out.svg" "$dir/scenario.txt" >"$dir/out" 2>"$dir/err"
status=$?
[ "$status" -eq 0 ] || say "run with both outputs: status $status ($(cat "$dir/err"))"
[ -s "$dir/err" ] && say "standard error is not a terminal, yet it got: $(cat "$dir/err")"
# 3 s of 44100 Hz stereo 16-bit and its 44-byte header.
[ "$(stat -c %s "$dir/out.wav" 2>/dev/null)" = $((44 + 3 * 44100 * 4)) ] || say "the mix is not 3 s long"
grep -q '<svg' "$dir/out.svg" 2>/dev/null || say "no timeline written"

rm -f "$dir/run.log"
"$sim" run "$dir/scenario.txt" --mix >/dev/null 2>"$dir/err"
[ $? -eq 2 ] && grep -q -- '--mix needs a file' "$dir/err" || say "--mix without a file: $(cat "$dir/err")"
"$sim" run --log "$dir/run.log" --timeline "$dir/none/out.svg" "$dir/scenario.txt" >/dev/null 2>"$dir/err"
[ $? -eq 2 ] && grep -q -- "--timeline: cannot write" "$dir/err" || say "unwritable timeline: $(cat "$dir/err")"
[ -s "$dir/run.log" ] && say "a run began although an output could not be created"

[ $fail -eq 0 ] && echo "ok"
exit $fail
