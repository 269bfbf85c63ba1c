#!/bin/sh
# Fails on every #include "folder/..." that points up or sideways against the
# layers of scripts/layers.txt, naming the file and line; and on every circle
# of includes inside a folder, where a unit (x.h with x.cpp) needs, through
# others or directly, a unit that needs it back, naming the units of the circle.
#
#   scripts/check-layers.sh [ROOT]               check the tree at ROOT (default: here)
#   scripts/check-layers.sh --self-test [ROOT]   also prove that the check fails on
#                                                a planted upward and a sideways include
#                                                and on planted circles, and passes a
#                                                planted chain without one
set -eu

self_test=0
if [ "${1:-}" = --self-test ]; then
  self_test=1
  shift
fi
root=${1:-$(dirname "$0")/..}

check() {
  dir=$1
  edges=$(mktemp)
  find "$dir" -path "$dir/build*" -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print \
    | sed "s#^$dir/##" | sort \
    | (cd "$dir" && xargs awk -v layers="$dir/scripts/layers.txt" -v edges="$edges" '
        BEGIN {
          level = 0
          while ((getline line < layers) > 0) {
            if (line ~ /^[ \t]*(#|$)/) continue
            level++
            n = split(line, names, /[ \t]+/)
            for (i = 1; i <= n; i++) if (names[i] != "") rank[names[i]] = level
          }
          bad = 0
        }
        FNR == 1 {
          split(FILENAME, parts, "/")
          folder = parts[1]
          if (!(folder in rank)) {
            printf "%s: folder %s is in no layer of scripts/layers.txt\n", FILENAME, folder
            bad = 1
            nextfile
          }
        }
        /^[ \t]*#[ \t]*include[ \t]*"/ {
          target = $0
          sub(/^[^"]*"/, "", target)
          sub(/".*$/, "", target)
          if (index(target, "/") == 0) target = folder "/" target   # beside the file itself
          split(target, tparts, "/")
          to = tparts[1]
          if (to == folder) {
            # A unit is a file without its extension: x.h and x.cpp are one.
            from_unit = FILENAME; sub(/\.[^.\/]*$/, "", from_unit)
            to_unit = target; sub(/\.[^.\/]*$/, "", to_unit)
            if (from_unit != to_unit) print from_unit, to_unit > edges
            next
          }
          if (!(to in rank)) {
            printf "%s:%d: includes %s from %s, which is in no layer\n", FILENAME, FNR, target, to
            bad = 1
          } else if (rank[to] >= rank[folder]) {
            printf "%s:%d: %s (layer %d) includes %s (layer %d): %s\n", FILENAME, FNR, folder, rank[folder],
                   target, rank[to], rank[to] == rank[folder] ? "sideways" : "upward"
            bad = 1
          }
        }
        END { exit bad }') || { rm -f "$edges"; return 1; }
  allowed="$dir/scripts/circle-exceptions.txt"
  if [ -f "$allowed" ]; then
    grep -v -x -F -f "$allowed" "$edges" >"$edges.kept" || true
    mv "$edges.kept" "$edges"
  fi
  circles "$edges"
  status=$?
  rm -f "$edges"
  return $status
}

# Each circle of the graph in the file of edges ("from to", a line each), by
# tsort, which names the units of every circle it meets.
circles() {
  [ -s "$1" ] || return 0
  loops=$(tsort "$1" 2>&1 >/dev/null) && return 0
  printf '%s\n' "$loops" | awk '
    /input contains a loop/ { if (n) print line; line = "includes go round in a circle:"; n = 0; next }
    { sub(/^tsort: /, ""); line = line " " $0; n++ }
    END { if (n) print line }' >&2
  return 1
}

if ! check "$root"; then
  echo "layers: includes against the layer order (see scripts/layers.txt), or in a circle" >&2
  exit 1
fi

if [ "$self_test" = 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  plant() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/scripts"
    cp "$root/scripts/layers.txt" "$work/tree/scripts/"
    mkdir -p "$work/tree/$(dirname "$1")"
    printf '#include "%s"\n' "$2" >"$work/tree/$1"
    if check "$work/tree" >/dev/null; then
      echo "layers: the check passed a planted include of $2 in $1" >&2
      exit 1
    fi
  }
  plant protocol/wire.h net/outlet.h        # upward
  plant net/outlet.h app/binding.h          # upward across layers
  plant net/udpendpoint.h record/capturefile.h  # upward: the tap's interface stays below its writer
  plant sim/simreader.cpp ctl/command.h     # sideways
  plant tests/tst_x.cpp scratch/thing.h     # a folder in no layer

  # Several files in one folder: a circle must fail, a chain must pass.
  plant_files() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/scripts"
    cp "$root/scripts/layers.txt" "$work/tree/scripts/"
    while [ $# -gt 0 ]; do
      mkdir -p "$work/tree/$(dirname "$1")"
      printf '#include "%s"\n' "$2" >>"$work/tree/$1"
      shift 2
    done
  }
  circle() {
    plant_files "$@"
    if check "$work/tree" 2>/dev/null; then
      echo "layers: the check passed a planted circle: $*" >&2
      exit 1
    fi
  }
  circle ctl/a.cpp ctl/b.h ctl/b.h ctl/a.h                      # two units, through a source
  circle ctl/a.h ctl/b.h ctl/b.cpp ctl/c.h ctl/c.h ctl/a.h      # three units
  circle net/a.cpp b.h net/b.cpp a.h                            # beside the file, no folder named
  plant_files ctl/a.cpp ctl/a.h ctl/a.cpp ctl/b.h ctl/b.cpp ctl/c.h ctl/c.h ctl/errors.h ctl/a.h ctl/errors.h
  if ! check "$work/tree" >/dev/null; then
    echo "layers: the check failed a planted chain without a circle" >&2
    exit 1
  fi
fi
echo "layers: every include points down, and no folder has a circle"
