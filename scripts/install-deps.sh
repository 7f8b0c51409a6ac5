#!/usr/bin/env bash
# Installs every Debian 12 package that Velmora needs to build, run and test, when missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config mold lld lld-16
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qtkeychain-qt6-dev
  libsqlite3-dev sqlite3 libgumbo-dev libssl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  git openssl ca-certificates python3
  dbus dbus-x11 gnome-keyring libsecret-tools
  xvfb xauth breeze-icon-theme
  pkexec xdg-utils libcap2-bin
  caddy dnsmasq libnss3-tools curl dnsutils tar make
  swaks python3
  curl tar nodejs
  polkitd pkexec dbus libcap2-bin passwd util-linux iproute2 procps
  ruby ruby-rails bundler rake ruby-sqlite3
  tcsh fish zsh libglib2.0-bin
  libyaml-dev zlib1g-dev libffi-dev libreadline-dev xz-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Some Node.js packages (NodeSource's) bring npm themselves and conflict with Debian's npm.
command -v npm >/dev/null 2>&1 || missing+=(npm)
# The Gems tab's tests run the system's Ruby and Bundler against the system's gems.
for p in ruby bundler ruby-rails rake ruby-sqlite3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
