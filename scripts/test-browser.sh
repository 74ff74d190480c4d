#!/usr/bin/env bash
# The page's tests in headless chromium through WebDriver: the page loads, a
# game played by clicks, preferences over a reload, the frame's shapes against
# the desktop's draw list, a screenshot. Builds the page (scripts/web.sh
# --build) when it is not there yet, unless QUIBBIX_WEB_DIR names another
# built page, and needs the desktop build in build/ (scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --browser
page="${QUIBBIX_WEB_DIR:-build-web/page}"
if [ ! -f "$page/index.html" ]; then
  if [ -n "${QUIBBIX_WEB_DIR:-}" ]; then
    echo "quibbix: no built page in $page" >&2
    exit 1
  fi
  scripts/web.sh --build
fi
if [ ! -x build/quibbix ]; then
  echo "quibbix: the browser tests compare with the desktop's build/quibbix; scripts/test.sh builds it" >&2
  exit 1
fi
QUIBBIX_WEB_DIR="$page" QUIBBIX_DESKTOP=build/quibbix /usr/bin/python3 -m unittest -v tests/web/test_page.py
