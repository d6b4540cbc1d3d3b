#!/usr/bin/env bash
# Installs what is missing, then in stages: builds everything and runs every
# test through CTest; does the same with the address and undefined-behaviour
# sanitizers (stopping at the first report); gives each fuzz target a short
# run. Names as arguments pick stages: build, sanitize, fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(build sanitize fuzz)

stage() { printf '\n======== %s ========\n' "$*"; }

# Builds in a folder and runs the suite there.
build_and_test() {
  local dir=$1 sanitize=$2
  cmake -S . -B "$dir" -G Ninja -DSTB_SANITIZE="$sanitize" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

scripts/install-deps.sh

for s in "${stages[@]}"; do
  case $s in
    build)
      stage "Build and test (${STB_BUILD_DIR:-build})"
      build_and_test "${STB_BUILD_DIR:-build}" OFF ;;
    sanitize)
      stage "Build and test with address and undefined-behaviour sanitizers (build-asan)"
      build_and_test build-asan ON ;;
    fuzz)
      stage "Fuzz smoke runs (${FUZZ_SECONDS:-20}s per target)"
      scripts/fuzz.sh ;;
    *) echo "unknown stage '$s': build, sanitize or fuzz" >&2; exit 2 ;;
  esac
done
