#!/usr/bin/env bash
# Builds the players' download, dist/SoundTether-VERSION.zip (VERSION: the
# project version in CMakeLists.txt). It holds, at its top so that unpacking
# it into the game folder installs the plugin:
#   KAVRI_SoundTether.asi         the 32-bit DLL (preset mingw-i686)
#   KAVRI_SoundTether.ini         package/: every setting at its default
#   KAVRI_SoundTether_README.txt  package/: install, keys, log, uninstall
# The same sources give the same zip: fixed order, modes and file times (the
# time of the last commit, or SOURCE_DATE_EPOCH when set). Needs the MinGW
# toolchain and zip (scripts/install-deps.sh all).
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -nE 's/^project\(SoundTether VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package.sh: no project version in CMakeLists.txt" >&2; exit 1; }

cmake --preset mingw-i686 >/dev/null
cmake --build --preset mingw-i686

files=(KAVRI_SoundTether.asi KAVRI_SoundTether.ini KAVRI_SoundTether_README.txt)
stage=build/package
rm -rf "$stage"
mkdir -p "$stage" dist
cp build/mingw-i686/dll/KAVRI_SoundTether.asi package/KAVRI_SoundTether.ini \
   package/KAVRI_SoundTether_README.txt "$stage"/
chmod 0644 "${files[@]/#/$stage/}"

epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 946684800)}
stamp="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S') UTC"

zip=$PWD/dist/SoundTether-$version.zip
rm -f "$zip"
# A zip keeps local times: with TZ=UTC every machine writes the same ones.
# -X leaves out the extra fields (access and change times, owner ids) that
# would differ from run to run.
TZ=UTC touch -d "$stamp" "${files[@]/#/$stage/}"
(cd "$stage" && TZ=UTC zip -q -X -D -9 "$zip" "${files[@]}")
echo "package: dist/SoundTether-$version.zip"
