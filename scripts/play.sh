#!/usr/bin/env bash
# Builds the game and starts it: headless, driven by control commands typed on stdin.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v cmake >/dev/null && dpkg -s nlohmann-json3-dev libcli11-dev >/dev/null 2>&1 || {
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q && $SUDO apt-get install -y -q build-essential cmake nlohmann-json3-dev libcli11-dev libgtest-dev libbenchmark-dev
}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 2 --target quibbix
exec ./build/quibbix --headless --control "$@"
