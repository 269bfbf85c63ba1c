#!/bin/bash
# Runs rfidctl's bash completion (packaging/completion.sh makes it) the way
# bash-completion runs it at a prompt, for partial command lines, and checks
# the candidates: each line of the table below is a command line, then " => ",
# then the candidates it must offer, in order; "!" before a word: one it
# must not offer. Files for plans and captures come from a folder made here.
#
#   scripts/check-completion.sh COMPLETION_FILE...
set -u
framework=/usr/share/bash-completion/bash_completion
[ -f "$framework" ] || { echo "FAIL: bash-completion is not installed ($framework)"; exit 1; }
# shellcheck disable=SC1090
. "$framework"
for completion in "$@"; do
  # shellcheck disable=SC1090
  . "$completion"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch plan.csv site.csv notes.txt session.pcap
mkdir plans

candidates() { # the command line, as typed so far: its candidates, sorted, one a line
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local registered
  registered=$(complete -p "${COMP_WORDS[0]}" 2>/dev/null) || return
  local function=${registered#*-F }
  function=${function%% *}
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

failures=0
checked=0
while IFS= read -r row; do
  [ -z "$row" ] && continue
  line=${row%% => *}
  want=${row#* => }
  got=$(candidates "$line" | tr '\n' ' ')
  checked=$((checked + 1))
  ok=1
  for word in $want; do
    case $word in
      !*) [[ " $got " == *" ${word#!} "* ]] && ok=0 ;;
      *) [[ " $got " == *" $word "* ]] || ok=0 ;;
    esac
  done
  if [ $ok = 1 ]; then
    echo "ok: '$line' => $got"
  else
    echo "FAIL: '$line' offers: $got; wanted: $want"
    failures=$((failures + 1))
  fi
done <<'TABLE'
rfidctl  => search listen display voice tts relay sector netparams decode watch --help --version
rfidctl se => search sector !listen
rfidctl sector  => read write key active --help !search
rfidctl netparams a => apply !get
rfidctl search --s => --subnet --seconds !--to
rfidctl sector read --key => --key --key-type !--sector
rfidctl sector read --key-type  => A B
rfidctl relay  => on off
rfidctl relay on --re => --relay --relay-delay
rfidctl netparams apply  => plan.csv site.csv plans !notes.txt !session.pcap
rfidctl netparams apply --dr => --dry-run
rfidctl listen --capture s => session.pcap
rfidctl listen --log n => notes.txt
rfidctl decode --j => --json !--csv
rfidctl display --to  => !--json
rfidctl wa => watch
rfidctl watch --pl => --plan !--to
rfidctl watch --plan  => plan.csv site.csv !notes.txt !session.pcap
rfidctl watch --me => --metrics
rfidsim --rea => --reader
rfidsim --arrivals  => constant poisson
rfidsim --log n => notes.txt
rfidsim --seed  => !notes.txt
rfidsim --merge  => notes.txt session.pcap
TABLE

echo "completion: $checked command lines, $failures failed"
[ $failures -eq 0 ]
