#!/bin/sh
# Installs what building, running and testing need on a fresh Debian 12 machine.
set -eu
PACKAGES="cmake g++ make qtbase5-dev qtbase5-dev-tools iproute2 util-linux \
xvfb xauth x11-utils imagemagick fonts-wqy-zenhei clang libclang-rt-14-dev libcsv-dev \
libpcap-dev tshark wireshark-common \
help2man lintian desktop-file-utils appstream librsvg2-bin dpkg-dev fakeroot file \
qttools5-dev-tools qttools5-dev bash-completion groff-base man-db locales"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update -qq
  # tshark asks whether non-root users may capture: no, without asking.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
fi
# The Chinese manual pages are written by help2man in the zh_CN.UTF-8
# locale, and the languages check runs the programs in it.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  $SUDO sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi
