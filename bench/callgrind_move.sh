#!/bin/sh
# Counts the instructions of one move at 2000 drawn items and of one full
# redraw of the same chart (move_bench's counted runs under callgrind, only
# the instructions inside MoveMarkTo and FullRedraw collected), where the
# machine is too noisy for times. Usage: callgrind_move.sh FOLDER-WITH-move_bench
set -e
dir=${1:?usage: callgrind_move.sh FOLDER-WITH-move_bench}
runs=20
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {
  valgrind --tool=callgrind --callgrind-out-file="$out/$1.out" --toggle-collect="$2" \
    "$dir/move_bench" --benchmark_filter="^$1/Counted/" >/dev/null 2>&1
  total=$(callgrind_annotate "$out/$1.out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
  echo "$1: $((total / runs)) instructions each ($runs runs)"
}
count BM_MoveAt2000Items 'seaview::MoveMarkTo*'
count BM_FullRedrawAt2000Items 'seaview::FullRedraw*'
