#!/bin/sh
# Makes every manual page of the package into OUTDIR/man1 and, in Chinese,
# OUTDIR/zh_CN/man1, each with manpage.sh from its program's own help:
# rfidtool, rfidsim, rfidctl, and one page for each verb of rfidctl
# (rfidctl-search, rfidctl-sector-read, ..., as git has them), listed by
# rfidctl's table of verbs (--list-verbs). What the help cannot say is
# written by hand in man/PAGE.h2m and man/PAGE.zh_CN.h2m (a verb's page
# too, when there is one); the SEE ALSO of rfidctl's pages is made here from
# the table of verbs, a verb's page naming its neighbours first, so that a
# new verb is named everywhere.
#
#   manpages.sh OUTDIR VERSION RFIDTOOL RFIDSIM RFIDCTL
set -eu
[ $# -eq 5 ] || { echo "usage: $0 OUTDIR VERSION RFIDTOOL RFIDSIM RFIDCTL" >&2; exit 2; }
out=$1 version=$2 rfidtool=$3 rfidsim=$4 rfidctl=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out/man1" "$out/zh_CN/man1"
tab=$(printf '\t')

for lang in en zh_CN; do
  if [ $lang = en ]; then
    locale=C.UTF-8 dir=$out/man1 suffix="" see_also="SEE ALSO"
  else
    # help2man knows the sections of an include by their names in the language.
    locale=zh_CN.UTF-8 dir=$out/zh_CN/man1 suffix=.zh_CN see_also="参见"
  fi
  export RFID_MAN_LOCALE=$locale
  summaries=$here/man/summaries$suffix
  summary() { sed -n "s/^$1$tab//p" "$summaries"; }

  sh "$here/manpage.sh" rfidtool "$rfidtool" "$version" "$(summary rfidtool)" "$dir/rfidtool.1.gz" \
    "$here/man/rfidtool$suffix.h2m"
  sh "$here/manpage.sh" rfidsim "$rfidsim" "$version" "$(summary rfidsim)" "$dir/rfidsim.1.gz" \
    "$here/man/rfidsim$suffix.h2m"

  # rfidctl's verbs, with their summaries in this language.
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=$locale QT_QPA_PLATFORM=offscreen "$rfidctl" --list-verbs \
    >"$work/verbs"
  [ -s "$work/verbs" ] || { echo "manpages.sh: rfidctl --list-verbs says nothing" >&2; exit 1; }
  {
    echo "[$see_also]"
    first=1
    while IFS= read -r line; do
      verb=$(printf '%s' "$line" | cut -f1)
      [ $first = 1 ] || echo ","
      first=0
      printf '.BR rfidctl\\-%s (1)' "$(printf '%s' "$verb" | sed 's/ /\\-/g')"
    done <"$work/verbs"
    echo ","
    echo ".BR rfidtool (1),"
    echo ".BR rfidsim (1),"
    echo ".BR tshark (1)"
  } >"$work/rfidctl-see-also.h2m"
  sh "$here/manpage.sh" rfidctl "$rfidctl" "$version" "$(summary rfidctl)" "$dir/rfidctl.1.gz" \
    "$here/man/rfidctl$suffix.h2m" "$work/rfidctl-see-also.h2m"

  # Tab-separated, empty fields kept: cut, not read, splits them.
  while IFS= read -r line; do
    verb=$(printf '%s' "$line" | cut -f1)
    text=$(printf '%s' "$line" | cut -f3)
    neighbours=$(printf '%s' "$line" | cut -f4)
    page=rfidctl-$(printf '%s' "$verb" | tr ' ' '-')
    {
      echo "[$see_also]"
      printf '%s\n' "$neighbours" | tr ',' '\n' | while IFS= read -r other; do
        other=$(printf '%s' "$other" | sed 's/^ *//; s/ *$//')
        [ -n "$other" ] || continue
        printf '.BR rfidctl\\-%s (1),\n' "$(printf '%s' "$other" | sed 's/ /\\-/g')"
      done
      printf '.BR rfidctl (1),\n.BR rfidsim (1),\n.BR tshark (1)\n'
    } >"$work/verb-see-also.h2m"
    set -- "$work/verb-see-also.h2m"
    [ -f "$here/man/$page$suffix.h2m" ] && set -- "$here/man/$page$suffix.h2m" "$@"
    sh "$here/manpage.sh" "$page" "$rfidctl" "$version" "$text" "$dir/$page.1.gz" "$@" </dev/null
  done <"$work/verbs"
done
