#!/usr/bin/env bash
# check and play-through on the command line: the demo folder checks clean
# (exit 0) in text and in JSON, a folder with a file that never plays exits
# 1, usage errors exit 2; check writes nothing into the folder. play-through
# visits every stage of the demo in order, and the scenario it keeps replays
# to the same trace; --stages and --hold make a part of it.
# Usage: author_tools_test.sh SOUNDTETHER_SIM NODE DEMO_DIR SCRATCH_DIR
set -u
sim=$1 node=$2 demo=$3 dir=$4
rm -rf "$dir" && mkdir -p "$dir/game"
cp -r "$demo"/. "$dir/game"/
rm -f "$dir/game/KAVRI_SoundTether.log"
fail=0
say() { echo "FAIL $*"; fail=1; }

"$sim" check --game-dir "$dir/game" DEMO1 >"$dir/check.txt" 2>"$dir/err"
[ $? -eq 0 ] || say "check of the demo: status not 0: $(cat "$dir/err")"
grep -q '^result: all 17 files play (1 set aside in dot folders)$' "$dir/check.txt" || say "check's result line: $(tail -1 "$dir/check.txt")"
[ -e "$dir/game/KAVRI_SoundTether.log" ] && say "check wrote a log into the game folder"

"$sim" check --json --game-dir "$dir/game" SD/DEMO1 >"$dir/check.json" 2>"$dir/err"
[ $? -eq 0 ] || say "check --json of the demo: status not 0"
"$node" -e '
  const c = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const routes = ["waveout", "mci-waveaudio", "mci-mpegvideo", "none"];
  if (c.code !== "DEMO1" || c.files.length !== 18 || c.stages.length !== 8) throw new Error("code, files or stages");
  for (const f of c.files) {
    for (const k of ["path", "stage", "cue", "route", "plays", "problems"]) if (!(k in f)) throw new Error(f.path + " lacks " + k);
    if (!routes.includes(f.route) || typeof f.plays !== "boolean" || !Array.isArray(f.problems)) throw new Error(f.path);
  }
  const draft = c.files.find(f => f.path === "userfiles/SD/DEMO1/.drafts/5_.mp3");
  if (!draft || draft.plays || !draft.set_aside) throw new Error("the draft");
  const music = c.files.find(f => f.path === "userfiles/SD/DEMO1/1_.mp3");
  if (!music || music.route !== "mci-mpegvideo" || !music.plays || music.stage !== 1 || music.cue !== "_") throw new Error("1_.mp3");
' "$dir/check.json" || say "check --json: not the object the contract describes"

mkdir -p "$dir/bad/userfiles/SD/AB12x"
printf 'not a sound' >"$dir/bad/userfiles/SD/AB12x/1_.ogg"
"$sim" check --game-dir "$dir/bad" AB12x >"$dir/out" 2>&1
[ $? -eq 1 ] || say "a file that never plays: status not 1"
grep -q 'the extension .ogg is never played' "$dir/out" || say "the .ogg's reason is missing: $(cat "$dir/out")"

mkdir -p "$dir/empty"
"$sim" check --game-dir "$dir/empty" AB12x >"$dir/out" 2>&1
[ $? -eq 1 ] && grep -q 'no file for AB12x under any sound root: nothing will play' "$dir/out" ||
  say "a code without a folder: $(cat "$dir/out")"

usage() {  # usage NAME PATTERN ARGS...
  local name=$1 pattern=$2
  shift 2
  "$sim" "$@" >/dev/null 2>"$dir/err"
  local got=$?
  { [ $got -eq 2 ] && grep -qE -- "$pattern" "$dir/err"; } || say "$name: status $got, $(cat "$dir/err")"
}
usage "check without a code" "no code given" check --game-dir "$dir/game"
usage "check with a bad code" "'AB12' is not five letters or digits" check AB12
usage "check of a missing folder" "game folder .* does not exist" check --game-dir "$dir/none" AB12x
usage "check with an unknown option" "unknown option '--html'" check --html AB12x
usage "play-through without a code" "no code given" play-through --game-dir "$dir/game"

"$sim" play-through --game-dir "$dir/game" --trace --scenario-out "$dir/made.txt" \
  --mix "$dir/made.wav" --timeline "$dir/made.svg" DEMO1 >"$dir/through.trace" 2>"$dir/err"
[ $? -eq 0 ] || say "play-through of the demo: $(cat "$dir/err")"
stages=$(grep -o 'OBJECTIVE EVENT stage=[0-9]*' "$dir/through.trace" | cut -d= -f2 | tr '\n' ' ')
[ "$stages" = "1 2 3 4 5 6 7 8 " ] || say "play-through visited stages '$stages'"
for cue in 1_.mp3 1_voice.wav 2_loop.mp3 3.wav 3_voice.mp3 4_amb.wav ST73_6_loop.mp3 STD_6_voice.wav 7.mp3; do
  grep -q "PLAY.*\\\\$cue\$" "$dir/through.trace" || say "play-through did not start $cue"
done
grep -q 'STOP ALL: ' "$dir/through.trace" || say "play-through did not reach the stop-all marker"
[ -s "$dir/made.wav" ] && grep -q '<svg' "$dir/made.svg" || say "play-through wrote no mix or timeline"
grep -q 'play-through of DEMO1' "$dir/made.svg" || say "the timeline is not titled by the play-through"

"$sim" run --game-dir "$dir/game" --trace "$dir/made.txt" >"$dir/replay.trace" 2>"$dir/err"
[ $? -eq 0 ] || say "the kept scenario does not run: $(cat "$dir/err")"
# The plan comes first on standard output, then the trace.
grep -q '^  stage 1 at ' "$dir/through.trace" || say "play-through printed no plan on standard output"
grep '^[0-9]' "$dir/through.trace" | diff -q - "$dir/replay.trace" >/dev/null || say "the kept scenario replays differently"

# A part of the mission: stages 3 and 4 only, the first reached without
# passing stage 1, each held 2 s.
"$sim" play-through --game-dir "$dir/game" --stages 3-4 --hold 2 --trace DEMO1 >"$dir/part.trace" 2>"$dir/err"
[ $? -eq 0 ] || say "play-through --stages 3-4: $(cat "$dir/err")"
stages=$(grep -o 'OBJECTIVE EVENT stage=[0-9]*' "$dir/part.trace" | cut -d= -f2 | tr '\n' ' ')
[ "$stages" = "3 4 " ] || say "play-through --stages 3-4 visited stages '$stages'"
grep -q '^  stage 4 at 3.3 s: ' "$dir/part.trace" || say "play-through --hold 2 did not hold stage 3 for 2 s"
usage "play-through with a reversed range" "--stages takes A-B" play-through --stages 4-3 DEMO1
usage "play-through with no hold" "--hold takes seconds above 0" play-through --hold 0 DEMO1

# A folder dropped onto the program: a code folder (found under any root, in
# any case, with a separator at its end) or a game folder is checked, and the
# report and the mission's report page are written beside it.
dropped() {  # dropped NAME FOLDER REPORT PAGE
  rm -f "$4"
  "$sim" "$2" >"$dir/dropped.out" 2>"$dir/err"
  [ $? -eq 0 ] || say "$1: status not 0: $(cat "$dir/err")"
  grep -q '^result: all 17 files play' "$3" 2>/dev/null || say "$1: no report in $3"
  grep -q "also in $3" "$dir/dropped.out" || say "$1: the output does not say where the report is"
  grep -q -i 'play-through of demo1' "$4" 2>/dev/null || say "$1: no report page in $4"
  grep -q "browser: $4" "$dir/dropped.out" || say "$1: the output does not say where the page is"
}
dropped "a dropped code folder" "$dir/game/userfiles/SD/DEMO1/" "$dir/game/userfiles/SD/DEMO1-SoundTether-check.txt" \
  "$dir/game/userfiles/SD/DEMO1-report.html"
mkdir -p "$dir/moved/CLEO/sd" && cp -r "$dir/game/userfiles/SD/DEMO1" "$dir/moved/CLEO/sd/demo1"
dropped "a code folder under another root" "$dir/moved/CLEO/sd/demo1" "$dir/moved/CLEO/sd/demo1-SoundTether-check.txt" \
  "$dir/moved/CLEO/sd/demo1-report.html"
dropped "a dropped game folder" "$dir/game" "$dir/game-SoundTether-check.txt" "$dir/DEMO1-report.html"
mkdir -p "$dir/plain/folder"
"$sim" "$dir/plain/folder" >/dev/null 2>"$dir/err"
[ $? -eq 2 ] && grep -q "is neither a mission's sound folder" "$dir/err" || say "a folder with no mission: $(cat "$dir/err")"

[ $fail -eq 0 ] && echo "ok"
exit $fail
