#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and runs each one for
# FUZZ_SECONDS seconds (default 20), starting from the seeds in fuzz/corpus/
# (and samples/ for the import) plus what earlier runs kept in the build
# folder. Names as arguments pick targets: ini, import, link_reply.
# A long run of one target: FUZZ_SECONDS=3600 scripts/fuzz.sh ini
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh clang libclang-rt-14-dev llvm

build_dir=${STB_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ini import link_reply)

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DSTB_FUZZ=ON >/dev/null
cmake --build "$build_dir" --target fuzz_targets -j "$(nproc)"

# The targets write a scratch file per input: memory-backed is many times faster.
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

failed=()
for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  artifacts="$build_dir/artifacts/$target"
  log="$build_dir/$target.log"
  mkdir -p "$corpus" "$artifacts"
  seeds=("fuzz/corpus/$target")
  [ "$target" != import ] || seeds+=(samples)
  echo "-- $target: ${seconds}s, log in $log"
  if "$build_dir/fuzz/${target}_fuzz" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log" || true
  else
    echo "!! $target found a fault; the input is in $artifacts/:"
    grep -E '^\*\*\*|ERROR|SUMMARY|^artifact_prefix|Test unit written' "$log" | head -20
    failed+=("$target")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "Fuzz targets with findings: ${failed[*]}" >&2; exit 1; }
