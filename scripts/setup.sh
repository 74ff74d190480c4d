#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, when they are missing. As
# root it installs them; otherwise it prints the one line to run and stops.
set -euo pipefail
packages=(build-essential cmake pkg-config nlohmann-json3-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libpng-dev fonts-dejavu-core xdg-utils)
# With --display-tools, also what checks the window by hand on a virtual
# display: Xvfb, xwd to capture the screen, xdotool to press keys and click.
if [ "${1:-}" = "--display-tools" ]; then
  packages+=(xvfb x11-apps xdotool)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "quibbix: missing Debian packages; run this once, then try again:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
