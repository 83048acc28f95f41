#!/usr/bin/env bash
# The game folder the simulator is given is read, never written: run (with a
# scenario that puts and removes files), check and play-through leave every
# file, folder, size, mode and time of it as they found it, while the run
# itself sees what it put and removed; the log goes only where --log says.
# Hostile folders neither hang a run nor lead it out of its folders.
# Usage: folder_untouched_test.sh SOUNDTETHER_SIM DEMO_DIR SCRATCH_DIR
set -u
sim=$1 demo=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir"
fail=0
say() { echo "FAIL $*"; fail=1; }
snapshot() {  # every entry with its kind, size, mode and time, and every file's bytes
  (cd "$1" && find . -printf '%p %y %s %m %T@ %l\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}

game="$dir/game"
cp -r "$demo"/. "$game"/
code="$game/userfiles/SD/DEMO1"
# Before the mission starts, stage 1's voice line is removed and put back
# (in another spelling) from the scenario's folder, and its ambience removed;
# an empty INI and a voice in a new folder are put, and taken away later.
mkdir -p "$game/sources"
cp "$code/2_sfx.wav" "$game/sources/new voice.wav"
cat >"$game/edits.txt" <<'SCENARIO'
0     code SD/DEMO1
100   remove userfiles/SD/DEMO1/1_voice.wav
100   remove userfiles/SD/DEMO1/1_amb_loop.wav
100   put userfiles\SD\DEMO1\1_VOICE.wav "sources/new voice.wav"
100   put KAVRI_SoundTether.ini
100   put userfiles/SD/DEMO1/new/2_voice.wav
5000  mission 1
5000  objective 0
9000  objective 1
12000 remove userfiles/SD/DEMO1/new/2_voice.wav
12000 remove KAVRI_SoundTether.ini
14000 end
SCENARIO
before=$(snapshot "$game")

"$sim" run --trace --log "$dir/run.log" "$game/edits.txt" >"$dir/edits.trace" 2>"$dir/err" || say "run: $(cat "$dir/err")"
grep -q 'PLAY WAV ONCE: .*\\DEMO1\\1_voice.wav' "$dir/edits.trace" || say "the run did not play the voice it put back"
grep -q '1_amb_loop' "$dir/edits.trace" && say "the run played the ambience it removed"
grep -q 'OPEN FAILURE: .*\\DEMO1\\new\\2_voice.wav' "$dir/edits.trace" || say "the run did not see the empty voice it put"
grep -q 'CONFIG mission code: AUTO' "$dir/edits.trace" || say "the INI put empty did not give the defaults"
cmp -s <(cut -f2- "$dir/edits.trace") <(tr -d '\r' <"$dir/run.log") || say "--log differs from the trace's lines"
"$sim" run --trace "$demo/scenario.txt" --game-dir "$game" >"$dir/demo.trace" 2>"$dir/err" || say "demo run: $(cat "$dir/err")"
diff -q "$demo/expected.trace" "$dir/demo.trace" >/dev/null || say "the demo's trace changed"
"$sim" check --game-dir "$game" DEMO1 >/dev/null 2>&1 || say "check of the demo"
(cd "$game" && "$sim" play-through --trace DEMO1 >/dev/null 2>&1) || say "play-through from the game folder"
[ "$before" = "$(snapshot "$game")" ] || say "the game folder changed: $(diff <(echo "$before") <(snapshot "$game") | head)"

# Hostile folders: a cue that is a link to a device, a FIFO, a sparse 1 GiB
# file; a put source that leads out through a link; a link to a folder
# outside, written and removed through.
host="$dir/hostile"
mkdir -p "$host/userfiles/SD/AB12x" "$dir/outside" "$host/src"
ln -s /dev/zero "$host/userfiles/SD/AB12x/1_.wav"
mkfifo "$host/userfiles/SD/AB12x/1_voice.mp3"
truncate -s 1G "$host/userfiles/SD/AB12x/2_.mp3"
echo secret >"$dir/outside/secret.txt"
echo victim >"$dir/outside/victim.txt"
ln -s "$dir/outside" "$host/out"
ln -s "$dir/outside" "$host/src/link"
printf '0 code SD/AB12x\n0 mission 1\n0 objective 0\n3000 objective 1\n6000 end\n' >"$host/hostile.txt"
printf '0 put a.wav src/link/secret.txt\n900 end\n' >"$host/leak.txt"
printf '0 put out/written.txt\n0 remove out/victim.txt\n900 end\n' >"$host/escape.txt"
before=$(snapshot "$host")
timeout 60 "$sim" run --trace "$host/hostile.txt" >"$dir/hostile.trace" 2>"$dir/err"
[ $? -eq 0 ] || say "the hostile run did not end well: $(tail -3 "$dir/err")"
timeout 60 "$sim" check --json --game-dir "$host" AB12x >"$dir/hostile.json" 2>"$dir/err"
[ $? -eq 1 ] || say "check of the hostile folder: status not 1: $(tail -3 "$dir/err")"
for name in 1_.wav 1_voice.mp3 2_.mp3; do
  grep -q "\"path\": \"userfiles/SD/AB12x/$name\"" "$dir/hostile.json" || say "check does not list $name"
done
grep -q '"plays": true' "$dir/hostile.json" && say "check says a hostile file plays"

"$sim" run "$host/leak.txt" >/dev/null 2>"$dir/err"
[ $? -eq 2 ] && grep -q "leak\.txt:1: source file 'src/link/secret.txt' leads out of the scenario's folder" "$dir/err" ||
  say "a source through a link out: $(cat "$dir/err")"
"$sim" run "$host/escape.txt" >/dev/null 2>"$dir/err" || say "put and remove through a link: $(cat "$dir/err")"
[ -e "$dir/outside/written.txt" ] && say "a put wrote outside the game folder"
[ -e "$dir/outside/victim.txt" ] || say "a remove deleted a file outside the game folder"
[ "$before" = "$(snapshot "$host")" ] || say "the hostile folder changed"

[ $fail -eq 0 ] && echo "ok"
exit $fail
