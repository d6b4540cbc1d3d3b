#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
# STB_SANITIZE=ON builds with the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=${STB_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DSTB_SANITIZE="${STB_SANITIZE:-OFF}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
