#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in its window
# (`--headless --control` to drive it from stdin instead, see docs/headless.md).
set -euo pipefail
cd "$(dirname "$0")/.."
# The window needs a display. With no arguments, say so before the build;
# with some, the game says it once it has read them, so a bad option is
# named first.
if [ "$#" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "quibbix: the window needs a display (DISPLAY or WAYLAND_DISPLAY is not set); without one, run scripts/play.sh --headless --control" >&2
  exit 1
fi
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(scripts/jobs.sh)" --target quibbix
exec -a quibbix ./build/quibbix "$@"
