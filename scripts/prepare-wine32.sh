#!/usr/bin/env bash
# Prepares the i386 Wine that runs the shipped 32-bit KAVRI_SoundTether.asi
# in the wine32 test tier (tests/wine/). This machine's kernel runs no 32-bit
# programs, so the i386 Wine runs under qemu's user-mode emulation: Debian's
# i386 Wine packages, of the same version as the installed wine64 (whose
# native wineserver64 serves them), unpacked into a sysroot, and a static
# qemu-i386 from the backports suite (the release's own qemu crashes in
# processes that use waveOut). Nothing is installed system-wide and /etc/apt
# is left as it is: apt runs with a private configuration that reuses the
# machine's own Debian mirror entries and adds the backports suite there only.
#
# Usage:
#   prepare-wine32.sh           prepare, or reuse what an earlier run prepared
#   prepare-wine32.sh --check   exit 0 when prepared for today's inputs, else
#                               print why not and exit 1 (no network used)
#   prepare-wine32.sh --where   print the folder
#
# The folder is $SOUNDTETHER_WINE32_DIR, by default
# ${XDG_CACHE_HOME:-$HOME/.cache}/soundtether/wine32; it survives
# `rm -rf build`. It holds:
#   sr/         the i386 sysroot (Wine, its libraries, GStreamer, ALSA)
#   qemu-i386   the emulator
#   gst-registry.i386.bin
#               GStreamer's plugin registry for the sysroot, made once here:
#               scanning the plugins under emulation takes seconds, which a
#               test's first MP3 would otherwise wait for
#   stamp       the inputs it was prepared from; a run whose inputs match
#               reuses the folder, any change prepares it afresh
#   versions    the packages it was made of
#   unavailable why the last preparation could not fetch the packages
#
# Needs, installed (scripts/install-deps.sh lists them): wine64 and
# libz-mingw-w64. Exit status: 0 ready, 1 failed, 3 the packages could not
# be fetched (no network, say); then `unavailable` says why and the wine32
# tier skips with that reason.
set -euo pipefail

dir=${SOUNDTETHER_WINE32_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/soundtether/wine32}

# Debian i386 packages that Wine 8, its ALSA driver and its GStreamer-backed
# MP3 decoding need at run time (what `apt-get install wine32` would pull in
# for this use, without X, fonts or the desktop).
i386_packages=(
  libc6 libgcc-s1 libasound2 libunwind8 zlib1g
  libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-tools
  libglib2.0-0 liborc-0.4-0 libmpg123-0 libdw1 libelf1 libffi8 libpcre2-8-0
  libmount1 libselinux1 libblkid1 liblzma5 libbz2-1.0 libzstd1 libcap2
)
# Held at the installed wine64's version: wineserver64 and the i386 Wine
# speak one protocol only when they are the same release.
wine_packages=(libwine wine32 wine32-preloader)

# Bump when the steps below change what ends up in the folder.
recipe=2

codename() {
  (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# The inputs; the folder is reused while they are unchanged.
stamp_text() {
  local wine
  wine=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null || true)
  echo "recipe $recipe"
  echo "release $(codename) on $(dpkg --print-architecture)"
  echo "wine $wine"
  echo "i386 ${wine_packages[*]} ${i386_packages[*]}"
  echo "qemu-user from $(codename)-backports"
}

check() {
  local why=""
  if [ "$(dpkg --print-architecture)" != amd64 ]; then
    why="the i386 Wine is prepared on amd64 machines only"
  elif ! dpkg-query -W -f='${Status}' wine64 2>/dev/null | grep -q 'install ok installed'; then
    why="wine64 is not installed (scripts/install-deps.sh all installs it)"
  elif [ ! -f "$dir/stamp" ]; then
    if [ -s "$dir/unavailable" ]; then
      why="the last preparation could not fetch its packages: $(cat "$dir/unavailable")"
    else
      why="$dir has not been prepared (scripts/install-deps.sh all prepares it)"
    fi
  elif [ "$(cat "$dir/stamp")" != "$(stamp_text)" ]; then
    why="$dir was prepared for other inputs (another wine64 version, say); scripts/install-deps.sh all prepares it again"
  elif [ ! -x "$dir/qemu-i386" ] || [ ! -x "$dir/sr/usr/lib/wine/wine" ] || [ ! -s "$dir/gst-registry.i386.bin" ]; then
    why="$dir is incomplete; remove it and run scripts/install-deps.sh all"
  fi
  if [ -n "$why" ]; then
    [ -s "$dir/unavailable" ] && [ -f "$dir/stamp" ] && why="$why; the last attempt could not fetch its packages: $(cat "$dir/unavailable")"
    echo "$why"
    return 1
  fi
  return 0
}

# The machine's own mirror entries, and the backports suite (debian_mirrors).
. "$(dirname "$0")/debian-mirrors.sh"

prepare() {
  local release work wine
  release=$(codename)
  [ -n "$release" ] || { echo "prepare-wine32: /etc/os-release names no release" >&2; return 1; }
  if [ "$(dpkg --print-architecture)" != amd64 ]; then
    echo "prepare-wine32: needs an amd64 machine" >&2
    return 1
  fi
  wine=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null || true)
  [ -n "$wine" ] || { echo "prepare-wine32: wine64 is not installed" >&2; return 1; }
  local zlib=/usr/i686-w64-mingw32/lib/zlib1.dll
  [ -f "$zlib" ] || { echo "prepare-wine32: $zlib is missing (package libz-mingw-w64)" >&2; return 1; }

  work="$dir/work"
  rm -rf "$work"
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/debs" "$work/sr" "$work/qemu"
  debian_mirrors "$release" | sort -u >"$work/apt/sources.list"
  grep -q " $release-backports " "$work/apt/sources.list" || {
    echo "prepare-wine32: /etc/apt lists no Debian mirror for $release" >&2
    return 1
  }
  local apt=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache"
             -o APT::Architectures::=amd64 -o APT::Architectures::=i386)

  echo "prepare-wine32: fetching the package lists ($release, $release-backports; amd64, i386)"
  if ! apt-get "${apt[@]}" update -qq >"$work/apt-update.out" 2>&1 ||
     grep -q '^[EW]: Failed to fetch' "$work/apt-update.out"; then
    cat "$work/apt-update.out" >&2
    printf 'apt-get update failed on %s (no network?): %s\n' "$(date -u +%F)" \
      "$(grep -m 1 -E '^(E|W): ' "$work/apt-update.out" || echo 'no message')" >"$dir/unavailable"
    rm -rf "$work"
    return 3
  fi

  local wanted=() p
  for p in "${wine_packages[@]}"; do wanted+=("$p:i386=$wine"); done
  for p in "${i386_packages[@]}"; do wanted+=("$p:i386"); done
  wanted+=("qemu-user/$release-backports")
  echo "prepare-wine32: downloading ${#wanted[@]} packages"
  # apt fetches as its own unprivileged user.
  chmod 777 "$work/debs"
  if ! (cd "$work/debs" && apt-get "${apt[@]}" download -qq "${wanted[@]}") >"$work/apt-download.out" 2>&1; then
    cat "$work/apt-download.out" >&2
    if grep -q -E 'Failed to fetch|Temporary failure|Could not connect|Connection' "$work/apt-download.out"; then
      printf 'apt-get download failed on %s (no network?): %s\n' "$(date -u +%F)" \
        "$(grep -m 1 -E '^(E|W): ' "$work/apt-download.out" || echo 'no message')" >"$dir/unavailable"
      rm -rf "$work"
      return 3
    fi
    echo "prepare-wine32: the packages could not be downloaded" >&2
    return 1
  fi

  echo "prepare-wine32: unpacking $(du -sh "$work/debs" | cut -f1) of packages"
  local d
  for d in "$work"/debs/*_i386.deb; do dpkg-deb -x "$d" "$work/sr"; done
  dpkg-deb -x "$work"/debs/qemu-user_*_amd64.deb "$work/qemu"
  # Only the one emulator is needed of the several hundred MB.
  mv "$work/qemu/usr/bin/qemu-i386" "$work/qemu-i386"
  rm -rf "$work/qemu"
  "$work/qemu-i386" --version | head -n 1 >"$work/qemu-version"
  # What libwine's maintainer script would do on installation: Wine's builtin
  # zlib1.dll is MinGW's, marked as builtin; without it user32 fails to load.
  { head -c 64 "$zlib"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$zlib"; } \
    >"$work/sr/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
  # The sysroot's own loader cache: without it the emulated loader takes the
  # host's libraries and waveOut finds no ALSA driver.
  echo 'include /etc/ld.so.conf.d/*.conf' >"$work/sr/etc/ld.so.conf"
  ldconfig -r "$work/sr"
  rm -rf "$work/sr/usr/share/doc" "$work/sr/usr/share/man" "$work/sr/usr/share/locale" "$work/sr/usr/share/lintian"
  [ -x "$work/sr/usr/lib/wine/wine" ] || { echo "prepare-wine32: the sysroot has no usr/lib/wine/wine" >&2; return 1; }
  (cd "$work/debs" && ls -1 ./*.deb | sed 's|^\./||') >"$work/versions"

  # Into place; the stamp goes last, so that a run cut short leaves a folder
  # that is prepared afresh.
  rm -rf "$dir/stamp" "$dir/sr" "$dir/qemu-i386" "$dir/gst-registry.i386.bin" "$dir/versions"
  mv "$work/sr" "$dir/sr"
  mv "$work/qemu-i386" "$dir/qemu-i386"
  # GStreamer's registry holds the plugins' paths as the tests see them, so
  # it is made with the sysroot where it stays; in-process, since no i386
  # plugin scanner can start outside the tests' namespace.
  env GST_REGISTRY_1_0="$dir/gst-registry.i386.bin" GST_REGISTRY_FORK=no \
    GST_PLUGIN_SYSTEM_PATH_1_0="$dir/sr/usr/lib/i386-linux-gnu/gstreamer-1.0" \
    "$dir/qemu-i386" -L "$dir/sr" "$dir/sr/usr/bin/gst-inspect-1.0" mpg123audiodec >/dev/null 2>"$work/gst-inspect.err" || {
    cat "$work/gst-inspect.err" >&2
    echo "prepare-wine32: GStreamer's mpg123 plugin cannot be loaded" >&2
    return 1
  }
  chmod 644 "$dir/gst-registry.i386.bin"
  { cat "$work/versions"; echo "emulator: $(cat "$work/qemu-version")"; } >"$dir/versions"
  stamp_text >"$dir/stamp"
  rm -rf "$work" "$dir/unavailable"
  echo "prepare-wine32: ready in $dir ($(du -sh "$dir" | cut -f1); $(cat "$dir/versions" | tail -n 1))"
}

case "${1:-}" in
  --where) echo "$dir" ;;
  --check) check ;;
  "")
    if check >/dev/null; then
      echo "prepare-wine32: reusing $dir"
      exit 0
    fi
    mkdir -p "$dir"
    # One preparation at a time, also across checkouts that share the folder.
    exec 9>"$dir/lock"
    flock 9
    check >/dev/null && { echo "prepare-wine32: reusing $dir"; exit 0; }
    prepare
    ;;
  *) echo "usage: $0 [--check|--where]" >&2; exit 2 ;;
esac
