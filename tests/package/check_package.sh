#!/usr/bin/env bash
# Checks the players' download that scripts/package.sh made: exactly the
# three files in their order, the DLL identical to the build's, the INI and
# the readme identical to package/ and with CR LF line ends for Notepad.
# Usage: check_package.sh ZIP DLL PACKAGE_DIR
# Exits 77 (skipped) when the zip has not been made.
set -u
zip=$1
dll=$2
package_dir=$3
if [ ! -f "$zip" ]; then
  echo "skipped: $zip has not been made (run scripts/package.sh)"
  exit 77
fi
zip=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
status=0

want=$'KAVRI_SoundTether.asi\nKAVRI_SoundTether.ini\nKAVRI_SoundTether_README.txt'
got=$(cmake -E tar tf "$zip") || { echo "cannot list $zip"; exit 1; }
if [ "$got" = "$want" ]; then
  echo "entries ok: $(printf '%s' "$got" | tr '\n' ' ')"
else
  printf 'expected the entries\n%s\nfound\n%s\n' "$want" "$got"
  status=1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip") || { echo "cannot unpack $zip"; exit 1; }

same() {
  if cmp -s "$work/$1" "$2"; then
    echo "same as $2: $1"
  else
    echo "$1 in the zip differs from $2 (run scripts/package.sh again?)"
    status=1
  fi
}
same KAVRI_SoundTether.asi "$dll"
same KAVRI_SoundTether.ini "$package_dir/KAVRI_SoundTether.ini"
same KAVRI_SoundTether_README.txt "$package_dir/KAVRI_SoundTether_README.txt"

for text in KAVRI_SoundTether.ini KAVRI_SoundTether_README.txt; do
  f=$work/$text
  [ -f "$f" ] || continue
  lines=$(tr -cd '\n' <"$f" | wc -c)
  crlf=$(grep -c $'\r$' "$f")
  if [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] && [ "$(tail -c 1 "$f" | od -An -tx1 | tr -d ' ')" = 0a ]; then
    echo "line ends ok: $text ($lines lines, all CR LF)"
  else
    echo "$text: $crlf of $lines lines end in CR LF, and the last line must end too"
    status=1
  fi
done
exit $status
