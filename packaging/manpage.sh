#!/bin/sh
# Makes one manual page from a program's own --help and --version with
# help2man, so that the page cannot drift from the program.
#
#   manpage.sh NAME PROGRAM VERSION SUMMARY OUTPUT.1.gz [INCLUDE.h2m...]
#
# NAME is the page's name: a program's, or "rfidctl-sector-read" for a verb
# of rfidctl, whose --help is then asked of "rfidctl sector read". With
# RFID_MAN_LOCALE=zh_CN.UTF-8 the program is asked in that language and
# help2man writes the page's headings in it too (the locale must exist:
# scripts/setup.sh makes it); the default is English.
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

if [ $# -lt 5 ]; then
  echo "usage: $0 NAME PROGRAM VERSION SUMMARY OUTPUT.1.gz [INCLUDE.h2m...]" >&2
  exit 2
fi
name=$1 program=$2 version=$3 summary=$4 output=$5
shift 5
locale=${RFID_MAN_LOCALE:-C.UTF-8}
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
netns=$(cd "$(dirname "$0")/.." && pwd)/scripts/netns.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

base=$(basename "$program")
# rfidctl-sector-read: the words after the program's name are its verb.
verb=""
case $name in "$base"-*) verb=$(printf '%s' "${name#"$base"-}" | tr '-' ' ') ;; esac

# ask OPTION FILE: what the program prints for OPTION, its own path replaced
# by its name (Qt prints the path it was started by); empty if it failed.
# Chinese help has its colons full-width; help2man knows its headings
# ("用法", "选项", "示例") by an ASCII colon.
ask() {
  words=$verb
  [ "$1" = --version ] && words=""   # the program's version, not the verb's
  # shellcheck disable=SC2086
  if env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$locale" QT_QPA_PLATFORM=offscreen \
       timeout -k 2 "${RFID_MAN_TIMEOUT:-8}" sh "$netns" "$program" $words "$1" >"$work/raw" 2>/dev/null; then
    sed -e "s|$program|$base|g" -e 's/^\([^ ][^：]*\)：$/\1:/' -e 's/^用法：/用法: /' "$work/raw" >"$2"
  else
    : >"$2"
  fi
}

ask --help "$work/help"
if ! grep -q '^\(Usage\|用法\):' "$work/help"; then
  echo "manpage.sh: $name does not answer --help with a usage line" >&2
  exit 1
fi
ask --version "$work/version"
if ! grep -q "$version" "$work/version"; then
  echo "manpage.sh: $name --version does not say $version" >&2
  exit 1
fi
# A verb's page is the page of "rfidctl-VERB" (help2man takes the page's
# title from the version line).
[ -z "$verb" ] || echo "$name $version" >"$work/version"

# The NAME line from an include rather than --name: help2man reads its
# includes as text of the locale, its arguments as bytes. An include's
# sections go by their names in the page's language.
case $locale in
  zh_CN*) name_section=名称 ;;
  *) name_section=NAME ;;
esac
printf '[%s]\n%s \\- %s\n' "$name_section" "$(printf '%s' "$name" | sed 's/-/\\-/g')" "$summary" >"$work/name.h2m"

set -- --no-info --section=1 --locale="$locale" --output="$work/page.1" --include="$work/name.h2m" \
  $(for include in "$@"; do printf -- '--include=%s ' "$include"; done)
RFID_MAN_REPLAY=$work help2man "$@" "$self"

# Set for reading (manfix.pl): no hyphenation; Chinese ragged right, broken
# between its characters, and without troff's blanks where a sentence goes on
# from one source line to the next.
case $locale in
  zh_CN*) chinese=--chinese ;;
  *) chinese='' ;;
esac
perl -CSD "$(dirname "$self")/manfix.pl" $chinese "$work/page.1" >"$work/page.fixed.1"
# -n: no name or time stamp in the gzip header, so the same page gives the
# same bytes.
gzip -9n -c "$work/page.fixed.1" >"$output"
