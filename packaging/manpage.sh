#!/bin/sh
# Makes the manual page of one program from the program's own --help and
# --version with help2man, so that the page cannot drift from the program.
#
#   manpage.sh NAME PROGRAM VERSION SUMMARY OUTPUT.1.gz [INCLUDE.h2m]
#
# The program is asked inside an isolated network namespace (scripts/netns.sh)
# on Qt's offscreen platform: the window and the simulator only ever run
# there, and the window needs no display to answer. A program that does not
# answer --help with a usage line, or --version at all, is stopped after a few
# seconds and fails the build: a page made without its answers would drift.
#
# help2man asks its "program" itself; it is given this script, which then
# replays the answers collected here (RFID_MAN_REPLAY).
set -eu

if [ -n "${RFID_MAN_REPLAY:-}" ]; then
  case "${1:-}" in
    --help) exec cat "$RFID_MAN_REPLAY/help" ;;
    --version) exec cat "$RFID_MAN_REPLAY/version" ;;
    *) exit 2 ;;
  esac
fi

if [ $# -lt 5 ] || [ $# -gt 6 ]; then
  echo "usage: $0 NAME PROGRAM VERSION SUMMARY OUTPUT.1.gz [INCLUDE.h2m]" >&2
  exit 2
fi
name=$1 program=$2 version=$3 summary=$4 output=$5 include=${6:-}
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
netns=$(cd "$(dirname "$0")/.." && pwd)/scripts/netns.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ask OPTION FILE: what the program prints for OPTION, its own path replaced
# by its name (Qt prints the path it was started by); empty if it failed.
ask() {
  if QT_QPA_PLATFORM=offscreen timeout -k 2 "${RFID_MAN_TIMEOUT:-8}" \
       sh "$netns" "$program" "$1" >"$work/raw" 2>/dev/null; then
    sed "s|$program|$name|g" "$work/raw" >"$2"
  else
    : >"$2"
  fi
}

ask --help "$work/help"
if ! grep -q '^Usage:' "$work/help"; then
  echo "manpage.sh: $name does not answer --help with a usage line" >&2
  exit 1
fi
ask --version "$work/version"
if ! grep -q "$version" "$work/version"; then
  echo "manpage.sh: $name --version does not say $version" >&2
  exit 1
fi

set -- --no-info --section=1 --locale=C.UTF-8 --name="$summary" --output="$work/$name.1"
[ -n "$include" ] && set -- "$@" --include="$include"
RFID_MAN_REPLAY=$work help2man "$@" "$self"
# -n: no name or time stamp in the gzip header, so the same page gives the
# same bytes.
gzip -9n -c "$work/$name.1" >"$output"
