#!/bin/sh
# Brings the catalogues of rfidctl's, rfidsim's and rfidtool's messages up to date with
# the sources: lupdate adds each new message unfinished (a translator then
# opens the catalogue in Qt Linguist: linguist translations/rfidctl_zh_CN.ts)
# and drops those the sources no longer have.
#
#   translations/update.sh            update translations/*.ts in place
#   translations/update.sh DIR        write the updated catalogues into DIR
#                                     (the languages check compares them)
#
# Each catalogue is made from its program's folder and the shared ones
# (cli/, record/). Ctl::both() and Sim::both() are tr() to lupdate. Without
# line numbers, so that moving code leaves the catalogues alone.
set -eu
cd "$(dirname "$0")/.."
out=${1:-translations}
lupdate=${LUPDATE:-lupdate}
for ts in translations/*_*.ts; do
  name=$(basename "$ts")
  case $name in
    rfidctl_*) sources="ctl cli record" ;;
    rfidsim_*) sources="sim cli record" ;;
    rfidtool_*) sources="app cli record" ;;
    *) echo "update.sh: no sources known for $name" >&2; exit 1 ;;
  esac
  [ "$out" = translations ] || cp "$ts" "$out/$name"
  # shellcheck disable=SC2086
  QT_SELECT=qt5 "$lupdate" -silent -no-obsolete -locations none -tr-function-alias tr+=both -I . \
    $sources -ts "$out/$name"
done
