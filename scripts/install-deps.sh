#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this project needs and the
# machine lacks. Run as root on Debian. Usage: install-deps.sh [host|all]
#   host: what the simulator, the tests and the benchmarks need
#   all:  host, plus the MinGW-w64 cross toolchains and Wine (the default),
#         the i386 Wine of the wine32 tests (scripts/prepare-wine32.sh) and
#         the Windows simulator's libraries (scripts/build-win-deps.sh): into
#         cache folders, nothing installed system-wide
set -euo pipefail
group=${1:-all}

host_packages=(
  g++ cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nodejs
  lame sox espeak-ng mpg123
  libsamplerate0-dev libsndfile1-dev libxml2-utils
  # check's loudness, and the independent meter its tests compare it with
  libebur128-dev ffmpeg
  # the report: LAME encodes its sound (linked into the simulator only);
  # the browser test opens it in Chromium; rsvg-convert renders long timelines
  libmp3lame-dev chromium librsvg2-bin
  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang-14 libclang-rt-14-dev
  # scripts/format.sh and the format test: the distribution's clang-format
  clang-format
)
windows_packages=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine64
  # The i386 Wine's builtin zlib1.dll (scripts/prepare-wine32.sh).
  libz-mingw-w64
  # Wine's MCI plays MP3 through GStreamer; without these plugins every MP3
  # open fails and the Wine tests take the in-memory route instead.
  gstreamer1.0-plugins-good
  # scripts/package.sh zips the players' and the authors' downloads.
  zip
  # scripts/build-win-deps.sh: the C cross compiler, dpkg-source and make
  # for the libraries of soundtether-sim.exe.
  gcc-mingw-w64-x86-64-posix dpkg-dev make
)

wanted=("${host_packages[@]}")
[ "$group" = all ] && wanted+=("${windows_packages[@]}")

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm ships with some builds of nodejs and as its own package in others.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi

# Layouts differ between clang-format releases: say which one checks.
clang-format --version

# Runs a script that fills a cache folder. Fetching needs the network;
# without it (exit 3) what depends on the folder skips, saying why, and
# everything else still runs.
prepare_cache() {  # prepare_cache SCRIPT WHAT-SKIPS
  local rc=0
  "$(dirname "$0")/$1" || rc=$?
  case $rc in
    0) ;;
    3) echo "install-deps: $1 could not fetch what it needs (above); $2" ;;
    *) exit "$rc" ;;
  esac
}

if [ "$group" = all ]; then
  prepare_cache prepare-wine32.sh "the wine32 tests will be skipped"
  prepare_cache build-win-deps.sh "no authors' zip, and the winsim tests will be skipped"
fi
