#!/bin/sh
# Try the program without hardware: builds, then starts two simulated readers
# (127.0.0.5 and 127.0.0.6) and the program together in one isolated network
# namespace, so that the program's broadcasts reach the readers and nothing
# leaves this machine. This terminal becomes the readers' console: type
#   ic              present the demo card (12345678) to the first reader
#   @2 ic 0A0B0C0D  present another card to the second reader
#   remove          take the card away again
#   help            everything else a simulated reader understands
#   quit            end the demo (closing the window ends the program only)
# Extra arguments go to the simulator, e.g. --drop 0.2 for a lossy network.
set -eu
cd "$(dirname "$0")/.."

. scripts/lib.sh
if ! inside_netns RFID_DEMO_NETNS; then
  sh scripts/build.sh
  enter_netns RFID_DEMO_NETNS sh scripts/demo.sh "$@"
fi

work=$(mktemp -d)
program=""
readers=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$readers" ] && kill "$readers" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

./build/rfidtool &
program=$!
# The readers send their power-on report at start: give the window a moment
# to bind so that it sees them; a search finds them in any case.
sleep 1

# The readers read their commands from a pipe that this script holds open;
# every JSON line goes to readers.log, the interesting ones to this terminal.
mkfifo "$work/console"
./build/sim/rfidsim --reader 127.0.0.5-6 --card-file sim/demo-card.txt "$@" <"$work/console" \
  | tee "$work/readers.log" \
  | grep --line-buffered -v -e '"event":"recv"' -e '"event":"send"' &
readers=$!
exec 3>"$work/console"

echo "Readers 127.0.0.5:39169 and 127.0.0.6:39169 are up; the log of everything"
echo "they send and receive is $work/readers.log. Type help, ic, remove or quit."
while IFS= read -r line; do
  case "$line" in
    quit|exit) break ;;
  esac
  printf '%s\n' "$line" >&3
done
printf 'quit\n' >&3
exec 3>&-
wait "$readers" 2>/dev/null || true
readers=""
