#!/usr/bin/env bash
# Where the real window opens, under a window manager (openbox) on Xvfb:
# first started, its whole frame, caption bar included, lies on the screen,
# centred; moved and closed, it opens where it was at the next start; a kept
# position off every screen is brought back onto the screen.
# Usage: placement.sh ZELVAN WIDTHxHEIGHT SCALE
set -euo pipefail
zelvan=$1 size=$2 scale=$3
width=${size%x*} height=${size#*x}

if [ -z "${ZELVAN_IN_XVFB:-}" ]; then
  exec env ZELVAN_IN_XVFB=1 xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" "$0" "$@"
fi

fail() { echo "placement ($size at $scale): $*" >&2; exit 1; }
wait_for() {
  local i
  for i in $(seq 300); do "$@" && return 0; sleep 0.1; done
  return 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/zelvan-placement.XXXXXX")
pid= wm=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$wm" ] && kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/config/nollwick"
conf=$work/config/nollwick/Zelvan.conf

openbox --sm-disable --config-file /dev/null >/dev/null 2>&1 &
wm=$!
wait_for eval 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"

# Starts the program and prints its frame once the window manager has framed
# it, as "X Y WIDTH HEIGHT" in device pixels.
start() {
  XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$zelvan" 2>/dev/null &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --class '^Zelvan$' | head -n 1) ||
    fail "no window appeared"
  wait_for eval "xprop -id $window _NET_FRAME_EXTENTS | grep -q =" || fail "the window got no frame"
  sleep 0.5  # the window takes its place again once it knows its frame
}
frame() {
  local info extents
  info=$(xwininfo -id "$window")
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  read -r left right top bottom <<<"$extents"
  local x y w h
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  echo $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))
}
on_screen() {
  local x y w h
  read -r x y w h <<<"$1"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$width" ] && [ $((y + h)) -le "$height" ]
}
stop() {
  xdotool windowfocus --sync "$window" key --clearmodifiers Escape
  wait_for eval '! kill -0 "$pid" 2>/dev/null' || fail "Esc did not end the program"
  wait "$pid" || fail "the program ended with a failure"
  pid=
}

start
first=$(frame)
echo "placement: $size at $scale, first frame $first"
on_screen "$first" || fail "the frame $first is not wholly on the screen"
read -r x y w h <<<"$first"
# Centred across; down, within the room that a panel may take at the top.
[ $(((2 * x + w - width) / 2)) -ge -2 ] && [ $(((2 * x + w - width) / 2)) -le 2 ] ||
  fail "the frame $first is not centred across the screen"
[ $((2 * y + h - height)) -ge -4 ] && [ $((2 * y + h - height)) -le 70 ] ||
  fail "the frame $first is not centred down the screen"

# Moved by hand (the window manager moves the frame), closed, started again.
xdotool windowmove "$window" 40 60
sleep 0.5
moved=$(frame)
stop
grep -q '^position=' "$conf" || fail "no position was kept"
start
again=$(frame)
[ "$again" = "$moved" ] || fail "opened at $again, not where it was closed ($moved)"
stop

# A position kept on a screen that is gone comes back onto this one.
sed -i 's/^position=.*/position=5000 4000/' "$conf"
start
back=$(frame)
on_screen "$back" || fail "a position off the screen gave the frame $back"
stop
echo "placement: centred and whole at first, back where it was, and on screen from far off"
