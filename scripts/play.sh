#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in its window
# (`--headless --control` to drive it from stdin instead, see docs/headless.md).
set -euo pipefail
cd "$(dirname "$0")/.."
headless=0
for arg in "$@"; do
  case "$arg" in --headless | --help | -h | --version) headless=1 ;; esac
done
# Without a display SDL would fall back to drawing nowhere; say so before the build.
if [ "$headless" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "quibbix: the window needs a display (DISPLAY or WAYLAND_DISPLAY is not set); without one, run scripts/play.sh --headless --control" >&2
  exit 1
fi
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(scripts/jobs.sh)" --target quibbix
exec -a quibbix ./build/quibbix "$@"
