#!/usr/bin/env bash
# Builds the benchmarks in a Release build folder and runs each of them; every
# benchmark that measures the station against a floor prints both, their
# ratio and the limit in its label ("within limit" or "ABOVE LIMIT").
#   scripts/bench.sh [benchmark name filter, a regular expression]
# STB_BENCH_BUILD_DIR chooses the build folder (default build-rel).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=${STB_BENCH_BUILD_DIR:-build-rel}
benches=(link_bench scan_bench startup_bench config_bench ledger_bench shift_bench line_bench line_of_stations_bench ledger_read_bench)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# The station's start-up looks for its neighbour helper beside it, as installed.
cmake --build "$build_dir" -j "$(nproc)" --target "${benches[@]}" stbcfg-forget-neighbour

filter=${1:-.}
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
for bench in "${benches[@]}"; do
  echo
  echo "== $bench"
  "$build_dir/bench/$bench" --benchmark_filter="$filter" --benchmark_counters_tabular=true | tee -a "$output" ||
    status=1
done

echo
echo "== Against the floors"
grep -E "within limit|ABOVE LIMIT" "$output" |
  sed -E -e 's/^([^ ]+).*(within limit|ABOVE LIMIT)/\1  \2/' -e 's#/(iterations|min_time|real_time)[^ ]*##' \
    -e 's/ \| /\n    /g' || true
exit $status
