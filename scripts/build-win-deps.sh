#!/usr/bin/env bash
# Builds the libraries that the Windows simulator (preset win-sim-x86_64,
# soundtether-sim.exe) links statically: libsndfile, libsamplerate,
# libebur128 and LAME's library, each from Debian's source package at the
# version pinned below, with Debian's patches applied (dpkg-source -x), by
# the MinGW-w64 x86_64 toolchain. Nothing is installed system-wide and
# /etc/apt is left as it is: apt runs with a private configuration that adds
# the source entries of the machine's own Debian mirrors.
#
# Usage:
#   build-win-deps.sh           build, or reuse what an earlier run built
#   build-win-deps.sh --check   exit 0 when built for today's pins, else say
#                               why not and exit 1 (no network used)
#   build-win-deps.sh --where   print the folder
#
# The folder is $SOUNDTETHER_WIN_DEPS_DIR, by default
# ${XDG_CACHE_HOME:-$HOME/.cache}/soundtether/win-deps-x86_64 (the preset's
# toolchain file finds it there too); it survives `rm -rf build` and is
# reused until a pin or the recipe changes. It holds include/, lib/ (static
# libraries and their pkg-config files), `stamp` (the pins it was built
# from) and `unavailable` (why the last run could not fetch the sources).
#
# Exit status: 0 ready, 1 failed (a pin that the archive no longer has, a
# checksum that does not match, a build that fails), 3 the sources could not
# be fetched (no network).
set -euo pipefail

dir=${SOUNDTETHER_WIN_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/soundtether/win-deps-x86_64}
host=x86_64-w64-mingw32

# source package, version, then the SHA-256 of its .dsc, original tarball and
# Debian tarball, as the archive lists them. A new pin: `apt-get source
# --print-uris PACKAGE=VERSION` (with deb-src entries) prints all three.
# "orig-only" after the version: the archive serves no Debian tarball for
# that revision, so the original tarball (checked, as always) is built as it
# is, without Debian's part; the pin names the tarball it lacks, with "-"
# for its checksum.
pins=(
  "libsndfile 1.2.0-1+deb12u1
   74686b038b925f4b238d0a37e36671e5b924fe1678083037494923140403fa8e libsndfile_1.2.0-1+deb12u1.dsc
   62dc4e2bcd45f6f0e89cbc3522cc90eb174dca0eef0a0d19ead289833b390cd7 libsndfile_1.2.0.orig.tar.gz
   77b8c1c5fc6d110f08535ccb76f65c284a441e544a0698e3dee65c5bda882eee libsndfile_1.2.0-1+deb12u1.debian.tar.xz"
  "libsamplerate 0.2.2-3
   364aee9f8033c795cecbb3cbc1659f795487f535d3523bc4ec6f3790ba66c74f libsamplerate_0.2.2-3.dsc
   16e881487f184250deb4fcb60432d7556ab12cb58caea71ef23960aec6c0405a libsamplerate_0.2.2.orig.tar.gz
   000ad52f38082f5a954595de96ee54c09d7af2995df28b03fe54183302ecfcb8 libsamplerate_0.2.2-3.debian.tar.xz"
  "libebur128 1.2.6-1 orig-only
   46140388068887be8fe9916e9c01f34a1117a7b37e972be512df5afb6aaa31fe libebur128_1.2.6-1.dsc
   baa7fc293a3d4651e244d8022ad03ab797ca3c2ad8442c43199afe8059faa613 libebur128_1.2.6.orig.tar.gz
   - libebur128_1.2.6-1.debian.tar.xz"
  "lame 3.100-6
   6a402771625fa80785a2b904697ba9c7e74a1ee4fa536354e9e88f08e2a4073b lame_3.100-6.dsc
   ddfe36cab873794038ae2c1210557ad34857a4b6bdc515785d1da9e175b1da1e lame_3.100.orig.tar.gz
   35c6af528d139737c8beede450ad99fe0c1f1764455d23321038b5c4a2b4574c lame_3.100-6.debian.tar.xz"
)

# Bump when the build steps below change what ends up in the folder.
recipe=1

stamp_text() {
  echo "recipe $recipe"
  echo "compiler $($host-gcc-posix -dumpfullversion 2>/dev/null || echo missing)"
  local p
  for p in "${pins[@]}"; do echo "$p" | tr -s ' \n' ' '; echo; done
}

check() {
  local why=""
  if ! command -v $host-gcc-posix >/dev/null; then
    why="$host-gcc-posix is missing (scripts/install-deps.sh all installs it)"
  elif [ ! -f "$dir/stamp" ]; then
    why="$dir has not been built (scripts/build-win-deps.sh builds it)"
    [ -s "$dir/unavailable" ] && why="$why; the last attempt could not fetch the sources: $(cat "$dir/unavailable")"
  elif [ "$(cat "$dir/stamp")" != "$(stamp_text)" ]; then
    why="$dir was built for other pins; scripts/build-win-deps.sh builds it again"
  fi
  [ -z "$why" ] && return 0
  echo "$why"
  return 1
}

codename() {
  (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# The machine's own mirror entries (debian_mirrors), as source entries.
. "$(dirname "$0")/debian-mirrors.sh"
private_sources() {
  debian_mirrors "$1" | grep -v -- '-backports ' | sed 's/^deb /deb-src /'
}

# Fetches one pinned source package into the current folder, checks it and
# unpacks it with Debian's patches into ./src.
fetch() {
  local pin=$1 package version orig_only sum file
  package=$(echo "$pin" | awk 'NR == 1 { print $1 }')
  version=$(echo "$pin" | awk 'NR == 1 { print $2 }')
  orig_only=$(echo "$pin" | awk 'NR == 1 { print $3 }')
  # An orig-only pin goes on without the Debian tarball that apt could not
  # fetch; the checksums below decide about the files it did fetch.
  if ! apt-get "${apt[@]}" source --download-only -qq "$package=$version" >apt-source.out 2>&1 &&
     ! { [ "$orig_only" = orig-only ] && [ -f "${package}_${version#*:}.dsc" ]; }; then
    cat apt-source.out >&2
    if grep -q -E 'Failed to fetch|Temporary failure|Could not connect|Connection' apt-source.out; then
      printf 'apt-get source %s=%s failed on %s (no network?)\n' "$package" "$version" "$(date -u +%F)" >"$dir/unavailable"
      return 3
    fi
    echo "build-win-deps: the archive no longer has the pinned $package $version; pin a version it has (scripts/build-win-deps.sh, pins)" >&2
    return 1
  fi
  while read -r sum file; do
    [ -n "$file" ] && [ "$sum" != - ] || continue
    if [ ! -f "$file" ] || [ "$(sha256sum "$file" | cut -d' ' -f1)" != "$sum" ]; then
      echo "build-win-deps: $file of the pinned $package $version does not match its SHA-256 $sum" >&2
      return 1
    fi
  done < <(echo "$pin" | tail -n +2)
  if [ "$orig_only" = orig-only ]; then
    mkdir src
    tar -xf "${package}_${version%-*}.orig.tar."* -C src --strip-components=1
  else
    dpkg-source --no-check -x "${package}_${version#*:}.dsc" src >/dev/null
  fi
}

cmake_build() {
  cmake -S src -B build -G Ninja -Wno-dev \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
    -DCMAKE_C_COMPILER=$host-gcc-posix -DCMAKE_CXX_COMPILER=$host-g++-posix \
    -DCMAKE_RC_COMPILER=$host-windres \
    -DCMAKE_FIND_ROOT_PATH="/usr/$host;$prefix" \
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >configure.out 2>&1 || { cat configure.out >&2; return 1; }
  cmake --build build >build.out 2>&1 || { tail -n 40 build.out >&2; return 1; }
  cmake --install build >/dev/null
}

build_one() {
  case $1 in
    libsndfile)
      # WAV and the formats its own code reads; no external codecs (FLAC,
      # Vorbis, Opus, MPEG): the simulator decodes MP3 with minimp3.
      cmake_build -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF \
        -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULE=ON ;;
    libsamplerate)
      cmake_build -DLIBSAMPLERATE_EXAMPLES=OFF -DLIBSAMPLERATE_INSTALL=ON ;;
    libebur128)
      cmake_build -DENABLE_INTERNAL_QUEUE_H=ON ;;
    lame)
      # The library only: no front end, no decoder (the simulator encodes).
      (cd src && ./configure --host=$host CC=$host-gcc-posix --prefix="$prefix" \
        --disable-shared --enable-static --disable-frontend --disable-decoder \
        --disable-gtktest >../configure.out 2>&1) || { cat configure.out >&2; return 1; }
      make -C src -j2 >build.out 2>&1 || { tail -n 40 build.out >&2; return 1; }
      make -C src install >/dev/null 2>&1 ;;
  esac
}

build() {
  local release work prefix p package
  release=$(codename)
  [ -n "$release" ] || { echo "build-win-deps: /etc/os-release names no release" >&2; return 1; }
  command -v $host-gcc-posix >/dev/null || { echo "build-win-deps: $host-gcc-posix is missing (scripts/install-deps.sh all)" >&2; return 1; }
  work="$dir/work"
  prefix="$work/prefix"
  rm -rf "$work"
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$prefix"
  private_sources "$release" | sort -u >"$work/apt/sources.list"
  [ -s "$work/apt/sources.list" ] || { echo "build-win-deps: /etc/apt lists no Debian mirror for $release" >&2; return 1; }
  apt=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
       -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache")
  echo "build-win-deps: fetching the source lists ($release)"
  if ! apt-get "${apt[@]}" update -qq >"$work/apt-update.out" 2>&1 ||
     grep -q '^[EW]: Failed to fetch' "$work/apt-update.out"; then
    cat "$work/apt-update.out" >&2
    printf 'apt-get update failed on %s (no network?)\n' "$(date -u +%F)" >"$dir/unavailable"
    rm -rf "$work"
    return 3
  fi
  # apt fetches as its own unprivileged user.
  chmod 777 "$work"
  for p in "${pins[@]}"; do
    package=$(echo "$p" | awk 'NR == 1 { print $1 }')
    echo "build-win-deps: $(echo "$p" | head -n 1)"
    mkdir -p "$work/$package"
    chmod 777 "$work/$package"
    (cd "$work/$package" && fetch "$p" && prefix=$prefix build_one "$package") || {
      local rc=$?
      echo "build-win-deps: $package failed (work files in $work/$package)" >&2
      return $rc
    }
  done
  # Into place; the stamp goes last, so that a run cut short builds afresh.
  rm -rf "$dir/stamp" "$dir/include" "$dir/lib"
  mv "$prefix/include" "$prefix/lib" "$dir"/
  # The pkg-config files name the prefix they were built for.
  sed -i "s|$prefix|$dir|g" "$dir"/lib/pkgconfig/*.pc
  # libtool's archives name the work folder, and nothing here reads them.
  rm -f "$dir"/lib/*.la
  stamp_text >"$dir/stamp"
  rm -rf "$work" "$dir/unavailable"
  echo "build-win-deps: ready in $dir ($(du -sh "$dir" | cut -f1))"
}

case "${1:-}" in
  --where) echo "$dir" ;;
  --check) check ;;
  "")
    if check >/dev/null; then
      echo "build-win-deps: reusing $dir"
      exit 0
    fi
    mkdir -p "$dir"
    # One build at a time, also across checkouts that share the folder.
    exec 9>"$dir/lock"
    flock 9
    check >/dev/null && { echo "build-win-deps: reusing $dir"; exit 0; }
    build
    ;;
  *) echo "usage: $0 [--check|--where]" >&2; exit 2 ;;
esac
