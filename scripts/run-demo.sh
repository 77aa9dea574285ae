#!/usr/bin/env bash
# Sets up this machine (Debian 12), builds, starts the portal emulator with its
# seed data on a free loopback port, points the client at it and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --target portal-client portal-emulator client_data

DATA_DIR=${PORTAL_DATA:-"${XDG_DATA_HOME:-$HOME/.local/share}/portal-client/emulator"}
mkdir -p "$DATA_DIR"
SEED=()
if [ -z "$(ls -A "$DATA_DIR")" ]; then SEED=(--seed); fi

OUT=$(mktemp)
build/bin/portal-emulator --port 0 --data "$DATA_DIR" "${SEED[@]}" --log "$DATA_DIR/requests.log" >"$OUT" 2>&1 &
EMULATOR=$!
trap 'kill "$EMULATOR" 2>/dev/null || true; rm -f "$OUT"' EXIT
LINE=""
for _ in $(seq 1 100); do
  LINE=$(head -n 1 "$OUT" || true)
  case "$LINE" in listening\ on\ *) break ;; esac
  if ! kill -0 "$EMULATOR" 2>/dev/null; then cat "$OUT"; exit 1; fi
  sleep 0.1
done
ADDRESS=${LINE#listening on }
echo "portal emulator at $ADDRESS (data in $DATA_DIR)"

# The client's settings: section "config"; only the server address is rewritten.
CONF="${XDG_CONFIG_HOME:-$HOME/.config}/portal-client/portal-client.ini"
mkdir -p "$(dirname "$CONF")"
if [ ! -f "$CONF" ]; then
  printf '[config]\nWebServer=%s\nAccessType=0\nProxy=\nUnicode=1\nAutoDial=0\nAutoPeer=0\nPageSize=10\nViewPict=0\n' \
    "$ADDRESS" >"$CONF"
elif grep -q '^WebServer=' "$CONF"; then
  sed -i "s|^WebServer=.*|WebServer=$ADDRESS|" "$CONF"
else
  sed -i "s|^\[config\]|[config]\nWebServer=$ADDRESS|" "$CONF"
  grep -q '^\[config\]' "$CONF" || printf '[config]\nWebServer=%s\n' "$ADDRESS" >>"$CONF"
fi

build/bin/portal-client
