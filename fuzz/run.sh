#!/bin/sh
# Runs every fuzz program (*_fuzz) in the folder given as the first argument
# for the number of seconds given as the second (default 60) each, keeping a
# corpus per program in corpus/NAME beside that folder, and fails as soon as
# one of them reports a fault (its input is kept in artifacts/ there).
# A file fuzz/NAME.flags next to this script adds libFuzzer options for NAME.
# A program BASE_seeds beside BASE_fuzz writes the seed corpus of BASE_fuzz
# into seeds/BASE_fuzz there (given the program folder as well); the fuzzer
# reads the seeds and the kept corpus, and adds new inputs to the corpus only.
set -e
dir=${1:?usage: run.sh FOLDER-WITH-FUZZ-PROGRAMS [SECONDS]}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "$dir" && pwd)
work=$(cd "$dir/.." && pwd)
found=0
for program in "$dir"/*_fuzz; do
  [ -x "$program" ] || continue
  found=1
  name=$(basename "$program")
  corpus="$work/corpus/$name"
  artifacts="$work/artifacts"
  mkdir -p "$corpus" "$artifacts"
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
  echo "== $name for $seconds s (corpus $corpus${seeds:+, seeds $seeds})"
  # The programs print their ending messages on standard output; the fuzzer
  # closes it so that only its own reports reach the terminal.
  # shellcheck disable=SC2086
  "$program" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=1 \
    -artifact_prefix="$artifacts/$name-" $flags "$corpus" $seeds
done
if [ "$found" = 0 ]; then
  echo "run.sh: no fuzz programs in $dir" >&2
  exit 1
fi
