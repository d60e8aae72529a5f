#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Orvessa ERP needs.
# Idempotent: when everything is present it does nothing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache
  # interface and networking
  qt6-base-dev qt6-base-dev-tools qt6-networkauth-dev qt6-svg-dev libqt6svg6 libgl-dev
  # storage, cryptography, archives, spreadsheets, logging, credential store
  libsqlite3-dev libssl-dev libargon2-dev libzip-dev zlib1g-dev libxlsxwriter-dev libspdlog-dev
  qtkeychain-qt6-dev
  # tests, and the layer check's formatting rule (clang-format 14)
  libgtest-dev libgmock-dev poppler-utils xvfb xauth clang-format
  # a private session bus and a Secret Service, for the test against a real keyring
  dbus dbus-bin gnome-keyring
  # the plain tools the benchmark times backups and restores against
  sqlite3 zip unzip openssl
  # fonts: the rupee sign for PDFs, the interface font and colour emoji
  fonts-dejavu-core fonts-noto-core fonts-noto-color-emoji
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
