#!/usr/bin/env bash
# Builds everything (tests and benchmarks too) with Clang 14, warnings as
# errors, in build-clang/. Pass --test to run the tests there as well.
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=${CLANG_CXX:-clang++-14}
if ! command -v "$compiler" >/dev/null; then
    echo "check-clang: $compiler not found (Debian package clang-14)" >&2
    exit 1
fi
jobs=$(scripts/jobs.sh)
CXX="$compiler" cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBBIX_WERROR=ON -DQUIBBIX_BENCH=ON
cmake --build build-clang -j "$jobs"
if [[ "${1:-}" == "--test" ]]; then
    ctest --test-dir build-clang --output-on-failure -j "$jobs"
fi
