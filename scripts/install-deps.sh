#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Velkor need.
# Idempotent: when every package is already there it returns at once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-webengine-dev qt6-multimedia-dev qt6-charts-dev libqt6sql6-sqlite
  libcurl4-openssl-dev libsqlite3-dev libcpp-httplib-dev libssl-dev openssl
  libsecret-1-dev gnome-keyring dbus-daemon libglib2.0-bin
  xvfb xauth fonts-noto-cjk clang-format
  wrk sqlite3
  postgresql postgresql-contrib libpq-dev
  qt6-translations-l10n desktop-file-utils appstream
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing: ${missing[*]}"
# The package manager's own progress goes to a log that is shown only when it fails.
log=$(mktemp)
if ! { $SUDO apt-get update -qq &&
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Use-Pty=0 "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "installing the packages failed" >&2
  exit 1
fi
rm -f "$log"
echo "installed ${#missing[@]} packages"
