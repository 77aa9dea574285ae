#!/usr/bin/env bash
# Installs the Debian 12 packages the client, the emulator and the tests need.
# openbox and x11-utils (xprop): the window-manager tests (scripts/with-wm.sh);
# qt6-translations-l10n: Qt's own texts in Chinese; libsqlite3-dev: the schema upgrade.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  cmake ninja-build g++ ccache clang libclang-rt-14-dev \
  qt6-base-dev libqt6sql6-sqlite qt6-5compat-dev qt6-httpserver-dev qt6-websockets-dev \
  libsodium-dev libchm-dev fp-utils sqlite3 libsqlite3-dev fonts-wqy-microhei libbenchmark-dev \
  xvfb xauth openbox x11-utils qt6-translations-l10n
