#!/bin/sh
# Builds the program and starts it inside an isolated network namespace.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
exec sh scripts/netns.sh ./build/rfidtool "$@"
