#!/bin/sh
# Fails on every #include "folder/..." that points up or sideways against the
# layers of scripts/layers.txt, naming the file and line.
#
#   scripts/check-layers.sh [ROOT]               check the tree at ROOT (default: here)
#   scripts/check-layers.sh --self-test [ROOT]   also prove that the check fails on
#                                                a planted upward and a sideways include
set -eu

self_test=0
if [ "${1:-}" = --self-test ]; then
  self_test=1
  shift
fi
root=${1:-$(dirname "$0")/..}

check() {
  dir=$1
  find "$dir" -path "$dir/build*" -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print \
    | sed "s#^$dir/##" | sort \
    | (cd "$dir" && xargs awk -v layers="$dir/scripts/layers.txt" '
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
          if (index(target, "/") == 0) next      # beside the file itself
          split(target, tparts, "/")
          to = tparts[1]
          if (to == folder) next
          if (!(to in rank)) {
            printf "%s:%d: includes %s from %s, which is in no layer\n", FILENAME, FNR, target, to
            bad = 1
          } else if (rank[to] >= rank[folder]) {
            printf "%s:%d: %s (layer %d) includes %s (layer %d): %s\n", FILENAME, FNR, folder, rank[folder],
                   target, rank[to], rank[to] == rank[folder] ? "sideways" : "upward"
            bad = 1
          }
        }
        END { exit bad }')
}

if ! check "$root"; then
  echo "layers: includes against the layer order (see scripts/layers.txt)" >&2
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
fi
echo "layers: every include points down"
