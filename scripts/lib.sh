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
