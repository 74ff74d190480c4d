#!/usr/bin/env bash
# Installs what is missing, builds the leaderboard server and the page, makes
# a PostgreSQL cluster of its own in the data folder (as an unprivileged user,
# also when run as root; no system service is touched), starts it on a local
# socket and the server on http://127.0.0.1:PORT/ (8390 unless told) with the
# page beside the API, until Ctrl-C stops both. QUIBBIX_SERVER_DATA is the
# folder of the cluster and the signing key (default: the user's data folder).
# `--no-page` serves the API alone, without building the page.
set -euo pipefail
cd "$(dirname "$0")/.."
page=1
for arg in "$@"; do
  case "$arg" in
    --no-page) page=0 ;;
    *) echo "quibbix: scripts/server.sh takes only --no-page (PORT and QUIBBIX_SERVER_DATA set the rest), not '$arg'" >&2; exit 2 ;;
  esac
done
port="${PORT:-8390}"
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "quibbix: PORT must be a port number, 1 to 65535, not '$port'" >&2
  exit 2
fi
if [ -n "${QUIBBIX_SERVER_DATA:-}" ]; then
  data="$QUIBBIX_SERVER_DATA"
elif [[ "${XDG_DATA_HOME:-}" == /* ]]; then
  data="$XDG_DATA_HOME/quibbix-server"
else
  data="${HOME:?quibbix: no HOME; set QUIBBIX_SERVER_DATA}/.local/share/quibbix-server"
fi
mkdir -p "$data"
data="$(cd "$data" && pwd)"

scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBBIX_WERROR="${QUIBBIX_WERROR:-OFF}" >/dev/null
cmake --build build -j "$(scripts/jobs.sh)" --target quibbix-server
page_args=()
if [ "$page" -eq 1 ]; then
  scripts/web.sh --build
  page_args=(--page build-web/page)
fi

pg=/usr/lib/postgresql/15/bin
cluster="$data/postgres"
# PostgreSQL never runs as root: as root the cluster belongs to a system
# user of its own, made once.
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  if ! id quibbix-db >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin quibbix-db
  fi
  mkdir -p "$cluster"
  chown quibbix-db "$cluster"
  chmod 0700 "$cluster"
  as_owner=(runuser -u quibbix-db --)
fi
if [ ! -f "$cluster/PG_VERSION" ]; then
  echo "quibbix: making the database cluster in $cluster" >&2
  "${as_owner[@]}" "$pg/initdb" -D "$cluster" -U quibbix --auth=trust -E UTF8 --locale=C >/dev/null
fi
socket="$cluster"
"${as_owner[@]}" "$pg/pg_ctl" -D "$cluster" -l "$cluster/server.log" -w -o \
  "-c listen_addresses='' -c unix_socket_directories=$socket -c unix_socket_permissions=0700" start >/dev/null
stop_postgres() {
  "${as_owner[@]}" "$pg/pg_ctl" -D "$cluster" -m fast -w stop >/dev/null || true
}
trap stop_postgres EXIT
conn="host=$socket user=quibbix dbname=quibbix"
if ! "${as_owner[@]}" "$pg/psql" -h "$socket" -U quibbix -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = 'quibbix'" | grep -q 1; then
  "${as_owner[@]}" "$pg/createdb" -h "$socket" -U quibbix quibbix
fi
echo "quibbix: the database is on $socket; its log is $cluster/server.log" >&2
if [ "$page" -eq 1 ]; then
  echo "quibbix: the page plays on this server's boards at http://127.0.0.1:$port/?online" >&2
fi
# The server prints http://127.0.0.1:PORT/ once it serves; Ctrl-C reaches
# both, and the trap stops the database after the server.
# Each replay builds and frees a scene's thousands of small blocks: a deeper
# per-thread cache of freed blocks hands them to the next game (a tenth off
# a replay, bench/README.md).
GLIBC_TUNABLES="${GLIBC_TUNABLES:-glibc.malloc.tcache_count=1000}" \
  build/quibbix-server --database "$conn" --data "$data" --port "$port" "${page_args[@]}" &
server=$!
trap 'kill -TERM $server 2>/dev/null || true' INT TERM
wait $server || true
wait $server 2>/dev/null || true
