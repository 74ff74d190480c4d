#!/usr/bin/env bash
# Installs what is missing, builds the page with emscripten into
# build-web/page and serves it on 127.0.0.1 (PORT, 8080 unless told), until
# Ctrl-C. `scripts/web.sh --build` only builds it.
set -euo pipefail
cd "$(dirname "$0")/.."
serve=1
for arg in "$@"; do
  case "$arg" in
    --build) serve=0 ;;
    *) echo "quibbix: scripts/web.sh takes only --build (PORT sets the port), not '$arg'" >&2; exit 2 ;;
  esac
done
port="${PORT:-8080}"
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "quibbix: PORT must be a port number, 1 to 65535, not '$port'" >&2
  exit 2
fi
scripts/setup.sh --web
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DQUIBBIX_WERROR="${QUIBBIX_WERROR:-OFF}" >/dev/null
cmake --build build-web -j "$(scripts/jobs.sh)" --target web_page
if [ "$serve" -eq 0 ]; then
  echo "quibbix: the page is in build-web/page"
  exit 0
fi
exec /usr/bin/python3 scripts/serve-page.py "$port" build-web/page
