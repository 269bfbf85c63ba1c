#!/bin/sh
# Builds the load benchmark and runs it inside an isolated network namespace
# (only loopback up, so no datagram can leave this machine), the window on the
# offscreen platform.
#
#   sh bench/run.sh                 full run: a few minutes, figures and ratios
#   sh bench/run.sh --smoke         about a second per part, no verdicts (CI)
#   sh bench/run.sh --build DIR     use (or make) this build directory;
#                                   default build-bench, configured Release
# Other arguments go to rfidbench (--record: the window with --capture and --log;
# --server-cpu N, --client-cpu N, --readers N).
set -eu
cd "$(dirname "$0")/.."

build=build-bench
n=$#
while [ "$n" -gt 0 ]; do
  a=$1
  shift
  n=$((n - 1))
  case "$a" in
    --build)
      [ "$n" -gt 0 ] || { echo "--build needs a directory" >&2; exit 2; }
      build=$1
      shift
      n=$((n - 1))
      ;;
    --build=*) build=${a#--build=} ;;
    *) set -- "$@" "$a" ;;
  esac
done

. scripts/lib.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  configure_build "$build" -DCMAKE_BUILD_TYPE=Release -DRFID_BENCH=ON
else
  ensure_setup
fi
cmake --build "$build" -j"$(nproc)" --target rfidbench rfidbench_baseline rfidbench_program rfidctl >/dev/null

export QT_QPA_PLATFORM=offscreen
exec sh scripts/netns.sh "$build/bench/rfidbench" "$@"
