#!/bin/sh
# Builds the Debian package and checks it the way a technician meets it.
#
#   scripts/package.sh            build, package and check everything
#   scripts/package.sh --build    only configure and build the programs
#
# Configures build-package/ (Release, Debian's hardening flags), builds only
# what the package holds, runs `cpack -G DEB`, then lintian (no error or
# warning), groff -ww on every manual page, the bash completion, the
# documentation folder, no example.org anywhere,
# desktop-file-validate and appstreamcli validate --no-net on what the .deb
# installs. Then it unpacks the .deb into a throwaway root (never this
# machine's own system) and, from there: every program answers --version with
# the package's version; the installed rfidsim is found by a search inside an
# isolated network namespace, and by the installed `rfidctl search`; tshark,
# pointed at the throwaway root's plugin folder, loads the dissector. Prints
# the package's file list and lintian's result; exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib.sh

build=build-package

# --- Inside the isolated namespace: run what the package installed. --------
if [ "${1:-}" = --installed ]; then
  root=$2 version=$3 work=$4
  failures=0
  fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
  ask() { # ask PROGRAM OPTION: its answer on standard output, nothing if it failed
    QT_QPA_PLATFORM=offscreen timeout -k 2 8 "$root/usr/bin/$1" "$2" 2>/dev/null || true
  }

  for path in "$root"/usr/bin/*; do
    name=$(basename "$path")
    if ! ask "$name" --help | grep -q -e '--version'; then
      fail "$name --help does not offer --version"
      continue
    fi
    answer=$(ask "$name" --version | head -n 1)
    if [ "$answer" = "$name $version" ]; then
      echo "ok: $name --version: $answer"
    else
      fail "$name --version says '$answer', the package is $version"
    fi
  done

  # The companions speak the locale's language, from the catalogues the
  # package installed; English under C.
  for name in rfidctl rfidsim; do
    zh=$(env -u LC_ALL -u LANGUAGE LANG=zh_CN.UTF-8 QT_QPA_PLATFORM=offscreen timeout 8 "$root/usr/bin/$name" --help 2>&1 | head -n 1)
    en=$(env -u LANGUAGE LC_ALL=C QT_QPA_PLATFORM=offscreen timeout 8 "$root/usr/bin/$name" --help 2>&1 | head -n 1)
    case "$zh|$en" in
      用法：*"|Usage: "*) echo "ok: $name --help in Chinese under zh_CN.UTF-8, in English under C" ;;
      *) fail "$name --help under zh_CN.UTF-8 starts '$zh', under C '$en'" ;;
    esac
  done

  # One simulated reader; a search request (the one byte A6) from a UDP
  # socket of bash's must come back as its device information report: F2,
  # then the reader's address 127.0.0.5.
  # A reader that never listens fails the search below, which shows its log.
  start_readers "$work/rfidsim.log" 1 - \
    "$root/usr/bin/rfidsim" --reader 127.0.0.5 --no-power-on --keep-running || true
  answer=$(bash -c 'exec 3<>/dev/udp/127.0.0.5/39169 && printf "\246" >&3 &&
                    timeout 3 dd bs=1024 count=1 status=none <&3' | od -An -tx1 | tr -d ' \n')
  case "$answer" in
    f27f000005*) echo "ok: the installed rfidsim answers a search as reader 127.0.0.5" ;;
    *) fail "no search answer from the installed rfidsim (got '$answer'); its log:"
       cat "$work/rfidsim.log" ;;
  esac
  if timeout 10 "$root/usr/bin/rfidctl" search >"$work/rfidctl.out" 2>&1 \
     && grep -q '127\.0\.0\.5' "$work/rfidctl.out"; then
    echo "ok: rfidctl search finds reader 127.0.0.5"
  else
    fail "rfidctl search did not find reader 127.0.0.5:"
    cat "$work/rfidctl.out"
  fi
  kill "$readers" 2>/dev/null || true
  wait "$readers" 2>/dev/null || true
  exit $((failures > 0))
fi

# --- Build. ----------------------------------------------------------------
ensure_setup

# The build tree makes no `all` before installing (cpack): it builds just the
# package's contents, not the tests.
export DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow
configure_build "$build" -DCMAKE_BUILD_TYPE=Release -DRFID_BENCH=OFF -DRFID_PACKAGE=ON \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
if [ "${1:-}" = --build ]; then
  exec cmake --build "$build" --target rfidtool rfidsim rfidctl -j2
fi
cmake --build "$build" --target package-contents -j2

rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
set -- "$build"/*.deb
if [ $# -ne 1 ] || ! [ -f "$1" ]; then
  echo "FAIL: cpack made $# packages, not one: $*" >&2
  exit 1
fi
deb=$1

work=$(mktemp -d)
root=$work/root
trap 'rm -rf "$work"' EXIT
# Readable by the unprivileged user tshark runs as below.
chmod 755 "$work"
dpkg-deb -x "$deb" "$root"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "== $(basename "$deb"): files"
dpkg-deb -c "$deb" | awk '{ print $1, $3, $6 }'
echo "== control"
dpkg-deb -f "$deb" Package Version Section Depends Suggests

# --- Static checks of what the package installs. ---------------------------
echo "== checks"
package_version=$(dpkg-deb -f "$deb" Version)
version=${package_version%-*}
zcat "$root/usr/share/doc/rfidtool/changelog.Debian.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changelog_version" = "$package_version" ] \
  || fail "the changelog's last entry is $changelog_version, the package is $package_version"
head -n 1 "$root/usr/share/doc/rfidtool/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "copyright is not in the machine-readable format"

set -- "$root"/usr/share/applications/*.desktop
[ $# -eq 1 ] && [ -f "$1" ] || fail "not one desktop entry: $*"
desktop=$1
id=$(basename "$desktop" .desktop)
if desktop-file-validate "$desktop"; then echo "ok: desktop-file-validate"; else fail "desktop-file-validate"; fi
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = rfidtool ] && [ -x "$root/usr/bin/rfidtool" ] \
  || fail "the desktop entry starts '$exec_line', not the installed rfidtool"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
for size in 16 22 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
  file "$png" | grep -q "PNG image data, $size x $size," || fail "icon $png is not a ${size}x$size PNG"
done

metainfo=$root/usr/share/metainfo/$id.metainfo.xml
if appstreamcli validate --no-net "$metainfo"; then echo "ok: appstreamcli validate"; else fail "appstreamcli validate"; fi
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "the metainfo does not launch $id.desktop"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[ "$release" = "$version" ] || fail "the metainfo's newest release is $release, the package is $version"
for lang in zh_CN; do
  for element in name summary p; do
    grep -q "<$element xml:lang=\"$lang\">" "$metainfo" || fail "the metainfo has no $lang $element"
  done
done

# The manual pages: one for each program and each verb of rfidctl, in
# English and in Chinese; every one set by groff without a warning, without
# a word hyphenated at a line's end (a JSON key, an option, a page name), and
# the Chinese ones without a blank between two Chinese characters or beside
# a full-width mark, and without a line that starts with a closing mark.
"$root/usr/bin/rfidctl" --list-verbs | cut -f1 | tr ' ' '-' | sed 's/^/rfidctl-/' >"$work/verb-pages"
for page in $(cat "$work/verb-pages") rfidctl rfidsim rfidtool; do
  for dir in man1 zh_CN/man1; do
    [ -f "$root/usr/share/man/$dir/$page.1.gz" ] || fail "no manual page $dir/$page.1.gz"
  done
done
pages=0
for page in $(find "$root/usr/share/man" -name '*.1.gz' | sort); do
  pages=$((pages + 1))
  warnings=$(zcat "$page" | groff -k -man -ww -z -Tutf8 2>&1)
  [ -z "$warnings" ] || fail "groff -ww on ${page#"$root"}: $warnings"
  # As man shows it in an 80-column terminal.
  zcat "$page" | groff -k -man -Tutf8 -rLL=78n -P-cbou 2>/dev/null >"$work/page.txt"
  case $page in */zh_CN/*) chinese=1 ;; *) chinese=0 ;; esac
  bad=$(perl -Mutf8 -CSD -ne '
    BEGIN { $wide = qr/[\p{Han}\x{3000}-\x{303F}\x{FF00}-\x{FFEF}]/; $mark = qr/[，。；：、）」』”’！？》〉】（「『“‘《〈【]/ }
    print "hyphenated: $_" if /\x{2010}$/;
    next unless '"$chinese"';
    print "starts with a closing mark: $_" if /^\s*[，。；：、）」』”’！？》〉】]/;
    # A short tag of a list and its text, one blank apart where the text starts.
    s/^(\s*\S+) (?=\S)/length($1) == 13 ? "$1  " : "$1 "/e;
    s/^\s+//;
    print "a blank in a sentence: $_" if /$wide $wide|$mark \S|\S $mark/;
  ' "$work/page.txt" | head -n 3)
  [ -z "$bad" ] || fail "${page#"$root"} as shown: $bad"
done
echo "ok: $pages manual pages, groff -ww silent on each, none hyphenated, the Chinese set as Chinese is"
# A verb's page names its neighbours; the apply page shows a plan and its report.
zcat "$root/usr/share/man/man1/rfidctl-netparams-apply.1.gz" >"$work/apply.1"
for want in 'rfidctl\\-netparams\\-set' 'rfidctl\\-netparams\\-get' 'rfidctl\\-search' 'A PLAN AND ITS REPORT' \
            'dry run: would send F9'; do
  grep -q "$want" "$work/apply.1" || fail "rfidctl-netparams-apply(1) lacks $want"
done

# The bash completion, run from where the package put it.
if PATH="$root/usr/bin:$PATH" bash scripts/check-completion.sh \
     "$root/usr/share/bash-completion/completions/rfidctl" \
     "$root/usr/share/bash-completion/completions/rfidsim" >"$work/completion" 2>&1; then
  echo "ok: $(tail -n 1 "$work/completion")"
else
  fail "the installed completion:"
  cat "$work/completion"
fi

# The documentation folder, and no placeholder address anywhere.
for doc in changelog.gz changelog.Debian.gz copyright README.md examples/plan.csv examples/demo-card.txt \
  examples/prometheus.yml examples/rfid-alerts.yml examples/rfid-alerts.test.yml; do
  [ -s "$root/usr/share/doc/rfidtool/$doc" ] || fail "no /usr/share/doc/rfidtool/$doc"
done
zcat "$root/usr/share/doc/rfidtool/changelog.gz" | grep -q "^rfidtool $version " \
  || fail "the upstream changelog does not name release $version"
for word in rfidctl rfidsim dissector; do
  grep -q "$word" "$work/changelog" || fail "the Debian changelog does not name $word"
done
if grep -rl 'example\.org' "$root" >"$work/placeholders" || dpkg-deb -I "$deb" | grep -q 'example\.org'; then
  fail "example.org in the package: $(cat "$work/placeholders")"
fi
for lang in zh_CN; do
  for catalogue in rfidctl rfidsim rfidtool; do
    [ -s "$root/usr/share/rfidtool/translations/${catalogue}_$lang.qm" ] || fail "no ${catalogue}_$lang.qm"
  done
done

for path in "$root"/usr/bin/*; do
  name=$(basename "$path")
  grep -q "<binary>$name</binary>" "$metainfo" || fail "the metainfo does not provide $name"
  page=$root/usr/share/man/man1/$name.1.gz
  if ! [ -f "$page" ]; then
    fail "$name has no manual page"
  elif ! zcat "$page" | grep -q "^\.TH \"\{0,1\}$(echo "$name" | tr a-z A-Z)"; then
    fail "$page is not the manual page of $name"
  fi
done

# --- Run what the package installed, inside the isolated namespace. --------
sh scripts/netns.sh sh scripts/package.sh --installed "$root" "$version" "$work" \
  || failures=$((failures + 1))

# --- Wireshark finds the dissector where the package put it. ---------------
set -- "$root"/usr/lib/*/wireshark/plugins/*.lua
lua=$1
if ! [ -f "$lua" ]; then
  fail "the package holds no Wireshark dissector"
else
  global=$(tshark -G folders 2>/dev/null | sed -n 's/^Global Lua Plugins:[[:space:]]*//p')
  [ "$root$global/$(basename "$lua")" = "$lua" ] \
    || fail "the dissector is at ${lua#"$root"}; Wireshark's global Lua plugins are in $global"
  # Wireshark reads WIRESHARK_PLUGIN_DIR, in place of its global plugin
  # folder, only when not started with special privileges (root counts).
  as_user=""
  [ "$(id -u)" -ne 0 ] || as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
  mkdir "$work/home"
  chmod 777 "$work/home"
  run_tshark() {
    $as_user env HOME="$work/home" WIRESHARK_PLUGIN_DIR="$(dirname "$lua")" tshark "$@" 2>"$work/tshark.err"
  }
  if run_tshark -G plugins | grep -q "$(basename "$lua").*lua script"; then
    echo "ok: tshark loads $(basename "$lua")"
  else
    fail "tshark does not list $(basename "$lua") among its plugins"
  fi
  protocol=$(sed -n 's/.*Proto[[:space:]]*(\?[[:space:]]*"\([^"]*\)".*/\1/p' "$lua" | head -n 1)
  if [ -n "$protocol" ] && run_tshark -G protocols | cut -f 3 | grep -qx "$protocol"; then
    echo "ok: tshark knows protocol $protocol"
  else
    fail "tshark does not know the dissector's protocol '$protocol'"
  fi
  # The installed dissector holds the program's table of kinds: it names a
  # card report and judges one cut short as the program does.
  printf '000000 c1 c0 a8 01 e4 01 00 07 00 00 01 02 03 04\n000000 c1 c0 a8 01 e4 01 00 07 00\n' >"$work/c1.txt"
  if text2pcap -q -u 39169,39169 "$work/c1.txt" "$work/c1.pcap" >/dev/null 2>&1 && chmod 644 "$work/c1.pcap" \
      && run_tshark -r "$work/c1.pcap" -T fields -e _ws.col.Info -e _ws.expert.message >"$work/c1.out" \
      && [ "$(sed -n 1p "$work/c1.out")" = "$(printf 'IC card report, Device 00001, Card 01020304\t')" ] \
      && sed -n 2p "$work/c1.out" | grep -q 'Datagram too short for its kind: C1 (IC card report) needs at least 14'; then
    echo "ok: the installed dissector decodes a card report and judges a cut one"
  else
    fail "the installed dissector does not decode a card report as the program does: $(cat "$work/c1.out" 2>/dev/null)"
  fi
  if grep -qi 'lua' "$work/tshark.err"; then
    fail "tshark complains about the dissector:"
    cat "$work/tshark.err"
  fi
fi

echo "== lintian"
if lintian -I --pedantic "$deb" >"$work/lintian" 2>&1; then lintian_ok=1; else lintian_ok=0; fi
grep -v 'running with root privileges' "$work/lintian" || true
if [ $lintian_ok -eq 0 ] || grep -q '^[EW]:' "$work/lintian"; then
  fail "lintian reports errors or warnings"
else
  echo "lintian: no error, no warning"
fi

if [ $failures -gt 0 ]; then
  echo "package: $failures checks FAILED ($deb)"
  exit 1
fi
echo "package: all checks passed ($deb)"
