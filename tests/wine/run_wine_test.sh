#!/usr/bin/env bash
# The Wine tests: the real KAVRI_SoundTether.asi, loaded by
# soundtether_host.exe (tests/wine/host/), reading the script globals from the
# host's memory and writing its log with the real Windows calls. Two tiers
# run the same scenarios:
#   wine64  the x86_64 build under wine64
#   wine32  the shipped i686 build under Debian's i386 Wine, which runs under
#           qemu's user-mode emulation (this machine's kernel runs no 32-bit
#           programs); scripts/prepare-wine32.sh prepares it
#
# Usage:
#   run_wine_test.sh setup   TIER STATE_DIR
#   run_wine_test.sh run     TIER STATE_DIR BUILD_DIR SCENARIO_DIR
#   run_wine_test.sh cleanup TIER STATE_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (the reason is printed: Wine,
# the build or the i386 Wine is missing, or the kernel cannot host the tier).
# A scenario that fails within a minute runs once more, and the first run's
# output is printed and kept: it fails only when both runs fail.
#
# setup makes STATE_DIR afresh and starts the tier's namespace: a private
# user, mount and PID namespace (unshare) in which every Wine process of the
# tier runs. The i386 tier registers qemu-i386 for i386 programs in that
# namespace's own binfmt_misc (Linux 6.7 and later give each user namespace
# one), so nothing outside sees it. In it, one wineserver is started for the
# whole tier and a private WINEPREFIX is initialised; the scenarios then take
# turns on it (CTest's resource lock: the instance mutex lives in the
# prefix's session, so two scenarios at once would meet each other's DLL),
# each in a game folder of its own, each entering the namespace. cleanup ends
# the namespace, and with it every process of the tier, and removes the
# prefix, keeping STATE_DIR/runs/ (what every host printed, and a copy of
# each log) for a look after a failure. The namespace also ends by itself
# when the process that ran setup (CTest) has gone, so an interrupted run
# leaves nothing behind.
#
# A scenario is a folder (its name names the test):
#   *.host        host scripts (format: tests/wine/host/host.cpp); each is
#                 one host process, all started together in the game folder,
#                 each must exit 0 within the scenario's time limit. At
#                 least one.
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

usage="usage: $0 setup|run|cleanup wine64|wine32 STATE_DIR [BUILD_DIR SCENARIO_DIR]"
mode=${1:-}
tier=${2:-}
state=${3:-}
[ -n "$mode" ] && [ -n "$state" ] || { echo "$usage"; exit 2; }
case "$tier" in wine64|wine32) ;; *) echo "$usage"; exit 2 ;; esac
# The hosts run in the game folder: every path handed on must be absolute.
state=$(realpath -m "$state")
self=$(realpath "$0")
source_dir=$(cd "$(dirname "$self")/../.." && pwd)
# shellcheck source=wine_setup.sh
. "$source_dir/tests/wine/wine_setup.sh"

# How long one scenario's hosts may run; CTest's own limit is above it, so
# that a hang is reported here, by name, with what the hosts printed.
scenario_limit=120
# A failed scenario that ended within this many seconds is run once more.
retry_under=60

# The setup's reason stays in STATE_DIR/skipped: the tier's scenarios skip
# with it, and scripts/test.sh prints it after the run.
skip() {
  if [ "$mode" = setup ]; then
    mkdir -p "$state"
    echo "$*" >"$state/skipped"
  fi
  echo "skipped: $*"
  exit 77
}

# Sets wine and wineserver for the tier, or skips with the reason.
find_wine() {
  if [ "$tier" = wine64 ]; then
    find_wine64
  else
    local why
    why=$("$source_dir/scripts/prepare-wine32.sh" --check) || skip "no i386 Wine: $why"
    wine32_dir=$("$source_dir/scripts/prepare-wine32.sh" --where)
    wine=$wine32_dir/sr/usr/lib/wine/wine
    # The native server of the same Wine release serves the i386 programs.
    wineserver=/usr/lib/wine/wineserver64
    [ -x "$wineserver" ] || skip "$wineserver (package wine64) is missing"
  fi
  command -v unshare >/dev/null && command -v nsenter >/dev/null || skip "unshare and nsenter (util-linux) are missing"
}

# Everything Wine and ALSA read comes from STATE_DIR: nothing of the user's
# desktop, sound server or home is touched.
wine_env() {
  wine_private_env "$state"
  if [ "$tier" = wine32 ]; then
    export WINEARCH=win32
    # The emulated loader finds the i386 libraries in the sysroot (with the
    # sysroot's own ld.so.cache), and GStreamer, through which Wine's MCI
    # plays MP3s, its i386 plugins, listed in the registry made with the
    # sysroot (read only: scanning them again takes seconds).
    export QEMU_LD_PREFIX="$wine32_dir/sr"
    export GST_PLUGIN_SYSTEM_PATH_1_0="$wine32_dir/sr/usr/lib/i386-linux-gnu/gstreamer-1.0"
    export GST_PLUGIN_SCANNER_1_0="$wine32_dir/sr/usr/lib/i386-linux-gnu/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner"
    export GST_REGISTRY_1_0="$wine32_dir/gst-registry.i386.bin"
    export GST_REGISTRY_UPDATE=no
    # Emulated, a process start or a first audio device takes seconds: the
    # hosts wait up to 30 s for a log line or a signal instead of 10.
    export SOUNDTETHER_HOST_AWAIT_MS=30000
  fi
}

# --- the tier's namespace ---------------------------------------------------

# The unshare process that holds the namespace, if STATE_DIR's is still alive
# (a pid is only trusted while its command line names this STATE_DIR).
namespace_holder() {
  local pid command
  pid=$(cat "$state/namespace.pid" 2>/dev/null) || return 1
  command=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") || return 1
  case "$command" in
    unshare\ *" $state "*) echo "$pid" ;;
    *) return 1 ;;
  esac
}

# Ends the namespace: its first process dies with the holder (--kill-child),
# and the kernel ends every other process of a PID namespace with it.
stop_namespace() {
  local holder init i
  holder=$(namespace_holder) || return 0
  init=$(awk '{print $1}' "/proc/$holder/task/$holder/children" 2>/dev/null)
  : >"$state/stop"
  kill -KILL "$holder" 2>/dev/null
  for i in $(seq 100); do
    [ ! -d "/proc/$holder" ] && { [ -z "$init" ] || [ ! -d "/proc/$init" ]; } && break
    sleep 0.1
  done
  rm -f "$state/namespace.pid"
}

# Runs as the namespace's first process (PID 1): hands i386 programs to qemu
# (the i386 tier), says it is ready, then reaps the orphans Wine leaves to it
# until the namespace ends.
namespace_init() {
  local qemu=$1
  if [ "$tier" = wine32 ]; then
    if ! mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>"$state/runs/binfmt.err"; then
      echo "this kernel gives a user namespace no binfmt_misc of its own (Linux 6.7 and later do): $(cat "$state/runs/binfmt.err")" >"$state/namespace-failed"
      exit 0
    fi
    # Flags: P keeps argv[0], O hands qemu the open program, C takes the
    # program's credentials, F opens qemu now, inside this mount namespace.
    if ! printf '%s\n' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':POCF' \
         >/proc/sys/fs/binfmt_misc/register 2>"$state/runs/binfmt.err"; then
      echo "registering qemu-i386 with binfmt_misc failed: $(cat "$state/runs/binfmt.err")" >"$state/namespace-failed"
      exit 0
    fi
  fi
  : >"$state/namespace-ready"
  while :; do
    sleep 3600 &
    wait $!
  done
}

# Outside the namespace, in a session of its own: holds the namespace while
# the process that ran setup lives and cleanup has not asked it to stop.
namespace_keeper() {
  local owner=$1 qemu=$2 holder
  unshare --user --map-root-user --mount --propagation private --pid --fork --mount-proc --kill-child \
    "$self" namespace-init "$tier" "$state" "$qemu" &
  holder=$!
  echo "$holder" >"$state/namespace.pid"
  while kill -0 "$owner" 2>/dev/null && kill -0 "$holder" 2>/dev/null && [ ! -e "$state/stop" ]; do
    sleep 1
  done
  kill -KILL "$holder" 2>/dev/null
  wait "$holder"
}

# Starts the namespace; sets init (its first process, as seen from here).
start_namespace() {
  local i holder
  rm -f "$state/namespace-ready" "$state/namespace-failed" "$state/stop"
  local qemu=none
  [ "$tier" = wine32 ] && qemu=$wine32_dir/qemu-i386
  setsid "$self" namespace-keeper "$tier" "$state" "$PPID" "$qemu" </dev/null >"$state/runs/namespace.out" 2>&1 &
  for i in $(seq 300); do
    [ -e "$state/namespace-ready" ] || [ -e "$state/namespace-failed" ] && break
    sleep 0.1
  done
  if [ -e "$state/namespace-failed" ]; then
    stop_namespace
    skip "$(cat "$state/namespace-failed")"
  fi
  holder=$(namespace_holder) && [ -e "$state/namespace-ready" ] || {
    echo "FAIL: the namespace did not start:"
    cat "$state/runs/namespace.out"
    stop_namespace
    exit 1
  }
  init=$(awk '{print $1}' "/proc/$holder/task/$holder/children" 2>/dev/null)
  [ -n "$init" ] || { echo "FAIL: the namespace has no first process"; stop_namespace; exit 1; }
  echo "$init" >"$state/namespace.init"
}

# in_namespace [nsenter options] -- COMMAND...: COMMAND inside the tier's
# namespace (its working directory is lost on entering: use --wd).
in_namespace() {
  nsenter --target "$init" --user --mount --pid "$@"
}

# --- modes ------------------------------------------------------------------

setup() {
  rm -f "$state/skipped"
  find_wine
  wine_env
  stop_namespace
  rm -rf "$state"
  mkdir -p "$HOME" "$WINEPREFIX" "$state/runs"
  # ALSA's null device: waveOut gets a device that discards what it plays.
  printf '%s\n' 'pcm.!default { type null }' 'ctl.!default { type hw card 0 }' >"$HOME/.asoundrc"
  if ! unshare --user --map-root-user --mount --pid --fork true 2>"$state/runs/unshare.err"; then
    skip "this machine refuses a private user namespace: $(cat "$state/runs/unshare.err")"
  fi
  start_namespace
  local started=$SECONDS
  # One server for the whole tier: it stays until the namespace ends.
  in_namespace -- "$wineserver" -p </dev/null >"$state/runs/wineserver.out" 2>&1 ||
    { echo "FAIL: wineserver did not start:"; cat "$state/runs/wineserver.out"; stop_namespace; exit 1; }
  # The first Windows program of a session boots it (wineboot --init makes
  # the prefix and starts the services) and waits for that; running wineboot
  # itself as the first program would boot twice, and two service managers
  # in one session make audio devices open slowly or not at all. The program
  # chooses ALSA, whatever sound server the machine may have.
  if ! in_namespace -- timeout -k 5 400 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f \
         </dev/null >"$state/runs/wineboot.out" 2>&1; then
    echo "FAIL: making the prefix failed or hung:"
    cat "$state/runs/wineboot.out"
    stop_namespace
    exit 1
  fi
  : >"$state/prefix-ready"
  echo "prefix ready in $((SECONDS - started)) s: $WINEPREFIX"
}

cleanup() {
  stop_namespace
  rm -rf "$state/prefix" "$state/prefix-ready" "$state/namespace.init"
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

# run_attempt NAME SCENARIO: one run of the scenario's hosts in a fresh game
# folder, then the log checks; sets failed.
run_attempt() {
  local name=$1 scenario=$2
  local game_win="C:\\Games\\$name\\GTA San Andreas\\"
  local game="$WINEPREFIX/drive_c/Games/$name/GTA San Andreas"
  out="$state/runs/$name"
  rm -rf "$WINEPREFIX/drive_c/Games/$name" "$out"
  mkdir -p "$game" "$out"
  [ -d "$scenario/game" ] && cp -R "$scenario/game/." "$game/"
  cp "$host" "$dll" "$game/"

  local started=$SECONDS
  local pids=() names=()
  for script in "${scripts[@]}"; do
    local base
    base=$(basename "$script" .host)
    # The script stays where it is; Wine's drive Z: is the Linux root.
    local script_win="Z:${script//\//\\}"
    # The inner limit ends the host inside the namespace; the outer one only
    # guards against nsenter itself hanging.
    timeout -k 5 $((scenario_limit + 30)) \
      nsenter --target "$init" --user --mount --pid --wd="$game" -- \
      timeout -k 5 "$scenario_limit" "$wine" "${game_win}soundtether_host.exe" "$script_win" </dev/null \
      >"$out/$base.out" 2>"$out/$base.err" &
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
      124|137) why="hung: still running after $scenario_limit s, ended" ;;
      *) why="unexpected exit status" ;;
    esac
    if [ $rc -ne 0 ]; then
      fail "$tier scenario $name: host ${names[$i]} exited $rc ($why); what it printed follows"
    fi
    echo "--- host ${names[$i]} (exit $rc):"
    cat "$out/${names[$i]}.out" "$out/${names[$i]}.err"
  done
  echo "--- hosts ran $((SECONDS - started)) s"

  local log="$game/KAVRI_SoundTether.log"
  [ -f "$log" ] && cp "$log" "$out/"
  [ -f "$scenario/expected.log" ] && check_exact "$scenario/expected.log" "$log"
  [ -f "$scenario/expected.order" ] && check_order "$scenario/expected.order" "$log"
}

run() {
  local build=${4:-} scenario=${5:-}
  [ -n "$build" ] && [ -d "$scenario" ] || { echo "$usage"; exit 2; }
  build=$(realpath -m "$build")
  scenario=$(realpath "$scenario")
  [ -s "$state/skipped" ] && skip "$(cat "$state/skipped")"
  find_wine
  local dll="$build/dll/KAVRI_SoundTether.asi"
  local host="$build/tests/wine/host/soundtether_host.exe"
  local preset=mingw-x86_64
  [ "$tier" = wine32 ] && preset=mingw-i686
  for f in "$dll" "$host"; do
    [ -f "$f" ] || skip "$f has not been built (cmake --preset $preset && cmake --build --preset $preset)"
  done
  wine_env
  [ -f "$state/prefix-ready" ] || { echo "FAIL: the tier has not been set up (run_wine_test.sh setup)"; exit 1; }
  init=$(cat "$state/namespace.init")
  [ -n "$(namespace_holder)" ] || { echo "FAIL: the tier's namespace has ended (see $state/runs/namespace.out)"; exit 1; }

  local name
  name=$(basename "$scenario")
  local scripts=("$scenario"/*.host)
  [ -f "${scripts[0]}" ] || { echo "FAIL: $scenario holds no *.host script"; exit 1; }
  [ -f "$scenario/expected.log" ] || [ -f "$scenario/expected.order" ] ||
    { echo "FAIL: $scenario holds neither expected.log nor expected.order"; exit 1; }

  if [ -f "$scenario/dlloverrides" ]; then
    local extra
    extra=$(head -n 1 "$scenario/dlloverrides")
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$extra"
  fi

  rm -rf "$state/runs/$name.first"
  local started=$SECONDS
  run_attempt "$name" "$scenario"
  # A stalled emulated audio pipeline (seen once in a few hundred runs: Wine's
  # MPEG driver never reporting the end of a half-second MP3) is not this
  # DLL's fault; a real fault fails the same way twice. A hang is not retried:
  # it has used the time already.
  if [ $failed -ne 0 ] && [ $((SECONDS - started)) -lt $retry_under ]; then
    echo "RETRY: $tier $name failed in $((SECONDS - started)) s; running it once more (the first run stays in $out.first)"
    mv "$out" "$out.first"
    failed=0
    run_attempt "$name" "$scenario"
  fi
  [ $failed -eq 0 ] && echo "passed: $tier $name"
  exit $failed
}

case "$mode" in
  setup) setup ;;
  run) run "$@" ;;
  cleanup) cleanup ;;
  namespace-keeper) namespace_keeper "${4:?}" "${5:?}" ;;
  namespace-init) namespace_init "${4:?}" ;;
  *) echo "$usage"; exit 2 ;;
esac
