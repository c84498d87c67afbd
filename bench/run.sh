#!/bin/sh
# Runs every benchmark program (*_bench) in the folder given as the first
# argument, one after the other, and fails when one of them fails.
set -e
dir=${1:?usage: run.sh FOLDER-WITH-BENCHMARKS}
found=0
for program in "$dir"/*_bench; do
  [ -x "$program" ] || continue
  found=1
  echo "== $(basename "$program")"
  "$program" --benchmark_counters_tabular=true
done
if [ "$found" = 0 ]; then
  echo "run.sh: no benchmarks in $dir" >&2
  exit 1
fi
