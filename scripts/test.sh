#!/usr/bin/env bash
# Installs what is missing, builds everything (warnings as errors when
# QUIBBIX_WERROR=ON) and runs every test. QUIBBIX_BUILD_TYPE sets the build
# type (RelWithDebInfo unless told); QUIBBIX_REQUIRE_JNI=ON stops at configure
# when the JNI bridge's tests cannot be built.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(scripts/jobs.sh)
cmake -S . -B build -DCMAKE_BUILD_TYPE="${QUIBBIX_BUILD_TYPE:-RelWithDebInfo}" -DQUIBBIX_WERROR="${QUIBBIX_WERROR:-OFF}" \
  -DQUIBBIX_REQUIRE_JNI="${QUIBBIX_REQUIRE_JNI:-OFF}" -DQUIBBIX_BENCH=ON
cmake --build build -j "$jobs"
# The window's tests need no display: SDL draws offscreen and plays to no device.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
ctest --test-dir build --output-on-failure -j "$(( jobs < 4 ? jobs : 4 ))"
