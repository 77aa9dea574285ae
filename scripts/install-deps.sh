#!/usr/bin/env bash
# Installs the Debian 12 packages the client, the emulator, the tests and the
# fuzzers need (as root, or through sudo).
# openbox and x11-utils (xprop): the window-manager tests (scripts/with-wm.sh); xdotool: a
# window-manager test that moves and minimises windows from outside the program as a member does;
# qt6-translations-l10n: Qt's own texts in Chinese; libsqlite3-dev: the schema upgrade;
# clang and libclang-rt-14-dev: the fuzzers.
#   scripts/install-deps.sh            installs what is missing (nothing to do: no apt run)
#   scripts/install-deps.sh --missing  only prints the missing packages, one a line
set -euo pipefail
PACKAGES=(
  cmake ninja-build g++ ccache clang libclang-rt-14-dev
  qt6-base-dev libqt6sql6-sqlite qt6-5compat-dev qt6-httpserver-dev qt6-websockets-dev
  libsodium-dev libchm-dev fp-utils sqlite3 libsqlite3-dev fonts-wqy-microhei libbenchmark-dev
  xvfb xauth openbox x11-utils xdotool qt6-translations-l10n
)

missing() {
  local installed p
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
    sed -n 's/ install ok installed$//p' || true)
  for p in "${PACKAGES[@]}"; do
    grep -qxF "$p" <<<"$installed" || echo "$p"
  done
}

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "install-deps: this script installs Debian 12 packages (dpkg and apt-get not found);" >&2
  echo "install-deps: install the equivalents of: ${PACKAGES[*]}" >&2
  exit 2
fi

if [ "${1:-}" = --missing ]; then
  missing
  exit 0
fi

mapfile -t TODO < <(missing)
if [ "${#TODO[@]}" = 0 ]; then
  echo "install-deps: every package is installed"
  exit 0
fi

SUDO=()
if [ "$(id -u)" != 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: missing packages: ${TODO[*]}" >&2
    echo "install-deps: run this script as root (sudo is not installed): su -c 'bash $0'" >&2
    exit 1
  fi
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${TODO[@]}"
