#!/usr/bin/env bash
# Builds everything (tests and benchmarks too) with Clang 14, warnings as
# errors, in build-clang/. Pass --test to run the tests there as well.
# Pass --libc++ instead to build and run every test against clang's own
# standard library in build-libcxx/ (packages libc++-14-dev, libc++abi-14-dev
# and googletest, whose sources are built there): behaviour that hangs on the
# standard library's choices (the order clear() destroys in) shows there.
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=${CLANG_CXX:-clang++-14}
if ! command -v "$compiler" >/dev/null; then
    echo "check-clang: $compiler not found (Debian package clang-14)" >&2
    exit 1
fi
jobs=$(scripts/jobs.sh)
if [[ "${1:-}" == "--libc++" ]]; then
    if [[ ! -d /usr/lib/llvm-14/include/c++/v1 || ! -d /usr/src/googletest ]]; then
        echo "check-clang: --libc++ needs libc++-14-dev, libc++abi-14-dev and googletest" >&2
        exit 1
    fi
    # The benchmarks and the server are left out: Debian's benchmark and
    # cpp-httplib libraries are built for libstdc++.
    CC=clang-14 CXX="$compiler" cmake -S . -B build-libcxx -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBBIX_WERROR=ON \
        -DQUIBBIX_BENCH=OFF -DQUIBBIX_SERVER=OFF -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ \
        -DCMAKE_MODULE_LINKER_FLAGS=-stdlib=libc++ -DQUIBBIX_GTEST_SOURCE=/usr/src/googletest
    cmake --build build-libcxx -j "$jobs"
    export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
    ctest --test-dir build-libcxx --output-on-failure -j "$(( jobs < 4 ? jobs : 4 ))"
    exit 0
fi
CXX="$compiler" cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBBIX_WERROR=ON -DQUIBBIX_BENCH=ON
cmake --build build-clang -j "$jobs"
if [[ "${1:-}" == "--test" ]]; then
    ctest --test-dir build-clang --output-on-failure -j "$jobs"
fi
