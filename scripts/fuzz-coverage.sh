#!/usr/bin/env bash
# Replays fuzz corpora through coverage-instrumented harnesses and reports which functions
# ran: a summary per source folder and the functions of the named files or folders that no
# input reached.
# Usage: scripts/fuzz-coverage.sh [corpus root ...] [-- source paths to list, default src/database/load]
#   Each corpus root holds <harness name>/ folders (fuzz/corpus, or where long runs left theirs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QZ_COVERAGE_BUILD:-$top/build/fuzz-cov}
roots=()
paths=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; paths=("$@"); break; fi
  roots+=("$1"); shift
done
[ ${#roots[@]} -eq 0 ] && roots=("$top/fuzz/corpus")
[ ${#paths[@]} -eq 0 ] && paths=("$top/src/database/load")
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_FUZZ=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "${QZ_JOBS:-6}"
profiles=$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
export ASAN_OPTIONS=detect_leaks=0
for bin in "$build"/fuzz/fuzz_*; do
  name=$(basename "$bin")
  dirs=()
  for root in "${roots[@]}"; do
    [ -d "$root/${name#fuzz_}" ] && dirs+=("$root/${name#fuzz_}")
  done
  [ ${#dirs[@]} -eq 0 ] && continue
  # -runs=0 only replays; each input runs once.
  LLVM_PROFILE_FILE="$profiles/$name.%p.profraw" "$bin" -runs=0 -rss_limit_mb=4096 "${dirs[@]}" >"$profiles/$name.log" 2>&1 ||
    echo "coverage: $name replay failed (see $profiles/$name.log)"
  objects+=(-object "$bin")
done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
# The first -object is the main binary for llvm-cov.
first=${objects[1]}
llvm-cov report "$first" "${objects[@]:2}" -instr-profile="$profiles/all.profdata" "${paths[@]}"
echo
echo "Functions of ${paths[*]} that no input reached:"
llvm-cov report "$first" "${objects[@]:2}" -instr-profile="$profiles/all.profdata" -show-functions "${paths[@]}" |
  awk '$1 !~ /^(Name|-|File|TOTAL)/ && NF >= 7 && $5 == "0" {print "  " $1}' | sort -u
