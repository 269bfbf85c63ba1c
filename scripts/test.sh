#!/bin/sh
# Builds everything and runs every test inside an isolated network namespace,
# window tests on the offscreen platform.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
sh scripts/build.sh
export QT_QPA_PLATFORM=offscreen
exec sh scripts/netns.sh ctest --test-dir build --output-on-failure -j2 "$@"
