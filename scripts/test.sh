#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer, runs every
# unit test with ctest, then builds the fuzz harnesses with clang and runs each for a
# bounded time on its seed corpus.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh

jobs=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/qz-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

build=${QZ_TEST_BUILD:-$top/build/asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600

if [ "${QZ_SKIP_FUZZ:-0}" = "1" ]; then
  exit 0
fi
fuzzbuild=${QZ_FUZZ_BUILD:-$top/build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$fuzzbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_FUZZ=ON >/dev/null
cmake --build "$fuzzbuild" -j "$jobs"
seconds=${QZ_FUZZ_SECONDS:-20}
bash scripts/run-fuzzers.sh "$fuzzbuild/fuzz" "$top/fuzz/corpus" "$seconds" "$jobs"
