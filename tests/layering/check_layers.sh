#!/usr/bin/env bash
# Checks that every folder uses only the folders below it: each `#include "…"`
# of a source file in a layered folder must name a file of a lower layer, of
# its own folder, or of a folder that contains its own (platform/sim/ may use
# platform/). The order is read from the layout table of the engineering
# document, docs/engineering.md, where it is written once: rows
# "| LAYER | `folder/` | job |". A folder of the table that does not exist
# (yet) is skipped.
#
# Inside a folder the modules (a .h and its .cpp are one module) must not
# include each other in a circle either, which judging folders cannot see.
#
# Usage: check_layers.sh [ROOT]   (ROOT: the project's folder, by default the
# one this script lies in). Prints every upward or sideways include and every
# include cycle, and exits 1 when there is one; exits 2 when
# docs/engineering.md holds no layer table.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

table=docs/engineering.md
no_table() {
  echo "$table has no layout table with layers (rows | LAYER | \`folder/\` | job |)"
  exit 2
}
[ -f "$table" ] || no_table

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
  }' "$table" | awk -F'\t' '{ print length($1) "\t" $0 }' | sort -t$'\t' -k1,1nr | cut -f2-)
[ -n "$layers" ] || no_table

# The declared folder (and its layer) that holds path; nothing when none does.
folder_of() {
  local path=$1 folder layer
  while IFS=$'\t' read -r folder layer; do
    case "$path" in "$folder"*) printf '%s\t%s\n' "$folder" "$layer"; return ;; esac
  done <<<"$layers"
}

status=0
edges=""  # FROM_MODULE<TAB>TO_MODULE<TAB>FILE:LINE includes TARGET, within one folder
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
      if [ "$to_folder" = "$folder" ]; then
        [ "${file%.*}" = "${target%.*}" ] || edges+="${file%.*}"$'\t'"${target%.*}"$'\t'"$file:$line includes $target"$'\n'
        continue
      fi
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

# A depth-first walk over the modules, in name order: every edge back to a
# module still on the walk's path closes a cycle, printed as the chain of
# includes around it. The graph is acyclic exactly when none is printed.
cycles=$(printf '%s' "$edges" | LC_ALL=C sort -t$'\t' -k1,1 -k2,2 -s | awk -F'\t' '
  !(($1 SUBSEP $2) in how) {  # the first line that makes an edge stands for it
    how[$1, $2] = $3
    next_of[$1, ++count[$1]] = $2
    module[$1]; module[$2]
  }
  function walk(m,    i, n, k, chain) {
    state[m] = "open"; path[++depth] = m
    for (i = 1; i <= count[m]; i++) {
      n = next_of[m, i]
      if (state[n] == "open") {
        for (k = depth; path[k] != n; k--) {}
        chain = how[path[k], (k < depth ? path[k + 1] : n)]
        for (k++; k <= depth; k++) chain = chain ", " how[path[k], (k < depth ? path[k + 1] : n)]
        print "include cycle: " chain
      } else if (state[n] == "") {
        walk(n)
      }
    }
    depth--; state[m] = "done"
  }
  END {
    for (m in module) names[++total] = m
    for (i = 2; i <= total; i++)  # insertion sort: awk has none built in
      for (k = i; k > 1 && names[k - 1] > names[k]; k--) { t = names[k]; names[k] = names[k - 1]; names[k - 1] = t }
    for (i = 1; i <= total; i++) if (state[names[i]] == "") walk(names[i])
  }')
if [ -n "$cycles" ]; then
  echo "$cycles"
  status=1
fi

[ $status -eq 0 ] && echo "layers hold: every include points down, and no folder's modules include each other in a circle"
exit $status
