#!/usr/bin/env bash
# Builds the programs, tests and benchmarks with address and undefined-behaviour
# sanitizers and warnings as errors, then runs every test. The build folder is
# build-asan (or $BUILD_DIR); extra arguments go to ctest (e.g. -R login).
# On a machine without the packages it needs (Debian 12), it installs them
# first (scripts/install-deps.sh, as root or through sudo), or says how to.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build-asan}
JOBS=${JOBS:-$(nproc)}

can_install() {
  [ "$(id -u)" = 0 ] && return 0
  command -v sudo >/dev/null || return 1
  # sudo without a password, or a terminal to ask for one on.
  sudo -n true 2>/dev/null || [ -t 0 ]
}

status=0
missing=$(bash scripts/install-deps.sh --missing 2>/dev/null) || status=$?
if [ "$status" = 0 ] && [ -n "$missing" ]; then
  echo "test: missing packages: $(tr "\n" " " <<<"$missing")"
  if ! can_install; then
    echo "test: install them first, as root: bash scripts/install-deps.sh" >&2
    exit 1
  fi
  echo "test: installing them (scripts/install-deps.sh)"
  bash scripts/install-deps.sh
  missing=$(bash scripts/install-deps.sh --missing)
  if [ -n "$missing" ]; then
    echo "test: still missing after the install: $(tr "\n" " " <<<"$missing")" >&2
    exit 1
  fi
elif [ "$status" != 0 ]; then
  # Not Debian: the packages cannot be named here, the tools can.
  for tool in cmake ninja ctest g++ Xvfb openbox xprop; do
    command -v "$tool" >/dev/null || {
      echo "test: $tool is missing; install it (Debian 12: bash scripts/install-deps.sh)" >&2
      exit 1
    }
  done
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCLIENT_WERROR=ON -DCLIENT_SANITIZE=ON \
  -DCLIENT_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@"
