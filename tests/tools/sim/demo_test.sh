#!/usr/bin/env bash
# The bundled demo replays to exactly its recorded trace, in a scratch copy so
# the demo folder gets no log. Usage: demo_test.sh SOUNDTETHER_SIM DEMO_DIR SCRATCH_DIR
set -eu
sim=$1 demo=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch"
cp -r "$demo"/. "$scratch"/
rm -f "$scratch/KAVRI_SoundTether.log"
"$sim" run --trace "$scratch/scenario.txt" > "$scratch/actual.trace"
diff -u "$demo/expected.trace" "$scratch/actual.trace"
