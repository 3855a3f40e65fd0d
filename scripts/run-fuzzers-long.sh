#!/usr/bin/env bash
# Runs the fuzz harnesses by hand for longer than the CI does, keeping what they find: each
# harness works on a corpus of its own under the output folder (seeded from fuzz/corpus), so
# that a later run goes on where this one stopped; faults are left there as crash-* files.
# Usage: scripts/run-fuzzers-long.sh [seconds per harness, default 3600] [parallel runs, default 4]
#        [harness names...]   (QZ_FUZZ_BUILD: the fuzz build, QZ_FUZZ_OUT: the output folder)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-3600}
jobs=${2:-4}
shift $(( $# < 2 ? $# : 2 ))
build=${QZ_FUZZ_BUILD:-$top/build/fuzz}
out=${QZ_FUZZ_OUT:-$top/build/fuzz-long}
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" || exit 1
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do names+=("$(basename "$f")"); done
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_one() {
  local name=${1#fuzz_}
  mkdir -p "$out/$name"
  [ -d "$top/fuzz/corpus/$name" ] && cp -n "$top/fuzz/corpus/$name"/* "$out/$name/" 2>/dev/null
  if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$out/$name-" "$out/$name" >"$out/$name.log" 2>&1; then
    echo "fuzz: $name ok ($(grep -o 'Done [0-9]* runs' "$out/$name.log" | tail -1))"
  else
    echo "fuzz: $name FAILED: see $out/$name.log and $out/$name-crash-*"
  fi
}
export -f run_one
export top build out seconds
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
