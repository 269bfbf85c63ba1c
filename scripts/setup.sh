#!/bin/sh
# Installs what building, running and testing need on a fresh Debian 12 machine.
set -eu
PACKAGES="cmake g++ make qtbase5-dev qtbase5-dev-tools iproute2 util-linux \
xvfb xauth x11-utils imagemagick fonts-wqy-zenhei clang libclang-rt-14-dev libcsv-dev \
libpcap-dev tshark wireshark-common \
help2man lintian desktop-file-utils appstream librsvg2-bin dpkg-dev fakeroot file \
qttools5-dev-tools qttools5-dev bash-completion groff-base man-db locales \
libmicrohttpd-dev libncurses-dev pkgconf tmux curl libqt5charts5-dev libqt5svg5-dev"
# Prometheus and promtool, for the watch's tests: the server is run by those
# tests alone, never as this machine's service.
SERVICES="prometheus"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
missing=""
missing_services=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
for p in $SERVICES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing_services="$missing_services $p"
done
if [ -n "$missing$missing_services" ]; then
  $SUDO apt-get update -qq
fi
if [ -n "$missing" ]; then
  # tshark asks whether non-root users may capture: no, without asking.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
fi
if [ -n "$missing_services" ]; then
  # Installed without starting them (a policy-rc.d that denies every start,
  # only for the install, unless the machine has one of its own) and without
  # their recommendations (node-exporter would be one more service).
  own_policy=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    own_policy=1
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod 755 /usr/sbin/policy-rc.d
  fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing_services || {
    [ -z "$own_policy" ] || $SUDO rm -f /usr/sbin/policy-rc.d
    exit 1
  }
  [ -z "$own_policy" ] || $SUDO rm -f /usr/sbin/policy-rc.d
fi
# Nor started at the next boot: the tests run their own server.
for p in $SERVICES; do
  if command -v systemctl >/dev/null 2>&1 && systemctl is-enabled "$p" >/dev/null 2>&1; then
    $SUDO systemctl disable "$p" >/dev/null 2>&1 || true
  fi
  if [ -x /etc/init.d/"$p" ] && command -v update-rc.d >/dev/null 2>&1; then
    $SUDO update-rc.d "$p" disable >/dev/null 2>&1 || true
  fi
done
# The Chinese manual pages are written by help2man in the zh_CN.UTF-8
# locale, and the languages check runs the programs in it.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  $SUDO sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi
