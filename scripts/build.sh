#!/bin/sh
# Configures and builds into build/ (extra arguments go to cmake).
set -eu
cd "$(dirname "$0")/.."
. scripts/lib.sh
configure_build build "$@"
cmake --build build -j"$(nproc)"
