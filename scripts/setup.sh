#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, when they are missing. As
# root it installs them; otherwise it prints the one line to run and stops.
set -euo pipefail
# Each package with a rough size, in MB, of what it brings onto a fresh Debian
# 12 with its dependencies; shared dependencies make the sum an upper bound.
declare -A size_mb=(
  [build-essential]=220 [cmake]=45 [pkg-config]=1 [nlohmann-json3-dev]=1 [libcli11-dev]=1
  [libgtest-dev]=5 [libgmock-dev]=2 [libbenchmark-dev]=1 [libsdl2-dev]=55 [libsdl2-ttf-dev]=8
  [libpng-dev]=2 [fonts-dejavu-core]=3 [xdg-utils]=1 [libcurl4-openssl-dev]=10
  [default-jdk-headless]=260 [xvfb]=10 [x11-apps]=3 [xdotool]=1 [valgrind]=80 [python3]=25
  [emscripten]=600 [node-acorn]=1 [esbuild]=5 [nodejs]=60 [python3-fonttools]=15 [python3-brotli]=1
  [chromium]=300 [chromium-driver]=2 [python3-selenium]=2
  [libpq-dev]=5 [postgresql-15]=45 [libssl-dev]=10 [libcpp-httplib-dev]=5
)
packages=(build-essential cmake pkg-config nlohmann-json3-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-ttf-dev libpng-dev fonts-dejavu-core xdg-utils libcurl4-openssl-dev
  default-jdk-headless libpq-dev postgresql-15 libssl-dev libcpp-httplib-dev)
# With --display-tools, also what checks the window on a virtual display, by
# hand or in the X11 tests (which skip without it; CI installs it): Xvfb, xwd
# to capture the screen, xdotool to press keys and click.
# With --bench-tools, what bench/run.py needs: Python 3 to run it, Xvfb,
# valgrind for callgrind, openssl for the certificate of its local HTTPS
# server, and GNU time for the bot's peak memory.
# With --web, also what builds the page and runs the core's tests under
# node: emscripten (with node-acorn, which its JavaScript optimiser loads) and
# fontTools, which cuts the page's faces, and zopfli, which compresses its
# files for the server to send as they are, and esbuild, which minifies its
# scripts. With --browser, that and what the
# page's tests drive: headless chromium through WebDriver from python3.
for option in "$@"; do
  case "$option" in
    --display-tools) packages+=(xvfb x11-apps xdotool) ;;
    --bench-tools) packages+=(python3 xvfb valgrind openssl time) ;;
    --web) packages+=(emscripten node-acorn nodejs python3-fonttools python3-brotli zopfli esbuild) ;;
    --browser) packages+=(emscripten node-acorn nodejs python3-fonttools python3-brotli zopfli esbuild
      chromium chromium-driver python3-selenium) ;;
  esac
done
missing=()
total=0
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    missing+=("$p")
    total=$(( total + ${size_mb[$p]:-5} ))
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "quibbix: ${#missing[@]} Debian packages are missing (about ${total} MB with what they need); as root, run once:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "quibbix: installing ${#missing[@]} Debian packages, about ${total} MB with what they need: ${missing[*]}" >&2
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
