#!/usr/bin/env bash
# Runs a window test on a real X server: once on a bare Xvfb and once under a
# small window manager (openbox), which frames the window and places it as
# users' desktops do. Exits 77 (skipped) when Xvfb or openbox is missing.
set -euo pipefail
test_binary=$1
shift
for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped (scripts/setup-debian.sh installs it)"
    exit 77
  fi
done

scratch=$(mktemp -d)
xvfb=
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# A free display number, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$scratch/display")"
export QT_QPA_PLATFORM=xcb
export HOME="$scratch"   # openbox keeps its session files here

echo "== without a window manager ($DISPLAY)"
KT_WINDOW_MANAGER= "$test_binary" "$@"

# openbox now and then does not come up on a fresh server: try again, and
# show its log when it never does.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for attempt in 1 2 3; do
  openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    wm_ready && break
    sleep 0.1
  done
  wm_ready && break
  echo "openbox did not come up (attempt $attempt):"
  cat "$scratch/openbox.log"
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  wm=
done
if ! wm_ready; then
  echo "no window manager on $DISPLAY"
  exit 1
fi
echo "== under openbox"
KT_WINDOW_MANAGER=openbox "$test_binary" "$@"
