#!/usr/bin/env bash
# Checks a built KAVRI_SoundTether.asi: a PE DLL of the expected machine whose
# only imports are Windows' own system libraries, and which exports nothing.
# Usage: check_imports.sh DLL pe32|pe32+
# Exits 77 (skipped) when the DLL has not been built.
set -u
dll=$1
want=$2
if [ ! -f "$dll" ]; then
  echo "skipped: $dll has not been built (run the Windows preset first)"
  exit 77
fi
case "$want" in
  pe32) objdump=i686-w64-mingw32-objdump ;;
  *) objdump=x86_64-w64-mingw32-objdump ;;
esac
headers=$("$objdump" -p "$dll") || { echo "objdump failed on $dll"; exit 1; }

magic=$(printf '%s\n' "$headers" | awk '/^Magic/ {print $2}')
case "$want:$magic" in
  pe32:010b|pe32+:020b) ;;
  *) echo "expected a $want image, found Magic $magic"; exit 1 ;;
esac

status=0
# Windows matches DLL names without regard to case (the i686 import library
# names winmm "WINMM.DLL").
allowed=' kernel32.dll user32.dll winmm.dll msvcrt.dll '
while read -r name; do
  case "$allowed" in
    *" ${name,,} "*) echo "import ok: $name" ;;
    *) echo "unexpected import: $name"; status=1 ;;
  esac
done < <(printf '%s\n' "$headers" | awk '/DLL Name:/ {print $3}')

exports=$(printf '%s\n' "$headers" | awk '/Export Address Table/ && NF == 4 {print $4; exit}')
if [ -n "$exports" ] && [ "$((16#$exports))" -ne 0 ]; then
  echo "the DLL exports $((16#$exports)) symbols; it must export nothing"
  status=1
fi
exit $status
