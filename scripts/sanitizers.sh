#!/bin/sh
# Builds the whole test suite with clang twice, with the address and
# undefined-behaviour sanitizers in build-asan/ and with the thread sanitizer
# in build-tsan/, and runs every test of each inside the isolated network
# namespace. A sanitizer report fails the test that made it; the script fails
# when any test of either build failed.
#
#   scripts/sanitizers.sh [asan|tsan]...      (default: both)
#
# Qt comes from the distribution and is not instrumented: tests/sanitizers/
# holds what that needs (suppressions for Qt-internal reports only, and the
# piece that makes Qt's mutexes and thread ends visible to the thread
# sanitizer; see each file).
set -eu
cd "$(dirname "$0")/.."

kinds=${*:-asan tsan}
supp=$PWD/tests/sanitizers
. scripts/lib.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export LSAN_OPTIONS=suppressions=$supp/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# exitcode: a test that passed its checks but drew a report still fails.
export TSAN_OPTIONS=suppressions=$supp/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1

status=0
for kind in $kinds; do
  case $kind in
    asan) option=RFID_ASAN ;;
    tsan) option=RFID_TSAN ;;
    *) echo "usage: $0 [asan|tsan]..." >&2; exit 2 ;;
  esac
  started=$(date +%s)
  configure_build "build-$kind" -DCMAKE_CXX_COMPILER=clang++ -D$option=ON -DRFID_BENCH=OFF
  cmake --build "build-$kind" -j"$(nproc)"
  built=$(date +%s)
  if sh scripts/netns.sh ctest --test-dir "build-$kind" --output-on-failure -j2; then
    result=passed
  else
    result=FAILED
    status=1
  fi
  echo "sanitizers: $kind $result (build $((built - started)) s, tests $(($(date +%s) - built)) s)"
done
exit $status
