#!/usr/bin/env bash
# The HTTP library measurement of README's dependency list: the same small
# JSON route on cpp-httplib and on Boost.Beast, each with 8 worker threads
# pinned to two cores, read on 8 keep-alive connections from other cores.
#   bench/server/compare_http.sh [BUILD] [SECONDS]
set -euo pipefail
build="${1:-build}"
seconds="${2:-5}"
for server in quibbix_hello_httplib quibbix_hello_beast; do
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  taskset -c 0,1 "$build/$server" "$port" 8 &
  pid=$!
  sleep 0.5
  for round in 1 2; do
    echo "$server round $round: $(taskset -c 2-9 "$build/quibbix_server_bench" get "$port" /v1/health "$seconds" 8)"
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
