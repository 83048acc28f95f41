#!/usr/bin/env bash
# Replays every input kept in a target's regressions folder once: inputs that
# once broke an invariant or crashed, kept so the fix stays fixed.
# Usage: replay_regressions.sh BINARY FOLDER
set -euo pipefail
binary=$1 folder=$2
shopt -s nullglob
inputs=("$folder"/*)
if [ ${#inputs[@]} -eq 0 ]; then
  echo "no regression inputs in $folder"
  exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$binary" "${inputs[@]}"
