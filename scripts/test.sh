#!/usr/bin/env bash
# Builds the programs, tests and benchmarks with address and undefined-behaviour
# sanitizers and warnings as errors, then runs every test. The build folder is
# build-asan (or $BUILD_DIR); extra arguments go to ctest (e.g. -R login).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build-asan}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCLIENT_WERROR=ON -DCLIENT_SANITIZE=ON \
  -DCLIENT_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@"
