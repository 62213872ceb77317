#!/usr/bin/env bash
# Runs every benchmark program in the given folder.
set -euo pipefail
dir=${1:?usage: run-benchmarks.sh BENCH_BUILD_FOLDER}
status=0
for program in "$dir"/*_bench; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" --benchmark_counters_tabular=true || status=1
done
exit $status
