#!/bin/sh
# Installs what building, running and testing need on a fresh Debian 12 machine.
set -eu
PACKAGES="cmake g++ make qtbase5-dev qtbase5-dev-tools iproute2 util-linux \
xvfb xauth x11-utils imagemagick fonts-wqy-zenhei clang libclang-rt-14-dev libcsv-dev \
libpcap-dev tshark wireshark-common \
help2man lintian desktop-file-utils appstream librsvg2-bin dpkg-dev fakeroot file"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  # tshark asks whether non-root users may capture: no, without asking.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
fi
