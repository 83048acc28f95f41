#!/usr/bin/env bash
# Checks that every folder uses only the folders below it: each `#include "…"`
# of a source file in a layered folder must name a file of a lower layer, of
# its own folder, or of a folder that contains its own (platform/sim/ may use
# platform/). The order is read from the layout table of the README, where it
# is written once: rows "| LAYER | `folder/` | job |".
#
# Usage: check_layers.sh [ROOT]   (ROOT: the project's folder, by default the
# one this script lies in). Prints every upward or sideways include and exits
# 1 when there is one; exits 2 when the README holds no layer table.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

# folder<TAB>layer, one per declared folder, longest first so that the first
# prefix that matches a path is its own folder.
layers=$(awk -F'|' '
  /^\| *[0-9]+ *\|/ {
    layer = $2; gsub(/ /, "", layer)
    cell = $3
    while (match(cell, /`[^`]+\/`/)) {
      print substr(cell, RSTART + 1, RLENGTH - 2) "\t" layer
      cell = substr(cell, RSTART + RLENGTH)
    }
  }' README.md | awk -F'\t' '{ print length($1) "\t" $0 }' | sort -t$'\t' -k1,1nr | cut -f2-)
[ -n "$layers" ] || { echo "README.md has no layout table with layers"; exit 2; }

# The declared folder (and its layer) that holds path; nothing when none does.
folder_of() {
  local path=$1 folder layer
  while IFS=$'\t' read -r folder layer; do
    case "$path" in "$folder"*) printf '%s\t%s\n' "$folder" "$layer"; return ;; esac
  done <<<"$layers"
}

status=0
while IFS=$'\t' read -r folder _; do
  [ -d "$folder" ] || continue
  while IFS= read -r file; do
    own=$(folder_of "$file")
    [ "${own%%$'\t'*}" = "$folder" ] || continue  # a deeper declared folder checks it
    own_layer=${own##*$'\t'}
    while IFS=: read -r line target; do
      hit=$(folder_of "$target")
      [ -n "$hit" ] || continue  # not one of ours (a dependency's header)
      to_folder=${hit%%$'\t'*} to_layer=${hit##*$'\t'}
      [ "$to_folder" = "$folder" ] && continue
      if [ "$to_layer" -lt "$own_layer" ]; then continue; fi
      if [ "$to_layer" -eq "$own_layer" ] && case "$folder" in "$to_folder"*) true ;; *) false ;; esac; then
        continue
      fi
      echo "$file:$line: includes $target ($to_folder, layer $to_layer) from $folder (layer $own_layer)"
      status=1
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1:\2/')
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name '*.hpp' \) | sort)
done <<<"$layers"

[ $status -eq 0 ] && echo "layers hold: every include points down"
exit $status
