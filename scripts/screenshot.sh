#!/bin/sh
# Makes the README's opening screenshot: the window and two simulated readers
# (127.0.0.5 and 127.0.0.6) under Xvfb, all inside the isolated network
# namespace. The readers' power-on reports fill the device table and a card
# swipe on the first reader fills the message log; then a picture of the
# screen, which is exactly the window's size.
#
#   scripts/screenshot.sh [OUTPUT.png]        (default: docs/screenshot.png)
set -eu
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
build=build-package

if [ "${RFID_SCREENSHOT_NETNS:-}" != 1 ]; then
  sh scripts/package.sh --build
  mkdir -p "$(dirname "$out")"
  RFID_SCREENSHOT_NETNS=1 exec sh scripts/netns.sh \
    xvfb-run -a -s "-screen 0 1082x600x24 -nolisten tcp" sh scripts/screenshot.sh "$out"
fi

work=$(mktemp -d)
program=""
readers=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$readers" ] && kill "$readers" 2>/dev/null || true
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
chmod 700 "$work"
export XDG_RUNTIME_DIR="$work"

# wait_for PATTERN COUNT: until readers.log holds COUNT lines with PATTERN.
wait_for() {
  for _ in $(seq 1 40); do
    [ "$(grep -c -e "$1" "$work/readers.log" || true)" -ge "$2" ] && return 0
    sleep 0.25
  done
  echo "screenshot: the readers never logged $2 x $1; their log:" >&2
  cat "$work/readers.log" >&2
  exit 1
}

"./$build/rfidtool" &
program=$!
# The readers send their power-on report at start: the window must be bound
# by then for the rows to appear without a search.
sleep 2

mkfifo "$work/console"
"./$build/sim/rfidsim" --reader 127.0.0.5-6 --card-file sim/demo-card.txt \
  <"$work/console" >"$work/readers.log" 2>&1 &
readers=$!
exec 3>"$work/console"

wait_for '"event":"power_on"' 2
printf 'ic\n' >&3
# The window acknowledges the card report and answers with the card number
# and time on the reader's display.
wait_for '"event":"acked"' 1
wait_for '"event":"display"' 1
sleep 1
import -window root "$out"
printf 'quit\n' >&3
echo "screenshot: $out"
