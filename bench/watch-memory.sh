#!/bin/sh
# The resident memory of rfidctl watch on a large site: 10,000 simulated
# readers (two rfidsim processes, one socket or two each), swept every round
# and scraped every second. It reads the watch's resident size with no
# reader (the baseline of this run), with all 10,000 after a minute of
# scrapes, and after half of them vanished for several rounds and came back;
# it fails when the site takes more than LIMIT_MB above the baseline or the
# readers' return grows it by more than 2 MB.
#
#   sh bench/watch-memory.sh [BUILD_DIR]     (default: build)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
. scripts/lib.sh
inside_netns RFID_WATCHMEM_NETNS || enter_netns RFID_WATCHMEM_NETNS sh bench/watch-memory.sh "$build"

LIMIT_MB=64
work=$(mktemp -d)
pids=""
trap 'kill $pids 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
rss_kb() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$1/status"; }
scrape() { curl -s -o "$work/metrics" http://127.0.0.1:9469/metrics; }
up() { sed -n 's/^rfid_watch_readers{state="up"} //p' "$work/metrics"; }
readers() {   # FILE RANGE; its process in $sim
  "$build/sim/rfidsim" --reader "$2" --no-power-on --keep-running </dev/null >"$work/$1" 2>&1 &
  sim=$!
  pids="$pids $sim"
}
wait_up() {   # COUNT SECONDS
  i=0
  while [ $i -lt $(($2 * 2)) ]; do
    scrape
    [ "$(up)" = "$1" ] && return 0
    sleep 0.5
    i=$((i + 1))
  done
  echo "FAIL: $(up) readers up, not $1"
  exit 1
}

"$build/ctl/rfidctl" watch --json --bind 127.0.0.1 --subnet 127.1.0.0/18 --rate 10000 --interval 2 \
  --metrics 127.0.0.1:9469 >"$work/watch.jsonl" 2>"$work/watch.err" &
watch=$!
pids="$pids $watch"
sleep 3
scrape
base=$(rss_kb $watch)
readers sim1.log 127.1.0.1-127.1.19.136
readers sim2.log 127.1.19.137-127.1.39.16
second=$sim
wait_up 10000 60
for s in $(seq 1 60); do scrape; sleep 1; done
full=$(rss_kb $watch)
bytes=$(wc -c <"$work/metrics")

# Half the site vanishes for a while and comes back: the same readers.
kill "$second"
wait "$second" 2>/dev/null || true
wait_up 5000 30
sleep 6
readers sim2.log 127.1.19.137-127.1.39.16
wait_up 10000 60
for s in $(seq 1 20); do scrape; sleep 1; done
back=$(rss_kb $watch)
known=$(sed -n 's/^rfid_watch_readers{state="[a-z]*"} //p' "$work/metrics" | awk '{ n += $1 } END { print n }')

echo "watch resident size, no reader:                 $((base / 1024)) MB"
echo "10,000 readers, after 60 scrapes of $((bytes / 1024)) KB:   $((full / 1024)) MB ($(((full - base) / 1024)) MB above, limit $LIMIT_MB MB)"
echo "after 5,000 vanished and came back:               $((back / 1024)) MB (readers known: $known)"
fail=0
[ $((full - base)) -le $((LIMIT_MB * 1024)) ] || { echo "FAIL: over $LIMIT_MB MB"; fail=1; }
[ $((back - full)) -le 2048 ] || { echo "FAIL: the readers' return grew it by $(((back - full) / 1024)) MB"; fail=1; }
[ "$known" = 10000 ] || { echo "FAIL: $known readers known, not 10000"; fail=1; }
[ $fail -eq 0 ] && echo "watch memory: met"
exit $fail
