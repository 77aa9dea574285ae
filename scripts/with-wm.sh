#!/usr/bin/env bash
# Runs a command on a virtual X display (Xvfb) under a real window manager (openbox), for the
# tests where stacking, focus or window placement matter. Usage: scripts/with-wm.sh command...
# Xvfb picks a free display, so parallel runs do not collide; both servers end with the
# command, whose exit code is returned. WITH_WM_SCREEN sets the screen (default 1280x1024x24).
set -euo pipefail
for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "with-wm: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

WORK=$(mktemp -d)
XVFB=""
WM=""
stop_servers() {
  if [ -n "$WM" ]; then kill "$WM" 2>/dev/null || true; fi
  if [ -n "$XVFB" ]; then kill "$XVFB" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  WM=""
  XVFB=""
}

cleanup() {
  stop_servers
  rm -rf "$WORK"
}
trap cleanup EXIT

# Starts Xvfb and openbox on a free display; fails (both stopped) when either does not come
# up. Xvfb picks a free display itself and writes its number once it is ready, so parallel
# runs never race for one.
start_servers() {
  : >"$WORK/display"
  Xvfb -displayfd 3 -screen 0 "${WITH_WM_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB=$!
  local number=""
  for _ in $(seq 1 200); do
    number=$(tr -dc '0-9' <"$WORK/display" 2>/dev/null || true)
    [ -n "$number" ] && break
    kill -0 "$XVFB" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$number" ]; then
    echo "with-wm: no X display could be started" >&2
    cat "$WORK/xvfb.log" >&2 || true
    return 1
  fi
  export DISPLAY=":$number"

  openbox >"$WORK/wm.log" 2>&1 &
  WM=$!
  # The window manager is in charge once it announces itself on the root window.
  for _ in $(seq 1 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then return 0; fi
    kill -0 "$WM" 2>/dev/null || break
    sleep 0.05
  done
  echo "with-wm: the window manager did not start on $DISPLAY" >&2
  cat "$WORK/wm.log" >&2 || true
  return 1
}

# A loaded machine now and then loses a server while it starts: try again on a fresh
# display before giving up.
started=""
for attempt in 1 2 3; do
  if start_servers; then started=1; break; fi
  stop_servers
  echo "with-wm: retrying ($attempt)" >&2
done
[ -n "$started" ] || exit 1

export QT_QPA_PLATFORM=xcb
set +e
"$@"
status=$?
set -e
exit "$status"
