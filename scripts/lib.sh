# What the scripts share; sourced from the top of the tree:  . scripts/lib.sh

# Installs what the project needs, once per run of the test command: the
# first script to call it exports RFID_SETUP_DONE for the scripts it starts.
ensure_setup() {
  if [ "${RFID_SETUP_DONE:-0}" != 1 ]; then
    sh scripts/setup.sh
    RFID_SETUP_DONE=1
    export RFID_SETUP_DONE
  fi
}

# Configures the build tree DIR (RelWithDebInfo unless an argument says
# otherwise; later -D arguments win). The normal, sanitizer, fuzz, benchmark
# and package trees all start here.
configure_build() {
  dir=$1
  shift
  ensure_setup
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# The first idiom of the scripts that run programs: running again inside the
# isolated network namespace (scripts/netns.sh). Such a script starts with
#
#   if ! inside_netns RFID_X_NETNS; then
#     ...what it does outside first (a build)...
#     enter_netns RFID_X_NETNS sh scripts/x.sh "$@"
#   fi
#
# enter_netns replaces this shell (exec) with COMMAND, normally the script
# itself, inside a namespace of its own, VAR=1 in its environment: that run
# goes on past the test, inside. Each script has its own VAR, so that one
# started from inside another's namespace still makes its own (another
# script's readers would hold its addresses), unless its caller sets its VAR
# on purpose.
inside_netns() {
  eval "[ \"\${$1:-}\" = 1 ]"
}
enter_netns() {
  export "$1=1"
  shift
  exec sh scripts/netns.sh "$@"
}

# The second: simulated readers in the background, and the wait until they
# listen. Called inside the namespace, from the top of the tree:
#
#   start_readers LOG COUNT CONSOLE RFIDSIM [ARGUMENT...]
#
# starts RFIDSIM with its arguments, everything it prints into LOG, and
# leaves its process id in $readers (for the script's clean-up, set before
# the wait). CONSOLE is a pipe to make at that path, held open for writing
# on descriptor 3, from which the readers take their commands (printf 'ic\n'
# >&3); "-" gives them none (standard input from /dev/null). Then it waits
# until LOG holds COUNT "listening" events, ten seconds at most, and fails
# when they did not come: whatever the readers printed is in LOG.
start_readers() {
  local log=$1 count=$2 console=$3
  shift 3
  if [ "$console" = - ]; then
    "$@" </dev/null >"$log" 2>&1 &
    readers=$!
  else
    mkfifo "$console"
    "$@" <"$console" >"$log" 2>&1 &
    readers=$!
    # Opening the pipe waits for the readers to open their end.
    exec 3>"$console"
  fi
  wait_for_lines "$log" '"event":"listening"' "$count"
}

# wait_for_lines FILE PATTERN COUNT: until FILE holds COUNT lines with
# PATTERN (grep -e), ten seconds at most; fails when it never does.
wait_for_lines() {
  for _ in $(seq 1 40); do
    [ "$(grep -c -e "$2" "$1" 2>/dev/null || true)" -ge "$3" ] && return 0
    sleep 0.25
  done
  return 1
}
