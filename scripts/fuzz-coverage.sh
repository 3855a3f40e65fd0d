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
[ ${#paths[@]} -eq 0 ] && paths=(src/database/load)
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
files=()
for path in "${paths[@]}"; do
  case $path in /*) ;; *) path=$top/$path ;; esac
  while IFS= read -r f; do files+=("$f"); done < <(find "$path" -name '*.cpp' -o -name '*.h' | sort)
done
# The first -object is the main binary for llvm-cov; harness functions differ between
# binaries, so llvm-cov warns of mismatched data for them. Sources were compiled from the
# build folder as ../../src.
report() {
  llvm-cov report "${objects[1]}" "${objects[@]:2}" -instr-profile="$profiles/all.profdata" \
    -path-equivalence="$build/../..,$top" "$@" 2>/dev/null
}
report "${files[@]}" | grep -v '^-' | sed 's|^.*\.\./\.\./||'
echo
echo "Functions of ${paths[*]} that no input reached:"
report -show-functions -Xdemangler=c++filt "${files[@]}" | awk '$1 !~ /^(Name|-|File|TOTAL)/ && $0 ~ / 0\.00% / {print "  " $0}' |
  sed 's/ \{2,\}[0-9].*$//' | sort -u
# QZ_COVERAGE_FUNCTIONS: a pattern of function names whose line coverage is listed as well.
if [ -n "${QZ_COVERAGE_FUNCTIONS:-}" ]; then
  echo
  echo "Functions matching ${QZ_COVERAGE_FUNCTIONS} (name, regions, missed, cover):"
  mapfile -t all < <(find "$top/src" -name '*.cpp' | sort)
  report -show-functions -Xdemangler=c++filt "${all[@]}" | grep -E "$QZ_COVERAGE_FUNCTIONS" |
    awk 'NF >= 9 {printf "  %-90s %s %s %s\n", substr($0, 1, 90), $(NF-8), $(NF-7), $(NF-6)}'
fi
