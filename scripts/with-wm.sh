#!/usr/bin/env bash
# Runs a command on a virtual X display (Xvfb) under a real window manager (openbox), for the
# tests where stacking, focus or window placement matter. Usage: scripts/with-wm.sh command...
# Xvfb picks a free display, so parallel runs do not collide; both servers end with the
# command, whose exit code is returned.
set -euo pipefail
for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "with-wm: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

WORK=$(mktemp -d)
XVFB=""
WM=""
cleanup() {
  if [ -n "$WM" ]; then kill "$WM" 2>/dev/null || true; fi
  if [ -n "$XVFB" ]; then kill "$XVFB" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it is ready, so
# parallel runs never race for one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
NUMBER=""
for _ in $(seq 1 200); do
  NUMBER=$(tr -dc '0-9' <"$WORK/display" 2>/dev/null || true)
  [ -n "$NUMBER" ] && break
  kill -0 "$XVFB" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$NUMBER" ]; then
  echo "with-wm: no X display could be started" >&2
  cat "$WORK/xvfb.log" >&2 || true
  exit 1
fi
export DISPLAY=":$NUMBER"

openbox >"$WORK/wm.log" 2>&1 &
WM=$!
# The window manager is in charge once it announces itself on the root window.
ready=""
for _ in $(seq 1 200); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then ready=1; break; fi
  kill -0 "$WM" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$ready" ]; then
  echo "with-wm: the window manager did not start" >&2
  cat "$WORK/wm.log" >&2 || true
  exit 1
fi

export QT_QPA_PLATFORM=xcb
set +e
"$@"
status=$?
set -e
exit "$status"
