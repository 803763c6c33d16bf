#!/usr/bin/env bash
# Installs the Debian packages Vellor needs to build, run and test, when any is missing.
# As root it runs apt-get itself; otherwise it prints the exact command and fails.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libcurl4-openssl-dev libicu-dev libyaml-cpp-dev nlohmann-json3-dev libre2-dev
  libsdl2-dev libsdl2-image-dev libpng-dev libjpeg-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libharfbuzz-dev fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
  libgnutls28-dev gnutls-bin libmd4c-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libwebkit2gtk-4.1-dev libglib2.0-dev
  ngircd inspircd microsocks python3 xvfb xdotool gdb
  desktop-file-utils appstream dpkg-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Vellor needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# The IRC servers are used by the tests, started on their own ports; keep the packages
# from starting system daemons while they install.
printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d.vellor
chmod +x /usr/sbin/policy-rc.d.vellor
had_policy=0
[ -e /usr/sbin/policy-rc.d ] && had_policy=1
[ $had_policy -eq 0 ] && cp /usr/sbin/policy-rc.d.vellor /usr/sbin/policy-rc.d
apt-get install -y -q --no-install-recommends "${missing[@]}"
[ $had_policy -eq 0 ] && rm -f /usr/sbin/policy-rc.d
rm -f /usr/sbin/policy-rc.d.vellor
