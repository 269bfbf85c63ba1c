#!/bin/sh
# Builds everything and runs every test inside an isolated network namespace,
# window tests on the offscreen platform. Before the main suite it proves that
# the benchmark runs (a one-second smoke, no verdicts), fuzzes each target for
# a minute, runs the whole suite again under the address/undefined and the
# thread sanitizers, soaks the window with 50k datagrams, and builds and
# checks the Debian package. RFID_QUICK=1 skips those for a fast local run.
# Extra arguments go to ctest.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib.sh
ensure_setup
sh scripts/build.sh
if [ "${RFID_QUICK:-0}" != 1 ]; then
  sh bench/run.sh --smoke --build build
  sh fuzz/run.sh 60
  sh scripts/sanitizers.sh
  QT_QPA_PLATFORM=offscreen sh scripts/netns.sh ./build/bench/rfidsoak 50000
  sh scripts/package.sh
fi
export QT_QPA_PLATFORM=offscreen
exec sh scripts/netns.sh ctest --test-dir build --output-on-failure -j2 "$@"
