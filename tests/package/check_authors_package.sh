#!/usr/bin/env bash
# Checks the authors' download that scripts/package.sh made: the program, the
# guide and the demo mission (its INI, scenario and every sound), in that
# order and nothing else; each identical to what it was made from, the guide
# being its Markdown source with CR LF line ends for Notepad; the program a
# 64-bit Windows program that imports only Windows' own libraries (it runs
# from the zip, with no DLL beside it).
# Usage: check_authors_package.sh ZIP EXE GUIDE DEMO_DIR
#   GUIDE: the guide's source, docs/authors-guide.md
# Exits 77 (skipped) when the zip has not been made.
set -u
zip=$1
exe=$2
guide=$3
demo_dir=$4
if [ ! -f "$zip" ]; then
  echo "skipped: $zip has not been made (run scripts/package.sh with the simulator's libraries built)"
  exit 77
fi
zip=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
status=0

demo_files=$(cd "$demo_dir" && { echo KAVRI_SoundTether.ini; echo scenario.txt; find userfiles -type f; } |
             LC_ALL=C sort | sed 's|^|demo/|')
. "$(dirname "$0")/zip_checks.sh"
unpack_zip "$zip" "$(printf 'soundtether-sim.exe\nSoundTether_Authors_Guide.txt\n%s' "$demo_files")"
same soundtether-sim.exe "$exe"
sed 's/\r*$/\r/' "$guide" >"$work/guide-with-crlf"
if cmp -s "$work/SoundTether_Authors_Guide.txt" "$work/guide-with-crlf"; then
  echo "same as $guide with CR LF line ends: SoundTether_Authors_Guide.txt"
else
  echo "SoundTether_Authors_Guide.txt in the zip differs from $guide with CR LF line ends (run scripts/package.sh again?)"
  status=1
fi
while read -r f; do
  [ -n "$f" ] && same "$f" "$demo_dir/${f#demo/}"
done <<<"$demo_files"
crlf_lines SoundTether_Authors_Guide.txt

headers=$(x86_64-w64-mingw32-objdump -p "$work/soundtether-sim.exe") || { echo "objdump failed on the program"; exit 1; }
magic=$(printf '%s\n' "$headers" | awk '/^Magic/ {print $2}')
[ "$magic" = 020b ] || { echo "the program is no 64-bit image (Magic $magic)"; status=1; }
allowed=' kernel32.dll msvcrt.dll user32.dll advapi32.dll shell32.dll '
while read -r name; do
  case "$allowed" in
    *" ${name,,} "*) echo "import ok: $name" ;;
    *) echo "the program imports $name, which Windows does not ship"; status=1 ;;
  esac
done < <(printf '%s\n' "$headers" | awk '/DLL Name:/ {print $3}')
exit $status
