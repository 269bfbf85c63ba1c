#!/bin/sh
# Builds the libFuzzer targets (clang, address and undefined-behaviour
# sanitizers) in build-fuzz/ and runs each for SECONDS (default 60) from its
# seed corpus in fuzz/corpus/. Any finding fails the run: a crash, a broken
# invariant, undefined behaviour, an input slower than 30 s, or a leak found
# when the fuzzer exits. The input that caused it is left in
# build-fuzz/findings/; run it again with build-fuzz/fuzz/fuzz_<target> FILE.
#
#   fuzz/run.sh [SECONDS [TARGET...]]      TARGET: datagram, operator (default both)
#
# New inputs the fuzzer finds go to build-fuzz/corpus/<target>, so a later run
# goes on from there. Nothing here opens a socket.
set -eu
cd "$(dirname "$0")/.."

seconds=${1:-60}
if [ $# -gt 0 ]; then shift; fi
targets=${*:-datagram operator}
build=build-fuzz

. scripts/lib.sh
configure_build "$build" -DCMAKE_CXX_COMPILER=clang++ -DRFID_FUZZ=ON -DRFID_BENCH=OFF
for t in $targets; do
  cmake --build "$build" -j"$(nproc)" --target "fuzz_$t" >/dev/null
done

mkdir -p "$build/findings"
status=0
for t in $targets; do
  work="$build/corpus/$t"
  log="$build/fuzz_$t.log"
  mkdir -p "$work"
  # Per-input leak checks stay off: the datagram target keeps LastBuf and
  # CardNuff between inputs on purpose, which would make libFuzzer scan the
  # heap after nearly every input. A leak still fails the run when the
  # process exits.
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
       -max_len=700 -detect_leaks=0 -print_final_stats=1 \
       -artifact_prefix="$build/findings/$t-" "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz_$t: $runs inputs in ${seconds}s ($rate/s), no finding"
  else
    status=1
    echo "fuzz_$t: FINDING (log: $log)"
    grep -E -A30 '^==[0-9]+==|invariant broken|runtime error|deadly signal|Test unit written' "$log" | head -60 || true
  fi
done
exit $status
