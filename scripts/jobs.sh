#!/usr/bin/env bash
# Prints how many compile jobs this machine can take: one a core, and no more
# than its free memory holds (about 1.5 GiB a job, sanitizer builds included).
# JOBS overrides.
set -euo pipefail
if [ -n "${JOBS:-}" ]; then
  echo "$JOBS"
  exit 0
fi
cores=$(nproc)
kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
by_memory=$(( kib / (1536 * 1024) ))
jobs=$(( cores < by_memory ? cores : by_memory ))
echo $(( jobs < 1 ? 1 : jobs ))
