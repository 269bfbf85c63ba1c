#!/bin/sh
# The plan the package ships (packaging/examples/plan.csv), the manual pages
# that show and explain it, and the program agree. Two simulated readers
# stand where the pages say they are (192.168.1.5 and .6, reporting to
# 192.168.1.200), inside an isolated network namespace that holds
# 192.168.1.0/24 on loopback; then:
# - the plan in rfidctl(1) and rfidctl-netparams-apply(1), English and
#   Chinese, is the shipped file;
# - the dry run's report printed by the program is the one the apply page
#   shows, in each language (a line the page ends with "..." is the start of
#   the program's line);
# - applied for real, both readers confirm the values the page explains.
#
#   scripts/check-example-plan.sh [BUILD_DIR]      (default: build)
set -eu
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac

. scripts/lib.sh
inside_netns RFID_EXAMPLE_NETNS || enter_netns RFID_EXAMPLE_NETNS sh scripts/check-example-plan.sh "$build"

export PATH="$build/ctl:$build/sim:$PATH"
export QT_QPA_PLATFORM=offscreen
unset LANGUAGE LC_ALL LC_MESSAGES
work=$(mktemp -d)
readers=""
cleanup() {
  [ -n "$readers" ] && kill "$readers" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

# The site's addresses, all of them this machine's, on loopback only.
ip route add local 192.168.1.0/24 dev lo

plan=packaging/examples/plan.csv
# The text between the markers ".\" NAME: begin" and ".\" NAME: end" of a
# page's source, as the page shows it (troff's escapes undone).
shown() {
  sed -n "/^\\.\\\\\" $2: begin/,/^\\.\\\\\" $2: end/p" "$1" | sed '1d;$d' \
    | sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/\\(aq/'"'"'/g' -e 's/\\&//g'
}
for page in rfidctl rfidctl.zh_CN rfidctl-netparams-apply rfidctl-netparams-apply.zh_CN; do
  if shown "packaging/man/$page.h2m" plan | cmp -s - "$plan"; then
    echo "ok: $page shows the shipped plan"
  else
    fail "$page does not show $plan as it is:"
    shown "packaging/man/$page.h2m" plan | diff - "$plan" | head -n 10
  fi
done

start_readers "$work/readers.log" 2 - \
  rfidsim --reader 192.168.1.5-6 --server 192.168.1.200 --no-power-on --keep-running
cp "$plan" "$work/plan.csv"

# The dry run, as the apply page shows it in each language.
for lang in en zh_CN; do
  case $lang in
    en) locale=C.UTF-8 page=packaging/man/rfidctl-netparams-apply.h2m ;;
    *) locale=zh_CN.UTF-8 page=packaging/man/rfidctl-netparams-apply.zh_CN.h2m ;;
  esac
  shown "$page" report >"$work/expected"
  command=$(head -n 1 "$work/expected" | sed -n 's/^\$ //p')
  [ -n "$command" ] || { fail "$page: the report does not start with the command"; continue; }
  (cd "$work" && eval "LANG=$locale $command --seconds 0.5") >"$work/got" 2>&1 \
    || fail "$page: '$command' failed: $(tail -n 3 "$work/got")"
  tail -n +2 "$work/expected" | awk -v got="$work/got" '
    BEGIN { while ((getline line < got) > 0) lines[++n] = line }
    {
      want = $0; have = lines[NR]
      if (want ~ /\.\.\.$/) { prefix = substr(want, 1, length(want) - 3); ok = index(have, prefix) == 1 }
      else ok = want == have
      if (!ok) { printf "line %d: the page shows\n  %s\nthe program printed\n  %s\n", NR, want, have; bad = 1 }
    }
    END { if (NR != n) { printf "the page shows %d lines, the program printed %d\n", NR, n; bad = 1 }; exit bad }
  ' >"$work/diff" && echo "ok: $page shows the report the program prints ($lang)" \
    || { fail "$page and the program differ ($lang):"; cat "$work/diff"; }
done

# Applied: what the pages explain happens.
if (cd "$work" && rfidctl netparams apply plan.csv --json --settle 300 --seconds 0.5) >"$work/applied" 2>&1; then
  for want in '"verdict":"confirmed".*"location":"gate 1"\|"location":"gate 1".*"verdict":"confirmed"' \
              '"ip":"192.168.1.31"' '"server":"192.168.1.10"' '"ip":"192.168.1.32"' '"server":"192.168.1.200"' \
              '"confirmed":2'; do
    grep -q "$want" "$work/applied" || fail "applied, the report lacks $want"
  done
  echo "ok: applied, both readers confirm the plan"
else
  fail "the plan applied: $(tail -n 3 "$work/applied")"
fi

echo "example plan: $failures failed"
[ "$failures" -eq 0 ]
