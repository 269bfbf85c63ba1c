#!/bin/sh
# Proves every command the README shows: each "$ " line of its code blocks
# either runs here, inside the isolated network namespace against two
# simulated readers (127.0.0.5-6) and with the programs of the build tree on
# PATH, or is one that the test command runs itself. A command of neither
# kind, or one that fails, fails the check and is named.
#
# (iconv too, which makes a file the next command reads.)
#
#   scripts/check-readme.sh [BUILD_DIR]      (default: build)
set -eu
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac

. scripts/lib.sh
inside_netns RFID_README_NETNS || enter_netns RFID_README_NETNS sh scripts/check-readme.sh "$build"

export PATH="$build/ctl:$build/sim:$build:$PATH"
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
readers=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$readers" ] && kill "$readers" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The readers, with the demo card; their console is a pipe held open here.
# Readers that never listen fail the commands that need them, each named.
start_readers "$work/readers.log" 2 "$work/console" \
  rfidsim --reader 127.0.0.5-6 --card-file "$root/sim/demo-card.txt" --no-power-on || true

# The commands, in the README's order; a "```csv NAME" block becomes file NAME.
awk -v dir="$work" '
  /^```/ {
    if (inblock) { inblock = 0; file = ""; next }
    inblock = 1
    split(substr($0, 4), info, " ")
    file = info[2] != "" ? dir "/" info[2] : ""
    if (file != "") printf "" > file
    next
  }
  inblock && file != "" { print > file; next }
  inblock && /^\$ / { print substr($0, 3) }
' README.md >"$work/commands"

failures=0
checked=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
runs_in_test_command() { grep -q -e "$1" scripts/test.sh; }

while IFS= read -r command; do
  checked=$((checked + 1))
  case $command in
    "./scripts/test.sh")
      echo "ok (the test command itself, what CI runs): $command" ;;
    "sudo apt install ./rfidtool_"*)
      # scripts/package.sh installs the package into a throwaway root and
      # runs the installed programs from there.
      if runs_in_test_command 'scripts/package.sh'; then
        echo "ok (scripts/package.sh installs the package and runs it): $command"
      else
        fail "$command: the package check is not in the test command"
      fi ;;
    "./scripts/run.sh")
      # It builds (as the test command does) and starts the window in a
      # namespace: the window must come up and keep running.
      if (cd "$work" && timeout 5 rfidtool </dev/null >"$work/window.log" 2>&1); then
        fail "$command: the window ended by itself"
      elif [ $? -ne 124 ]; then
        fail "$command: the window did not start: $(tail -n 3 "$work/window.log")"
      else
        echo "ok (the window it starts runs): $command"
      fi ;;
    "./scripts/demo.sh")
      # Its part inside a namespace of its own (its readers and window bind
      # what this check's do): a card on the first reader must be answered
      # by the window on the reader's display, then quit.
      if (sleep 2; printf 'ic\n'; sleep 3; printf 'quit\n') \
           | RFID_DEMO_NETNS=1 timeout 60 sh scripts/netns.sh sh scripts/demo.sh >"$work/demo.log" 2>&1 \
         && grep -q '卡号:2018915346' "$work/demo.log"; then
        echo "ok (the window answered a card on the demo's reader): $command"
      else
        fail "$command: $(tail -n 3 "$work/demo.log")"
      fi ;;
    rfidtool\ *)
      # The window with its options: it must come up, keep running and write
      # the bind line into a log it was given.
      if (cd "$work" && eval "timeout 5 $command" </dev/null) >"$work/out" 2>&1; then
        fail "$command: the window ended by itself: $(tail -n 3 "$work/out")"
      elif [ $? -ne 124 ]; then
        fail "$command: $(tail -n 3 "$work/out")"
      elif case $command in *--log*) ! grep -q 'Socket is bind to' "$work"/*.log ;; *) false ;; esac; then
        fail "$command: no bind line in its log"
      else
        echo "ok (the window runs with them): $command"
      fi ;;
    rfidctl\ listen*)
      # A card comes and goes while it listens.
      (sleep 1; echo ic >&3; sleep 0.5; echo remove >&3) &
      card=$!
      if (cd "$work" && eval "timeout 20 $command" </dev/null) >"$work/out" 2>&1; then
        echo "ok: $command"
      else
        fail "$command: $(tail -n 3 "$work/out")"
      fi
      wait "$card" ;;
    rfidctl\ sector*)
      echo ic >&3
      sleep 0.3
      if (cd "$work" && eval "timeout 20 $command" </dev/null) >"$work/out" 2>&1; then
        echo "ok: $command"
      else
        fail "$command: $(tail -n 3 "$work/out")"
      fi ;;
    rfidsim\ *--load*|rfidsim\ *--stages*|rfidsim\ *--find-limit*|rfidsim\ *--replay*|rfidsim\ *--capture*)
      # A load test (a ramp, a limit, a replay) needs a server, and readers
      # whose session is captured want one too: the window, started for it
      # and ended after.
      (cd "$work" && exec rfidtool </dev/null >"$work/window.log" 2>&1) &
      window=$!
      sleep 1.5
      # Exit 0: every rule held; or the "# exits N" after it (a run the
      # README shows failing).
      expected=$(printf '%s\n' "$command" | sed -n 's/.*# exits \([0-9][0-9]*\).*/\1/p')
      if (cd "$work" && eval "timeout 60 $command" </dev/null) >"$work/out" 2>&1; then
        status=0
      else
        status=$?
      fi
      if [ "$status" -eq "${expected:-0}" ]; then
        echo "ok (exit $status against the window): $command"
      else
        fail "$command: exit $status, not ${expected:-0}: $(tail -n 3 "$work/out")"
      fi
      kill "$window" 2>/dev/null || true
      wait "$window" 2>/dev/null || true ;;
    rfidctl\ *|rfidsim\ *|tshark\ *|iconv\ *)
      # "# exits N" after a command: it must end with N (a refusal the README shows).
      expected=$(printf '%s\n' "$command" | sed -n 's/.*# exits \([0-9][0-9]*\).*/\1/p')
      if (cd "$work" && ln -sfn "$build" build && ln -sfn "$root/sim" sim \
          && eval "timeout 30 $command" </dev/null) >"$work/out" 2>&1; then
        status=0
      else
        status=$?
      fi
      if [ "$status" -eq "${expected:-0}" ]; then
        echo "ok (exit $status): $command"
      else
        fail "$command: exit $status, not ${expected:-0}: $(tail -n 3 "$work/out")"
      fi ;;
    *)
      fail "$command: neither run by this check nor by the test command" ;;
  esac
done <"$work/commands"

[ "$checked" -gt 0 ] || fail "the README shows no command"
echo "readme: $checked commands, $failures failed"
[ "$failures" -eq 0 ]
