#!/usr/bin/env bash
# Checks that a built KAVRI_SoundTether.asi carries its version block: a
# resource section, the numeric file and product versions, and the texts that
# the file's properties show (name, description, versions, original name).
# Usage: check_version_resource.sh DLL OBJDUMP VERSION   (VERSION: x.y.z)
# Exits 77 (skipped) when the DLL has not been built.
set -u
dll=$1
objdump=$2
version=$3
if [ ! -f "$dll" ]; then
  echo "skipped: $dll has not been built (run the Windows preset first)"
  exit 77
fi
status=0

if "$objdump" -h "$dll" | awk '{print $2}' | grep -qx '\.rsrc'; then
  echo "section ok: .rsrc"
else
  echo "no .rsrc section in $dll"
  status=1
fi

# The fixed part: signature FEEF04BD, structure version 1.0, then the file
# and the product version as two 32-bit words each (major<<16|minor,
# patch<<16|0), all little-endian.
le32() { local h; h=$(printf '%08x' "$1"); printf '%s' "${h:6:2}${h:4:2}${h:2:2}${h:0:2}"; }
IFS=. read -r major minor patch <<<"$version"
words=$(le32 $((major << 16 | minor)))$(le32 $((patch << 16)))
fixed="bd04effe00000100${words}${words}"
if od -An -tx1 -v "$dll" | tr -d ' \n' | grep -q "$fixed"; then
  echo "fixed version ok: $version.0"
else
  echo "no fixed version block for $version.0 (looked for $fixed)"
  status=1
fi

# The texts are UTF-16 at even offsets, each key followed by its value after
# NUL padding: decoded, a key ends a line (the block's length words come
# before it) and its value is the next non-empty line.
text=$(iconv -f UTF-16LE -t UTF-8 -c <"$dll" 2>/dev/null | tr '\0' '\n' | grep -av '^$')
value_of() {
  printf '%s\n' "$text" | awk -v key="$1" 'found {print; exit} length($0) >= length(key) && substr($0, length($0) - length(key) + 1) == key {found = 1}'
}
while IFS='|' read -r key want; do
  got=$(value_of "$key")
  if [ "$got" = "$want" ]; then
    echo "text ok: $key = $got"
  else
    echo "text $key: expected '$want', found '$got'"
    status=1
  fi
done <<EOT
ProductName|SoundTether
FileDescription|SoundTether — mission audio for DYOM missions in GTA San Andreas
FileVersion|$version
ProductVersion|$version
OriginalFilename|KAVRI_SoundTether.asi
EOT
exit $status
