#!/usr/bin/env bash
# Builds the players' download, dist/SoundTether-VERSION.zip (VERSION: the
# project version in CMakeLists.txt). It holds, at its top so that unpacking
# it into the game folder installs the plugin:
#   KAVRI_SoundTether.asi         the 32-bit DLL (preset mingw-i686)
#   KAVRI_SoundTether.ini         package/: every setting at its default
#   KAVRI_SoundTether_README.txt  package/: install, keys, log, uninstall
# And the authors' download, dist/SoundTether-Authors-VERSION.zip:
#   soundtether-sim.exe            the simulator (preset win-sim-x86_64)
#   SoundTether_Authors_Guide.txt  docs/authors-guide.md with CR LF line
#                                  ends, for Notepad
#   demo/                          examples/demo: its INI, its scenario and
#                                  its sound folder
# The same sources give the same zips: fixed order, modes and file times
# (the time of the last commit, or SOURCE_DATE_EPOCH when set). Needs the
# MinGW toolchain and zip (scripts/install-deps.sh all), and for the
# authors' zip the simulator's libraries (scripts/build-win-deps.sh; without
# them only the players' zip is made, and the script says so).
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -nE 's/^project\(SoundTether VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package.sh: no project version in CMakeLists.txt" >&2; exit 1; }

cmake --preset mingw-i686 >/dev/null
cmake --build --preset mingw-i686

epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 946684800)}
stamp="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S') UTC"

# Zips the files (paths under the stage folder, in this order) into $1.
make_zip() {
  local zip=$1 stage=$2
  shift 2
  rm -f "$zip"
  # A zip keeps local times: with TZ=UTC every machine writes the same ones.
  # -X leaves out the extra fields (access and change times, owner ids) that
  # would differ from run to run.
  (cd "$stage" && TZ=UTC touch -d "$stamp" "$@" && TZ=UTC zip -q -X -D -9 "$zip" "$@")
}

files=(KAVRI_SoundTether.asi KAVRI_SoundTether.ini KAVRI_SoundTether_README.txt)
stage=build/package
rm -rf "$stage"
mkdir -p "$stage" dist
cp build/mingw-i686/dll/KAVRI_SoundTether.asi package/KAVRI_SoundTether.ini \
   package/KAVRI_SoundTether_README.txt "$stage"/
chmod 0644 "${files[@]/#/$stage/}"
make_zip "$PWD/dist/SoundTether-$version.zip" "$stage" "${files[@]}"
echo "package: dist/SoundTether-$version.zip"

if ! why=$(scripts/build-win-deps.sh --check); then
  rm -f "dist/SoundTether-Authors-$version.zip"
  echo "package: no authors' zip: $why"
  exit 0
fi
cmake --preset win-sim-x86_64 >/dev/null
cmake --build --preset win-sim-x86_64 --target soundtether-sim
stage=build/package-authors
rm -rf "$stage"
mkdir -p "$stage/demo"
cp build/win-sim-x86_64/tools/sim/soundtether-sim.exe "$stage"/
# The guide's Markdown reads as plain text; only its line ends change.
sed 's/\r*$/\r/' docs/authors-guide.md >"$stage/SoundTether_Authors_Guide.txt"
cp -r examples/demo/KAVRI_SoundTether.ini examples/demo/scenario.txt examples/demo/userfiles "$stage/demo"/
rm -f "$stage/demo/userfiles/KAVRI_SoundTether.log"
# The program and the guide, then the demo's files in the C locale's order.
mapfile -t files < <(cd "$stage" && { echo soundtether-sim.exe; echo SoundTether_Authors_Guide.txt;
                                      find demo -type f | LC_ALL=C sort; })
(cd "$stage" && find . -type d -exec chmod 0755 {} + && find . -type f -exec chmod 0644 {} + && chmod 0755 soundtether-sim.exe)
make_zip "$PWD/dist/SoundTether-Authors-$version.zip" "$stage" "${files[@]}"
echo "package: dist/SoundTether-Authors-$version.zip"
