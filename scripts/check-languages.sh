#!/bin/sh
# The languages of rfidctl, rfidsim and rfidtool's help:
# - the catalogues (translations/*.ts) hold every message of the sources and
#   nothing else (translations/update.sh makes no change), and lrelease finds
#   each message translated;
# - the locale chooses the language of the help and the messages as gettext
#   would (the table below);
# - every help, in every language, fits an 80-column terminal: no line wider
#   than 79 columns, a Chinese character taking two;
# - what they print for programs (--json) is the same byte for byte in every
#   language, with the same exit code.
#
#   scripts/check-languages.sh BUILD_DIR LUPDATE LRELEASE
set -u
cd "$(dirname "$0")/.."
build=$1 lupdate=$2 lrelease=$3
ctl=$build/ctl/rfidctl
sim=$build/sim/rfidsim
tool=$build/rfidtool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- The catalogues. --------------------------------------------------------
mkdir "$work/ts"
if LUPDATE=$lupdate sh translations/update.sh "$work/ts" >"$work/lupdate" 2>&1; then
  for ts in translations/*.ts; do
    name=$(basename "$ts")
    if cmp -s "$ts" "$work/ts/$name"; then
      echo "ok: $name holds exactly the messages of the sources"
    else
      fail "$name differs from the sources' messages (run translations/update.sh, then translate):"
      diff "$ts" "$work/ts/$name" | head -n 20
    fi
    "$lrelease" "$ts" -qm "$work/$name.qm" >"$work/lrelease" 2>&1
    if grep -q ' 0 unfinished' "$work/lrelease" && ! grep -qi 'untranslated' "$work/lrelease"; then
      echo "ok: $name: $(grep -o 'Generated.*' "$work/lrelease")"
    else
      fail "$name is not translated whole: $(cat "$work/lrelease")"
    fi
  done
else
  fail "translations/update.sh: $(cat "$work/lupdate")"
fi

# --- The language the locale chooses. ---------------------------------------
# ENVIRONMENT | PROGRAM ARGUMENTS | the start of the first line of the help
while IFS='|' read -r environment command start; do
  [ -n "$environment" ] || continue
  # shellcheck disable=SC2086
  first=$(env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE $environment QT_QPA_PLATFORM=offscreen \
          $command 2>&1 </dev/null | head -n 1)
  case $first in
    "$start"*) echo "ok: $environment $command: $first" ;;
    *) fail "$environment $command: '$first', not '$start...'" ;;
  esac
done <<EOF_TABLE
LANG=zh_CN.UTF-8|$ctl --help|用法：rfidctl
LANG=C|$ctl --help|Usage: rfidctl
LANG=C.UTF-8 LANGUAGE=zh_CN|$ctl --help|Usage: rfidctl
LANG=POSIX LANGUAGE=zh_CN|$ctl --help|Usage: rfidctl
LANG=en_US.UTF-8|$ctl --help|Usage: rfidctl
LANG=zh_CN.UTF-8 LC_MESSAGES=C|$ctl --help|Usage: rfidctl
LANG=C LC_ALL=zh_CN.UTF-8|$ctl --help|用法：rfidctl
LANG=fr_FR.UTF-8 LANGUAGE=zh_CN:en|$ctl --help|用法：rfidctl
LANG=zh_CN.UTF-8 LANGUAGE=en:zh_CN|$ctl --help|Usage: rfidctl
LANG=zh_TW.UTF-8|$ctl --help|Usage: rfidctl
LANG=zh_CN.UTF-8|$ctl sector read --help|用法：rfidctl sector read [选项]
LANG=zh_CN.UTF-8|$ctl --bogus|rfidctl: “--bogus”不是子命令
LANG=C.UTF-8|$ctl --bogus|rfidctl: '--bogus' is no verb
LANG=zh_CN.UTF-8|$ctl search --bogus|rfidctl: 未知选项“bogus”
LANG=zh_CN.UTF-8|$sim --help|用法：rfidsim [选项]
LANG=C.UTF-8|$sim --help|Usage: rfidsim [options]
LANG=zh_CN.UTF-8|$sim --seed x --reader 127.0.0.5|rfidsim: --seed“x”：应为 0 到 4294967295 之间的整数
LANG=zh_CN.UTF-8|$tool --help|用法：rfidtool [选项]
LANG=C.UTF-8|$tool --help|Usage: rfidtool [options]
LANG=zh_CN.UTF-8 DISPLAY=|timeout 10 $tool -platform xcb|rfidtool：没有可显示窗口的显示器
LANG=C DISPLAY=|timeout 10 $tool -platform xcb|rfidtool: no display to show the window on
EOF_TABLE

# --- Every kind of the table is named in Chinese. ---------------------------
# rfidctl names a kind by the table's English name, which its catalogue holds
# a second time for the translator: a name changed in one place only would
# show in English under zh_CN.
every=$(i=0; while [ $i -lt 256 ]; do printf '%02X ' $i; i=$((i + 1)); done)
# shellcheck disable=SC2086
"$ctl" decode --json $every A600 2>/dev/null | grep -o '"kind_name":"[^"]*"' | cut -d'"' -f4 | sort -u >"$work/kinds"
# shellcheck disable=SC2086
env -u LC_ALL -u LANGUAGE LANG=zh_CN.UTF-8 "$ctl" decode $every A600 >"$work/kinds.zh" 2>&1
untranslated=$(while IFS= read -r name; do grep -qF "$name" "$work/kinds.zh" && echo "$name"; done <"$work/kinds")
if [ "$(wc -l <"$work/kinds")" -ge 20 ] && [ -z "$untranslated" ]; then
  echo "ok: the $(wc -l <"$work/kinds") kinds of the table are named in Chinese"
else
  fail "kinds not named in Chinese under zh_CN: ${untranslated:-(no kinds listed)}"
fi

# --- Every help fits an 80-column terminal. ---------------------------------
"$ctl" --list-verbs | cut -f1 >"$work/verbs"
for lang in C.UTF-8 zh_CN.UTF-8; do
  widest=0 where=""
  {
    echo "$ctl"
    while IFS= read -r verb; do echo "$ctl $verb"; done <"$work/verbs"
    echo "$ctl netparams"
    echo "$ctl sector"
    echo "$sim"
    echo "$tool"
  } >"$work/helps"
  while IFS= read -r command; do
    # shellcheck disable=SC2086
    width=$(env -u LC_ALL -u LANGUAGE LANG=$lang QT_QPA_PLATFORM=offscreen $command --help 2>&1 </dev/null \
            | LC_ALL=C.UTF-8 wc -L)
    if [ "$width" -gt "$widest" ]; then widest=$width where=$command; fi
  done <"$work/helps"
  if [ "$widest" -le 79 ]; then
    echo "ok: every help under $lang fits 80 columns (widest: $widest, $where --help)"
  else
    fail "$where --help under $lang is $widest columns wide"
  fi
done

# --- Machine output, the same in every language. ----------------------------
printf 'serial,ip,device_no\n20-00-05-01,127.0.0.255,5\nzz,127.0.0.6,99999\n' >"$work/faulty.csv"
printf 'serial;location;ip\n20-00-05-01;\322\273\272\305\303\305;127.0.0.15.9\n' >"$work/gbk.csv"
while IFS='|' read -r name command; do
  [ -n "$name" ] || continue
  for lang in C.UTF-8 zh_CN.UTF-8; do
    # shellcheck disable=SC2086
    env -u LC_ALL -u LANGUAGE LANG=$lang QT_QPA_PLATFORM=offscreen $command >"$work/out.$lang" 2>/dev/null </dev/null
    echo "exit $?" >>"$work/out.$lang"
  done
  if cmp -s "$work/out.C.UTF-8" "$work/out.zh_CN.UTF-8" && [ -s "$work/out.C.UTF-8" ]; then
    echo "ok: $name: the same under C.UTF-8 and zh_CN.UTF-8"
  else
    fail "$name differs between C.UTF-8 and zh_CN.UTF-8:"
    diff "$work/out.C.UTF-8" "$work/out.zh_CN.UTF-8" | head -n 10
  fi
done <<EOF_TABLE
decode --json, datagrams too short or of no kind|$ctl decode --json C1C0 F2 A6 00
decode --json of a card report|$ctl decode --json C1C0A801E4010007000001020304A1B2
netparams apply --json, a refused plan|$ctl netparams apply --json $work/faulty.csv
netparams apply --json, a refused GBK plan|$ctl netparams apply --json $work/gbk.csv
decode --json, lines that are not hex|$ctl decode --json zz C1C0A 0x
EOF_TABLE

echo "languages: $failures failed"
[ $failures -eq 0 ]
