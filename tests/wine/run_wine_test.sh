#!/usr/bin/env bash
# The Wine tests: the x86_64 KAVRI_SoundTether.asi, loaded by
# soundtether_host.exe (tests/wine/host/) under wine64, reading the script
# globals from the host's memory and writing its log with the real Windows
# calls.
#
# Usage:
#   run_wine_test.sh setup   STATE_DIR
#   run_wine_test.sh run     STATE_DIR X64_BUILD_DIR SCENARIO_DIR
#   run_wine_test.sh cleanup STATE_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (wine64 or the x86_64 build is
# missing).
#
# setup makes STATE_DIR afresh: a private HOME (with an .asoundrc that gives
# ALSA, and so waveOut, a null device) and a private WINEPREFIX, initialised
# once; the scenarios of a run share it, one at a time (CTest's resource
# lock), each in a game folder of its own. The prefix's wineserver lingers
# 30 s after its last process so that the scenarios do not pay its start-up;
# cleanup stops it and removes the prefix, keeping STATE_DIR/runs/ (what every
# host printed, and a copy of each log) for a look after a failure.
#
# A scenario is a folder (its name names the test):
#   *.host        host scripts (format: tests/wine/host/host.cpp); each is
#                 one host process, all started together in the game folder,
#                 each must exit 0. At least one.
#   game/         optional; copied into the game folder before the hosts
#                 start: KAVRI_SoundTether.ini, sound folders (the cue files
#                 come from make_sounds.sh), an earlier log.
#   expected.log  the log's whole text, one line per line of this file; every
#                 line of the real log must end in CR LF. An empty file means
#                 that no line may be written (the log is missing, empty, or
#                 not a file).
#   expected.order
#                 lines that must appear in the log in this order, with any
#                 other lines between them (for timing-dependent runs).
#   dlloverrides  optional; one line of DLL overrides added to
#                 WINEDLLOVERRIDES for this scenario's hosts, to take a part
#                 of Windows away (mciqtz32= leaves MCI without its MPEG
#                 driver, as on a Windows without media features).
# At least one of the two expected files. The game folder is
# C:\Games\<scenario>\GTA San Andreas\ in the prefix, so a log's ROOT line is
# known in advance.
set -u

mode=${1:-}
state=${2:-}
[ -n "$mode" ] && [ -n "$state" ] || { echo "usage: $0 setup|run|cleanup STATE_DIR [X64_BUILD_DIR SCENARIO_DIR]"; exit 2; }
# The hosts run in the game folder: every path handed on must be absolute.
state=$(realpath -m "$state")

# Debian's wine64 package installs the loader as /usr/lib/wine/wine64 and
# puts no wine64 on the PATH.
find_wine() {
  wine64=$(command -v wine64 2>/dev/null || true)
  [ -z "$wine64" ] && [ -x /usr/lib/wine/wine64 ] && wine64=/usr/lib/wine/wine64
  [ -n "$wine64" ] || { echo "skipped: wine64 is not installed"; exit 77; }
  wineserver=$(dirname "$wine64")/wineserver
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver 2>/dev/null || true)
  [ -n "$wineserver" ] || { echo "skipped: wine64 is installed without a wineserver"; exit 77; }
}

# Everything Wine and ALSA read comes from STATE_DIR: nothing of the user's
# desktop, sound server or home is touched.
wine_env() {
  unset DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME PULSE_SERVER
  export HOME="$state/home"
  export WINEPREFIX="$state/prefix"
  export WINEDEBUG=-all
  # No Mono or Gecko installs, no desktop menu entries.
  export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
}

setup() {
  find_wine
  wine_env
  [ -n "$WINEPREFIX" ] && [ -d "$WINEPREFIX" ] && "$wineserver" -k >/dev/null 2>&1
  rm -rf "$state"
  mkdir -p "$HOME" "$WINEPREFIX" "$state/runs"
  # ALSA's null device: waveOut gets a device that discards what it plays.
  printf '%s\n' 'pcm.!default { type null }' 'ctl.!default { type hw card 0 }' >"$HOME/.asoundrc"
  # The server outlives this script: it must not hold CTest's output pipe.
  "$wineserver" -p30 </dev/null >"$state/runs/wineserver.out" 2>&1 ||
    { echo "wineserver did not start:"; cat "$state/runs/wineserver.out"; exit 1; }
  timeout 300 "$wine64" wineboot -i </dev/null >"$state/runs/wineboot.out" 2>&1 ||
    { echo "wineboot failed:"; cat "$state/runs/wineboot.out"; exit 1; }
  # ALSA, whatever sound server the machine may have.
  timeout 60 "$wine64" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f </dev/null >>"$state/runs/wineboot.out" 2>&1 ||
    { echo "setting the audio driver failed:"; cat "$state/runs/wineboot.out"; exit 1; }
  : >"$state/prefix-ready"
  echo "prefix ready: $WINEPREFIX"
}

cleanup() {
  find_wine
  wine_env
  [ -d "$WINEPREFIX" ] && "$wineserver" -k >/dev/null 2>&1
  rm -rf "$WINEPREFIX" "$state/prefix-ready"
  exit 0
}

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# check_exact EXPECTED LOG
check_exact() {
  local expected=$1 log=$2
  if [ ! -s "$expected" ]; then
    if [ -f "$log" ] && [ -s "$log" ]; then
      fail "no log line may be written, but the log holds:"
      cat "$log"
    fi
    return
  fi
  [ -f "$log" ] || { fail "no log file was written"; return; }
  if LC_ALL=C grep -n -v $'\r$' "$log" >"$out/bare-lines"; then
    fail "log lines that do not end in CR LF:"
    cat "$out/bare-lines"
  fi
  [ "$(tail -c 1 "$log" | od -An -c | tr -d ' ')" = '\n' ] || fail "the log's last line does not end in CR LF"
  if ! diff -u "$expected" <(sed 's/\r$//' "$log") >"$out/log.diff"; then
    fail "the log differs from expected.log (- expected, + actual):"
    cat "$out/log.diff"
  fi
}

# check_order EXPECTED LOG
check_order() {
  local expected=$1 log=$2
  [ -s "$expected" ] || { fail "expected.order is empty"; return; }
  [ -f "$log" ] || { fail "no log file was written"; return; }
  local missing
  missing=$(sed 's/\r$//' "$log" | awk -v want_file="$expected" '
    BEGIN { n = 0; i = 0; while ((getline line < want_file) > 0) want[n++] = line }
    i < n && $0 == want[i] { i++ }
    END { if (i < n) print want[i] }')
  if [ -n "$missing" ]; then
    fail "expected.order: no log line \"$missing\" after the lines before it; the log:"
    cat "$log"
  fi
}

run() {
  local build=${3:-} scenario=${4:-}
  [ -n "$build" ] && [ -d "$scenario" ] || { echo "usage: $0 run STATE_DIR X64_BUILD_DIR SCENARIO_DIR"; exit 2; }
  build=$(realpath -m "$build")
  scenario=$(realpath "$scenario")
  find_wine
  local dll="$build/dll/KAVRI_SoundTether.asi"
  local host="$build/tests/wine/host/soundtether_host.exe"
  for f in "$dll" "$host"; do
    [ -f "$f" ] || { echo "skipped: $f has not been built (cmake --preset mingw-x86_64 && cmake --build --preset mingw-x86_64)"; exit 77; }
  done
  wine_env
  [ -f "$state/prefix-ready" ] || { echo "FAIL: the prefix has not been set up (run_wine_test.sh setup)"; exit 1; }

  local name
  name=$(basename "$scenario")
  local scripts=("$scenario"/*.host)
  [ -f "${scripts[0]}" ] || { echo "FAIL: $scenario holds no *.host script"; exit 1; }
  [ -f "$scenario/expected.log" ] || [ -f "$scenario/expected.order" ] ||
    { echo "FAIL: $scenario holds neither expected.log nor expected.order"; exit 1; }

  local game_win="C:\\Games\\$name\\GTA San Andreas\\"
  local game="$WINEPREFIX/drive_c/Games/$name/GTA San Andreas"
  out="$state/runs/$name"
  rm -rf "$WINEPREFIX/drive_c/Games/$name" "$out"
  mkdir -p "$game" "$out"
  [ -d "$scenario/game" ] && cp -R "$scenario/game/." "$game/"
  cp "$host" "$dll" "$game/"

  if [ -f "$scenario/dlloverrides" ]; then
    local extra
    extra=$(head -n 1 "$scenario/dlloverrides")
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$extra"
  fi

  local started=$SECONDS
  local pids=() names=()
  for script in "${scripts[@]}"; do
    local base
    base=$(basename "$script" .host)
    # The script stays where it is; Wine's drive Z: is the Linux root.
    local script_win="Z:${script//\//\\}"
    (cd "$game" && exec timeout -k 5 120 "$wine64" "${game_win}soundtether_host.exe" "$script_win" </dev/null \
       >"$out/$base.out" 2>"$out/$base.err") &
    pids+=($!)
    names+=("$base")
  done
  for i in "${!pids[@]}"; do
    local rc=0
    wait "${pids[$i]}" || rc=$?
    local why=""
    case $rc in
      0) ;;
      1) why="an action failed" ;;
      2) why="usage, or the script cannot be read" ;;
      3) why="the process crashed" ;;
      4) why="the game's addresses do not lie inside the host's image" ;;
      124|137) why="timed out" ;;
      *) why="unexpected exit status" ;;
    esac
    if [ $rc -ne 0 ]; then
      fail "host ${names[$i]} exited $rc ($why)"
    fi
    echo "--- host ${names[$i]} (exit $rc):"
    cat "$out/${names[$i]}.out" "$out/${names[$i]}.err"
  done
  echo "--- hosts ran $((SECONDS - started)) s"

  local log="$game/KAVRI_SoundTether.log"
  [ -f "$log" ] && cp "$log" "$out/"
  [ -f "$scenario/expected.log" ] && check_exact "$scenario/expected.log" "$log"
  [ -f "$scenario/expected.order" ] && check_order "$scenario/expected.order" "$log"
  [ $failed -eq 0 ] && echo "passed: $name"
  exit $failed
}

case "$mode" in
  setup) setup ;;
  run) run "$@" ;;
  cleanup) cleanup ;;
  *) echo "usage: $0 setup|run|cleanup STATE_DIR [X64_BUILD_DIR SCENARIO_DIR]"; exit 2 ;;
esac
