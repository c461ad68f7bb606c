#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks
# need. Does nothing when all of them are present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  pxlib-dev libcsv-dev python3-vobject
  libphonenumber-dev libqrencode-dev python3-phonenumbers python3-icalendar zbar-tools
  python3 python3-dbfread libdbd-xbase-perl fp-units-db fpc
  clang-14 libclang-rt-14-dev clang-format-14
  xvfb xauth imagemagick x11-utils xdotool xclip openbox poppler-utils
  fonts-liberation fonts-dejavu-core
  librsvg2-bin desktop-file-utils appstream lintian dpkg-dev man-db
  qtkeychain-qt6-dev radicale xandikos vdirsyncer python3-vobject apache2-utils openssl
  dbus gnome-keyring
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
