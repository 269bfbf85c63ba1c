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

. scripts/lib.sh
if ! inside_netns RFID_SCREENSHOT_NETNS; then
  sh scripts/package.sh --build
  mkdir -p "$(dirname "$out")"
  enter_netns RFID_SCREENSHOT_NETNS \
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
  wait_for_lines "$work/readers.log" "$1" "$2" && return 0
  echo "screenshot: the readers never logged $2 x $1; their log:" >&2
  cat "$work/readers.log" >&2
  exit 1
}

"./$build/rfidtool" &
program=$!
# The readers send their power-on report at start: the window must be bound
# by then for the rows to appear without a search.
sleep 2

# Readers that never listen never report either: the wait below says so.
start_readers "$work/readers.log" 2 "$work/console" \
  "./$build/sim/rfidsim" --reader 127.0.0.5-6 --card-file sim/demo-card.txt || true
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
