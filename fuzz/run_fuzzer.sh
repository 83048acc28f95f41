#!/usr/bin/env bash
# Runs one fuzz target for SECONDS over its corpus: what earlier runs kept in
# WORK/corpus/<target>/ (new finds are added there) and the seeds. A failing
# input is written to WORK/crashes/<target>-... and the run fails.
# Usage: run_fuzzer.sh BINARY SECONDS WORK SEEDS DICTIONARY
set -euo pipefail
binary=$1 seconds=$2 work=$3 seeds=$4 dict=$5
name=$(basename "$binary")
mkdir -p "$work/corpus/$name" "$work/crashes" "$seeds"
cd "$work"
exec "$binary" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
  -dict="$dict" -artifact_prefix="$work/crashes/$name-" "$work/corpus/$name" "$seeds"
