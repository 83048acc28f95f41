#!/usr/bin/env bash
# The command line's contract: exit status 2 and "file:line: reason" on
# standard error for a scenario that cannot be read, before anything runs
# (no log line written); 2 for usage errors; 0 for a run to the end.
# Usage: cli_test.sh SOUNDTETHER_SIM SCRATCH_DIR
set -u
sim=$1
dir=$2
rm -rf "$dir" && mkdir -p "$dir"
fail=0
check() {  # check NAME EXPECTED_STATUS STDERR_PATTERN ARGS...
  local name=$1 want=$2 pattern=$3
  shift 3
  "$sim" "$@" >"$dir/out" 2>"$dir/err"
  local got=$?
  if [ "$got" -ne "$want" ] || { [ -n "$pattern" ] && ! grep -qE -- "$pattern" "$dir/err"; }; then
    echo "FAIL $name: status $got (want $want), stderr: $(cat "$dir/err")"
    fail=1
  else
    echo "ok   $name"
  fi
}

printf '0 mission 1\n500 objective x\n900 end\n' > "$dir/bad.txt"
check "unreadable scenario" 2 "bad\.txt:2: 'objective' takes one 32-bit integer" run "$dir/bad.txt"
[ -e "$dir/KAVRI_SoundTether.log" ] && { echo "FAIL a log was written for an unreadable scenario"; fail=1; }

check "missing scenario" 2 "nowhere\.txt:0: cannot be read" run "$dir/nowhere.txt"
check "no command" 2 "no command given"
check "unknown option" 2 "unknown option '--loud'" run --loud "$dir/bad.txt"
check "bad start tick" 2 "unsigned 32-bit" run --start-tick -1 "$dir/bad.txt"
check "start tick too large" 2 "unsigned 32-bit" run --start-tick 4294967296 "$dir/bad.txt"

printf '0 mission 0\n800 end\n' > "$dir/good.txt"
check "missing game folder" 2 "game folder .* does not exist" run --game-dir "$dir/none" "$dir/good.txt"
check "good run" 0 "" run --trace --start-tick 4294967295 "$dir/good.txt"
grep -q $'^750\tCONFIG mission code: AUTO$' "$dir/out" || { echo "FAIL the trace lacks the CONFIG line"; fail=1; }
grep -q 'CONFIG mission code: AUTO' "$dir/KAVRI_SoundTether.log" || { echo "FAIL the log lacks the CONFIG line"; fail=1; }

printf '0 mission 1\n281474976710656 end\n' > "$dir/forever.txt"
check "an end past the longest replay" 2 "forever\.txt:2: .* later than the longest replay" run "$dir/forever.txt"
mkdir -p "$dir/inner" && printf 'RIFF' > "$dir/outside.wav"
printf '0 put a.wav ../outside.wav\n900 end\n' > "$dir/inner/escape.txt"
check "a source outside the scenario's folder" 2 "escape\.txt:1: source file '\.\./outside\.wav' is not a path inside" \
  run "$dir/inner/escape.txt"
printf '0 put a.wav %s\n900 end\n' "$dir/outside.wav" > "$dir/inner/absolute.txt"
check "an absolute source" 2 "absolute\.txt:1: source file '/.*' is not a path inside" run "$dir/inner/absolute.txt"
[ -e "$dir/inner/a.wav" ] && { echo "FAIL a refused put copied its source"; fail=1; }

"$sim" faults | grep -q '^log ' || { echo "FAIL 'faults' does not list the log rule"; fail=1; }
"$sim" faults | grep -qE '^decoder-alloc-above +BYTES ' || { echo "FAIL 'faults' does not show the BYTES rule"; fail=1; }
exit $fail
