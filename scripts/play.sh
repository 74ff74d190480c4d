#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in its window
# (`--headless --control` to drive it from stdin instead, see docs/headless.md).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 2 --target quibbix
exec ./build/quibbix "$@"
