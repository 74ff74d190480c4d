#!/usr/bin/env bash
# Builds the core and its GoogleTest suite with emscripten and runs the suite
# under node, in one process (the tests that need the executable, SDL or a
# JVM are left out: web/Web.cmake names them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --web
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DQUIBBIX_WERROR="${QUIBBIX_WERROR:-OFF}" >/dev/null
cmake --build build-web -j "$(scripts/jobs.sh)" --target quibbix_tests web_page
cmake --build build-web --target check_web
