#!/bin/sh
# Runs a command inside a fresh network namespace with only loopback up, so
# that nothing the program or a test sends (broadcasts included) can leave
# this machine. A second loopback address serves the rebinding tests.
set -eu
inner='ip link set lo up && ip addr add 127.0.0.2/8 dev lo && exec "$@"'
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n sh -c "$inner" netns "$@"
else
  exec unshare -rn sh -c "$inner" netns "$@"
fi
