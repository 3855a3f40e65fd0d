#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer, runs every
# unit test with ctest, runs the tests that start threads (and the process tests, whose
# server runs its main, server, database, worker and online threads) in a ThreadSanitizer
# build, then builds the fuzz harnesses with clang and runs each for a bounded time on its
# seed corpus.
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
# A machine short of disk (CI) keeps one build tree at a time.
prune() { if [ "${QZ_PRUNE_BUILDS:-0}" = "1" ]; then rm -rf "$1"; fi; }
prune "$build"

# The race lane: the tests that start threads of their own and the process tests (whose server
# runs its main, server, database, worker and online threads), in a ThreadSanitizer build; any
# data race ends the test with exit code 66. Nothing is suppressed.
if [ "${QZ_SKIP_TSAN:-0}" != "1" ]; then
  tsanbuild=${QZ_TSAN_BUILD:-$top/build/tsan}
  threaded='CmdTokenize|ConsoleWindow|DvarRegistry|ErrorRecovery|FsTest|ScratchTest|Clocks|CriticalSections'
  threaded+='|FrameLock|ThreadSlots|WorkerTest|TraceJobTest|AssetWaitTest|LinkSteps|ZonesLoad|NetLoopbackTest'
  threaded+='|CoreTest|HostNameTest|NetImplTest|NetImplUPnPTest|SocketTest|PlatEvent|PlatThread|PlatThreadStack'
  threaded+='|MemoryTree|CanonicalStrings|ScriptStrings|MathRandom|RmsgAcrossThreads|SessionMembersAcrossThreads|DataEventAcrossThreads'
  threaded+='|ConsoleLogAcrossThreads'
  # Process tests, plain (MatchProcess.X) or parameterised under any prefix (Rules/BotFillProcess.X/Case).
  threaded+='|([A-Za-z0-9_]+/)?[A-Za-z]*Process'
  cmake -S . -B "$tsanbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TSAN=ON -DQZ_BENCH=OFF >/dev/null
  cmake --build "$tsanbuild" -j "$jobs"
  # Every process test of the build is in the lane, whatever the name it was given.
  listed() { ctest --test-dir "$tsanbuild" -N "$@" | grep -E '^ *Test +#' | sed -e 's/^ *Test *#[0-9]*: //' -e 's/  *#.*//' | grep -E '^([A-Za-z0-9_]+/)*[A-Za-z0-9_]*Process\.' | sort; }
  # One listing after the other: each ctest writes the test lists of programs it has not listed
  # yet, and two at once read each other's half-written lists.
  all=$(listed)
  lane=$(listed -R "^($threaded)\.")
  missed=$(comm -23 <(echo "$all") <(echo "$lane"))
  if [ -n "$missed" ]; then
    echo "the race lane misses these process tests:" >&2
    echo "$missed" >&2
    exit 1
  fi
  # Engine threads live as long as the process and are never joined.
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:exitcode=66:second_deadlock_stack=1:report_thread_leaks=0} \
    timeout "${QZ_TSAN_SECONDS:-900}" \
    ctest --test-dir "$tsanbuild" -j "$jobs" --output-on-failure --timeout 300 -R "^($threaded)\."
  prune "$tsanbuild"
fi

# What the README shows an operator, run as it shows it (a release build, the sample back end).
if [ "${QZ_SKIP_README:-0}" != "1" ]; then
  bash scripts/readme-check.sh
fi

if [ "${QZ_SKIP_FUZZ:-0}" = "1" ]; then
  exit 0
fi
fuzzbuild=${QZ_FUZZ_BUILD:-$top/build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$fuzzbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_FUZZ=ON >/dev/null
cmake --build "$fuzzbuild" -j "$jobs"
seconds=${QZ_FUZZ_SECONDS:-20}
bash scripts/run-fuzzers.sh "$fuzzbuild/fuzz" "$top/fuzz/corpus" "$seconds" "$jobs"
