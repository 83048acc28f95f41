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

. "$(dirname "$0")/zip_checks.sh"
unpack_zip "$zip" $'KAVRI_SoundTether.asi\nKAVRI_SoundTether.ini\nKAVRI_SoundTether_README.txt'
same KAVRI_SoundTether.asi "$dll"
same KAVRI_SoundTether.ini "$package_dir/KAVRI_SoundTether.ini"
same KAVRI_SoundTether_README.txt "$package_dir/KAVRI_SoundTether_README.txt"
crlf_lines KAVRI_SoundTether.ini
crlf_lines KAVRI_SoundTether_README.txt
exit $status
