#!/bin/sh
# Runs every fuzz program (*_fuzz) in the folder given as the first argument
# for the number of seconds given as the second (default 60) each, with as
# many workers as the third says (default: one per processor), keeping a
# corpus per program in corpus/NAME beside that folder, and fails when one of
# them reports a fault (its input is kept in artifacts/ there).
# A file fuzz/NAME.flags next to this script adds libFuzzer options for NAME.
# A program BASE_seeds beside BASE_fuzz writes the seed corpus of BASE_fuzz
# into seeds/BASE_fuzz there (given the program folder as well); the fuzzer
# reads the seeds and the kept corpus, and adds new inputs to the corpus only.
# The workers of a program share its corpus and pick up each other's finds as
# they go; each writes its log to logs/NAME/fuzz-N.log there. At the end of
# each program one line sums them up: the inputs run, the rate, the coverage
# (code edges and features of the best worker) and the corpus. A worker that
# quits with "no interesting inputs" is no fault.
set -e
dir=${1:?usage: run.sh FOLDER-WITH-FUZZ-PROGRAMS [SECONDS] [WORKERS]}
seconds=${2:-60}
workers=${3:-$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)}
[ "$workers" -ge 1 ] 2>/dev/null || workers=1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "$dir" && pwd)
work=$(cd "$dir/.." && pwd)
found=0
failed=""
for program in "$dir"/*_fuzz; do
  [ -x "$program" ] || continue
  found=1
  name=$(basename "$program")
  corpus="$work/corpus/$name"
  artifacts="$work/artifacts"
  logs="$work/logs/$name"
  mkdir -p "$corpus" "$artifacts"
  rm -rf "$logs"
  mkdir -p "$logs"
  seeds=""
  seeder="$dir/${name%_fuzz}_seeds"
  if [ -x "$seeder" ]; then
    seeds="$work/seeds/$name"
    rm -rf "$seeds"
    mkdir -p "$seeds"
    "$seeder" "$seeds" "$dir"
  fi
  flags=""
  [ -f "$here/$name.flags" ] && flags=$(cat "$here/$name.flags")
  echo "== $name for $seconds s with $workers workers (corpus $corpus${seeds:+, seeds $seeds}, logs $logs)"
  # The programs print their ending messages on standard output; the fuzzer
  # closes it so that only its own reports reach the logs.
  status=0
  # shellcheck disable=SC2086
  (cd "$logs" && "$program" -jobs="$workers" -workers="$workers" -max_total_time="$seconds" \
    -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$artifacts/$name-" $flags "$corpus" $seeds \
    >"$logs/runner.log" 2>&1) || status=$?
  runs=$(cat "$logs"/fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' |
    awk '{ s += $1 } END { print s + 0 }')
  coverage=$(cat "$logs"/fuzz-*.log 2>/dev/null | sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) .*/\1 \2/p' |
    sort -n | tail -1)
  kept=$(find "$corpus" -type f | wc -l)
  echo "   $runs runs, $((runs / seconds)) a second; coverage ${coverage:-unknown} (edges, features); corpus $kept inputs"
  # A fault is what a sanitizer or libFuzzer reports, or a runner that failed
  # otherwise. A worker that quits because none of its inputs gave anything
  # new ("no interesting inputs", as when the corpus it read holds only what
  # the program rejects at once) found no fault.
  fault=0
  if grep -l -E '^==[0-9]+== ?ERROR|^SUMMARY: |^ERROR: libFuzzer' "$logs"/fuzz-*.log >/dev/null 2>&1; then
    fault=1
  elif [ "$status" != 0 ] && ! grep -l 'no interesting inputs' "$logs"/fuzz-*.log "$logs/runner.log" >/dev/null 2>&1; then
    fault=1
  fi
  if [ "$fault" = 1 ]; then
    echo "   a fault: see $logs and $artifacts" >&2
    grep -h -A30 -E '^==[0-9]+== ?ERROR|^ERROR: libFuzzer' "$logs"/fuzz-*.log 2>/dev/null | head -60 >&2 || true
    failed="$failed $name"
  fi
done
if [ "$found" = 0 ]; then
  echo "run.sh: no fuzz programs in $dir" >&2
  exit 1
fi
if [ -n "$failed" ]; then
  echo "run.sh: faults in$failed" >&2
  exit 1
fi
