#!/usr/bin/env bash
# soundtether-sim.exe (preset win-sim-x86_64) under wine64, against the Linux
# build of the same sources: what an author runs on Windows must say and
# render what the Linux simulator does, line endings aside.
#
# Usage:
#   winsim_test.sh setup   STATE_DIR
#   winsim_test.sh cleanup STATE_DIR
#   winsim_test.sh CASE    STATE_DIR EXE LINUX_SIM SOURCE_DIR
# CASE is one of
#   scenarios  every folder of tests/scenarios/ replays to the trace the Linux
#              simulator writes (which the scenario tests hold to the
#              folder's expected.trace)
#   demo       check --json, the mix and the timeline of the demo equal Linux's
#   sounds     two WAVs of equal size and different sound mix as two sounds
#   paths      backslashes, drive letters, the game folder as the current
#              folder, and a folder named in another language
#   dropped    a folder given as the only argument is checked and its
#              reports (text and page) written beside it
# setup makes STATE_DIR afresh with a Wine prefix; the cases share it and
# cleanup stops its wineserver. Exit status: 0 passed, 1 failed, 77 skipped
# (wine64 or the .exe missing; the reason is printed).
set -u

mode=${1:-}
state=${2:-}
[ -n "$mode" ] && [ -n "$state" ] || { echo "usage: $0 setup|cleanup|CASE STATE_DIR [EXE LINUX_SIM SOURCE_DIR]"; exit 2; }
state=$(realpath -m "$state")

skip() {
  echo "skipped: $*"
  exit 77
}

# shellcheck source=../wine/wine_setup.sh
. "$(dirname "$(realpath "$0")")/../wine/wine_setup.sh"
find_wine64

# Everything Wine reads and writes stays in STATE_DIR.
wine_private_env "$state"

case "$mode" in
  setup)
    "$wineserver" -k 2>/dev/null
    rm -rf "$state"
    mkdir -p "$state/home" "$state/work"
    "$wine" wineboot -i >"$state/wineboot.out" 2>&1 || { cat "$state/wineboot.out"; exit 1; }
    # The server stays up between the cases' programs instead of starting
    # for each one.
    "$wineserver" -p 60
    echo "prefix ready in $WINEPREFIX"
    exit 0 ;;
  cleanup)
    "$wineserver" -k 2>/dev/null
    rm -rf "$state/prefix"
    exit 0 ;;
esac

exe=${3:-}
linux_sim=${4:-}
source_dir=${5:-}
[ -f "$exe" ] || skip "$exe has not been built (cmake --preset win-sim-x86_64 && cmake --build --preset win-sim-x86_64)"
[ -d "$WINEPREFIX" ] || { echo "no Wine prefix in $state: the setup test failed"; exit 1; }
work="$state/work/$mode"
rm -rf "$work"
mkdir -p "$work"
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

# The Windows name of a real path: Wine's Z: drive is the root folder.
winpath() {
  printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"
}

# Runs the .exe in the current folder: standard output to $1, the rest of
# the arguments to the program; its exit status is the function's.
winsim() {
  local out=$1
  shift
  "$wine" "$exe" "$@" </dev/null >"$out" 2>>"$work/stderr"
}

# Runs the Linux simulator in the current folder, the same way.
linsim() {
  local out=$1
  shift
  "$linux_sim" "$@" </dev/null >"$out" 2>>"$work/stderr"
}

# Whether two text files say the same, line endings aside.
same_text() {
  diff -u --label "$3 (expected)" --label "$3 (got)" <(tr -d '\r' <"$1") <(tr -d '\r' <"$2") >"$work/diff" && return 0
  head -n 40 "$work/diff"
  return 1
}

# The demo in a folder of its own, so that what a case makes stays there.
demo_copy() {
  mkdir -p "$1"
  cp -r "$source_dir/examples/demo/." "$1/"
  rm -f "$1/KAVRI_SoundTether.log"
}

case_scenarios() {
  local dir name options
  for dir in "$source_dir"/tests/scenarios/*/; do
    [ -f "$dir/scenario.txt" ] || continue
    name=$(basename "$dir")
    cp -r "$dir" "$work/$name"
    cp -r "$dir" "$work/$name.linux"
    options=()
    [ -f "$dir/options" ] && read -r -a options <"$dir/options"
    winsim "$work/$name.trace" run --trace "${options[@]}" "$(winpath "$work/$name/scenario.txt")"
    linsim "$work/$name.linux.trace" run --trace "${options[@]}" "$work/$name.linux/scenario.txt"
    same_text "$work/$name.linux.trace" "$work/$name.trace" "$name" || fail "$name replays to another trace"
  done
}

case_demo() {
  demo_copy "$work/win"
  demo_copy "$work/linux"
  # Run from the copy's own folder, so that the title the timeline shows (the
  # scenario's path as given) is the same text on both.
  (cd "$work/win" && winsim ../win.json check --json DEMO1)
  (cd "$work/linux" && linsim ../linux.json check --json DEMO1)
  same_text "$work/linux.json" "$work/win.json" "check --json" || fail "check --json differs from Linux's"
  (cd "$work/win" && winsim ../win.trace run --mix ../win.wav --timeline ../win.svg scenario.txt)
  (cd "$work/linux" && linsim ../linux.trace run --mix ../linux.wav --timeline ../linux.svg scenario.txt)
  cmp "$work/linux.wav" "$work/win.wav" || fail "the mix differs from Linux's"
  same_text "$work/linux.svg" "$work/win.svg" "timeline" || fail "the timeline differs from Linux's"
}

# Two WAVs of the same size, format and length but different sound: a
# mixdown that took one file for the other (by a file identity Windows
# leaves at zero) would play the first twice.
case_sounds() {
  local game=$work/game folder
  folder=$game/userfiles/SD/TWINS
  mkdir -p "$folder"
  sox -n -r 22050 -b 16 -c 1 "$folder/1_voice.wav" synth 1 sine 440 2>>"$work/stderr"
  sox -n -r 22050 -b 16 -c 1 "$folder/2_voice.wav" synth 1 square 150 2>>"$work/stderr"
  [ "$(stat -c %s "$folder/1_voice.wav")" = "$(stat -c %s "$folder/2_voice.wav")" ] || fail "the fixture's WAVs differ in size"
  cmp -s "$folder/1_voice.wav" "$folder/2_voice.wav" && fail "the fixture's WAVs are the same"
  printf '%s\n' "0 mission 1" "0 code SD/TWINS" "0 objective 0" "2000 objective 1" "4000 end" >"$game/scenario.txt"
  (cd "$game" && winsim "$work/win.trace" run --mix "$(winpath "$work/win.wav")" scenario.txt)
  (cd "$game" && linsim "$work/linux.trace" run --mix "$work/linux.wav" scenario.txt)
  cmp "$work/linux.wav" "$work/win.wav" || fail "the two WAVs of equal size mix differently from Linux's"
}

# Runs check in the current folder with the arguments; the demo's whole folder
# must play, none of it "shadowed" by itself.
check_plays() {
  local what=$1
  shift
  local rc=0
  winsim "$work/check.out" check "$@" || rc=$?
  if [ $rc -ne 0 ] || ! grep -q '^result: all 17 files play' "$work/check.out" || grep -q 'shadowed' "$work/check.out"; then
    fail "check $what: exit $rc"
    grep -E 'result|shadowed|never' "$work/check.out" | head -n 5
    # A run that ended before its result says why here, if anywhere.
    tail -n 5 "$work/stderr" 2>/dev/null
  fi
}

case_paths() {
  local expected=$source_dir/examples/demo/expected.trace
  demo_copy "$work/demo"
  cd "$work"
  winsim back.trace run --trace 'demo\scenario.txt'
  same_text "$expected" back.trace 'run demo\scenario.txt' || fail "a scenario named with a backslash replays wrong"
  winsim drive.trace run --trace "$(winpath demo/scenario.txt)"
  same_text "$expected" drive.trace "run Z:\\...\\scenario.txt" || fail "a scenario named with a drive letter replays wrong"
  winsim dir.trace run --trace --game-dir "$(winpath demo)\\" 'demo\scenario.txt'
  same_text "$expected" dir.trace "run --game-dir Z:\\...\\demo\\" || fail "--game-dir with a drive letter and a trailing backslash replays wrong"
  check_plays '--game-dir demo\' --game-dir 'demo\' DEMO1
  check_plays '--game-dir Z:\...\demo' --game-dir "$(winpath demo)" DEMO1
  (cd demo && check_plays 'in the game folder' DEMO1)
  check_plays 'of SD\DEMO1' --game-dir demo 'SD\DEMO1'

  # A folder named in another language, as a game folder and on the way to it.
  local other="$work/Misión Ñandú/Spiel für Ärger"
  demo_copy "$other"
  winsim other.trace run --trace "$(winpath "$other/scenario.txt")"
  same_text "$expected" other.trace "run in a folder named in another language" ||
    fail "a scenario in a folder named in another language replays wrong"
  check_plays 'in a folder named in another language' --game-dir "$(winpath "$other")" DEMO1
  mv "$other/userfiles/SD/DEMO1/voices" "$other/userfiles/SD/DEMO1/vozes_ção"
  check_plays 'with a subfolder named in another language' --game-dir "$(winpath "$other")" DEMO1
}

case_dropped() {
  demo_copy "$work/Game"
  local rc=0
  winsim "$work/game.out" "$(winpath "$work/Game")" || rc=$?
  [ $rc -eq 0 ] || fail "the dropped game folder: exit $rc"
  grep -q '^result: all 17 files play' "$work/game.out" || fail "the dropped game folder's check is not in its output"
  [ -f "$work/Game-SoundTether-check.txt" ] || fail "no report beside the dropped game folder"
  grep -q 'play-through of DEMO1' "$work/DEMO1-report.html" 2>/dev/null || fail "no report page beside the dropped game folder"
  rc=0
  winsim "$work/code.out" "$(winpath "$work/Game/userfiles/SD/DEMO1")\\" || rc=$?
  [ $rc -eq 0 ] || fail "the dropped code folder: exit $rc"
  [ -f "$work/Game/userfiles/SD/DEMO1-SoundTether-check.txt" ] || fail "no report beside the dropped code folder"
  [ -f "$work/Game/userfiles/SD/DEMO1-report.html" ] || fail "no report page beside the dropped code folder"
  # Only the reports are new: the game folder is as it was.
  diff -r "$source_dir/examples/demo" "$work/Game" -x KAVRI_SoundTether.log -x 'DEMO1-SoundTether-check.txt' \
    -x DEMO1-report.html >/dev/null ||
    fail "the dropped folder's check changed the game folder"
}

case "$mode" in
  scenarios|demo|sounds|paths|dropped) cd "$work" && "case_$mode" ;;
  *) echo "unknown case '$mode'"; exit 2 ;;
esac
[ $failed -eq 0 ] && echo "passed: $mode"
exit $failed
