#!/usr/bin/env bash
# The command line's contract: exit status 2 and "file:line: reason" on
# standard error for a scenario that cannot be read, before anything runs
# (no log line written); 2 for usage errors, each saying what was wrong
# whichever the command; 0 for a run to the end; a usage text that names
# every command and option.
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
check "unreadable scenario" 2 "bad\.txt:2: 'objective' takes one 32-bit integer" run --log "$dir/bad.log" "$dir/bad.txt"
[ -e "$dir/bad.log" ] && { echo "FAIL a log was written for an unreadable scenario"; fail=1; }

check "missing scenario" 2 "nowhere\.txt:0: cannot be read" run "$dir/nowhere.txt"
check "no command" 2 "no command given"
check "unknown command" 2 "unknown command 'replay'" replay "$dir/bad.txt"
check "unknown option" 2 "unknown option '--loud'" run --loud "$dir/bad.txt"
check "another command's option" 2 "unknown option '--mix'" check --mix "$dir/x.wav" AB12x
check "a value missing" 2 "--objectives needs a number of objectives, 1 to 16384" check AB12x --objectives
check "a value refused" 2 "--hold takes seconds above 0, at most 3600" play-through --hold 0 AB12x
check "two codes" 2 "more than one code given" report AB12x CD34y
check "no code" 2 "no code given" play-through --stages 2-3
check "an argument to faults" 2 "faults takes no argument" faults AB12x
check "bad start tick" 2 "unsigned 32-bit" run --start-tick -1 "$dir/bad.txt"
check "start tick too large" 2 "unsigned 32-bit" run --start-tick 4294967296 "$dir/bad.txt"

printf '0 mission 0\n800 end\n' > "$dir/good.txt"
check "missing game folder" 2 "game folder .* does not exist" run --game-dir "$dir/none" "$dir/good.txt"
check "good run" 0 "" run --trace --log "$dir/good.log" --start-tick 4294967295 "$dir/good.txt"
grep -q $'^750\tCONFIG mission code: AUTO$' "$dir/out" || { echo "FAIL the trace lacks the CONFIG line"; fail=1; }
grep -q $'^CONFIG mission code: AUTO\r$' "$dir/good.log" || { echo "FAIL --log lacks the CONFIG line"; fail=1; }
[ -e "$dir/KAVRI_SoundTether.log" ] && { echo "FAIL the run wrote its log into the game folder"; fail=1; }
# --log appends, as the plugin does to its own log.
lines=$(wc -l <"$dir/good.log")
"$sim" run --log "$dir/good.log" "$dir/good.txt" >/dev/null 2>&1
[ "$(wc -l <"$dir/good.log")" -eq $((2 * lines)) ] || { echo "FAIL a second run did not append to --log"; fail=1; }
check "unwritable log" 2 "--log: cannot write" run --log "$dir/none/x.log" "$dir/good.txt"
check "--log without a file" 2 "--log needs a file" run "$dir/good.txt" --log

printf '0 mission 1\n281474976710656 end\n' > "$dir/forever.txt"
check "an end past the longest replay" 2 "forever\.txt:2: .* later than the longest replay" run "$dir/forever.txt"
mkdir -p "$dir/inner" && printf 'RIFF' > "$dir/outside.wav"
printf '0 put a.wav ../outside.wav\n900 end\n' > "$dir/inner/escape.txt"
check "a source outside the scenario's folder" 2 "escape\.txt:1: source file '\.\./outside\.wav' is not a path inside" \
  run "$dir/inner/escape.txt"
printf '0 put a.wav %s\n900 end\n' "$dir/outside.wav" > "$dir/inner/absolute.txt"
check "an absolute source" 2 "absolute\.txt:1: source file '/.*' is not a path inside" run "$dir/inner/absolute.txt"
[ -e "$dir/inner/a.wav" ] && { echo "FAIL a refused put copied its source"; fail=1; }

# The usage text names every command and every option with its value.
"$sim" --help >"$dir/usage" 2>&1 || { echo "FAIL --help: status not 0"; fail=1; }
for word in 'soundtether-sim run' 'soundtether-sim check' 'soundtether-sim play-through' 'soundtether-sim report' \
            'soundtether-sim faults' '--game-dir DIR' '--exe-path PATH' '--start-tick N' '--json' '-o FILE' \
            '--stages A-B' '--hold SECONDS' '--objectives N' '--balance-lu N' '--trace' '--log FILE' '--mix FILE' \
            '--timeline FILE' '--report FILE' '--scenario-out FILE' '--stats' '--fail-call N[:KIND][:persistent]'; do
  grep -qF -- "$word" "$dir/usage" || { echo "FAIL the usage text lacks '$word'"; fail=1; }
done

"$sim" faults | grep -q '^log ' || { echo "FAIL 'faults' does not list the log rule"; fail=1; }
"$sim" faults | grep -qE '^decoder-alloc-above +BYTES ' || { echo "FAIL 'faults' does not show the BYTES rule"; fail=1; }

# --stats: after the run, the platform calls by kind on standard error, one
# "name: count" line each, in a fixed order; the trace on standard output is
# unchanged by it. The stage plays one 1644-byte WAV through waveOut.
stats="$dir/stats"
mkdir -p "$stats/userfiles/SD/AB12x"
{ printf 'RIFF\x64\x06\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00'
  printf 'data\x40\x06\x00\x00'; head -c 1600 /dev/zero; } > "$stats/userfiles/SD/AB12x/1_voice.wav"
printf '0 mission 1\n0 code SD/AB12x\n0 objective 0\n3000 end\n' > "$stats/scenario.txt"
check "stats run" 0 "" run --trace --stats "$stats/scenario.txt"
names=$(sed -E 's/: [0-9]+$//' "$dir/err" | tr '\n' ' ')
want="attribute_queries listings listing_steps file_opens file_reads bytes_read mci_commands waveout_calls allocations game_memory_reads "
[ "$names" = "$want" ] || { echo "FAIL --stats names: '$names'"; fail=1; }
grep -q '^bytes_read: 1644$' "$dir/err" || { echo "FAIL --stats bytes read: $(cat "$dir/err")"; fail=1; }
for kind in attribute_queries listings file_opens waveout_calls allocations; do
  grep -qE "^$kind: [1-9][0-9]*$" "$dir/err" || { echo "FAIL --stats counts no $kind"; fail=1; }
done
grep -q 'VOICE\|EVENT' "$dir/out" || { echo "FAIL the stats run played nothing: $(cat "$dir/out")"; fail=1; }
"$sim" run --trace "$stats/scenario.txt" 2>/dev/null | diff -q - "$dir/out" >/dev/null ||
  { echo "FAIL --stats changed the trace"; fail=1; }
check "no stats without a run" 2 "" run --stats "$dir/bad.txt"
grep -q 'attribute_queries' "$dir/err" && { echo "FAIL --stats printed for a run that never started"; fail=1; }

# --fail-call: the game's one memory read fails, so the plugin takes the game
# for another version; an N that cannot be armed is a usage error.
check "fail-call run" 0 "" run --trace --fail-call 1:game_memory_reads "$stats/scenario.txt"
grep -q $'^750\tGAME VERSION: not GTA SA 1.0 US' "$dir/out" || { echo "FAIL --fail-call failed no game-memory read"; fail=1; }
check "fail-call of call 0" 2 "--fail-call: '0' is not a call number" run --fail-call 0 "$stats/scenario.txt"
check "fail-call of an unknown kind" 2 "'bytes_read' is neither" run --fail-call 1:bytes_read "$stats/scenario.txt"
"$sim" faults | grep -q '^  game_memory_reads$' || { echo "FAIL 'faults' does not list the kinds of fail-call"; fail=1; }
exit $fail
