#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer (the
# "asan" preset, in build-asan/) and runs them. JOBS sets the parallelism
# (default: scripts/jobs.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(scripts/jobs.sh)
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$(( jobs < 4 ? jobs : 4 ))"
