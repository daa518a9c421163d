#!/usr/bin/env bash
# Where the real window opens, under a window manager (openbox, or icewm with
# its taskbar) on Xvfb: first started, its whole frame, caption bar included,
# lies in the work area that the window manager leaves, centred in it within
# 10 pixels; moved and closed, it opens where it was at the next start; a
# kept position off every screen is brought back onto the screen.
# Usage: placement.sh ZELVAN WIDTHxHEIGHT SCALE [openbox|icewm]
# shellcheck source=../support/strict.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/strict.sh"
zelvan=$1 size=$2 scale=$3 manager=${4:-openbox}
width=${size%x*} height=${size#*x}

if [ -z "${ZELVAN_IN_XVFB:-}" ]; then
  exec env ZELVAN_IN_XVFB=1 xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" "$0" "$@"
fi

fail() { echo "placement ($size at $scale under $manager): $*" >&2; exit 1; }
wait_for() {
  local i
  for i in $(seq 300); do "$@" && return 0; sleep 0.1; done
  return 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/zelvan-placement.XXXXXX")
pid= wm=
at_exit 'rm -rf "$work"'
at_exit '[ -z "$wm" ] || kill "$wm" 2>/dev/null'
at_exit '[ -z "$pid" ] || kill "$pid" 2>/dev/null'
mkdir -p "$work/config/nollwick"
conf=$work/config/nollwick/Zelvan.conf

# Starts the window manager, in the background, as $wm.
start_manager() {
  case $manager in
    openbox) openbox --sm-disable --config-file /dev/null >"$work/wm.log" 2>&1 & ;;
    # With its own defaults only, the taskbar at the bottom among them.
    icewm)
      mkdir -p "$work/icewm"
      ICEWM_PRIVCFG=$work/icewm icewm >"$work/wm.log" 2>&1 &
      ;;
    *) fail "unknown window manager" ;;
  esac
  wm=$!
}
managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
# On a busy machine a window manager now and then cannot open the display
# that answered a moment before, and gives up at once: it gets three tries.
for try in 1 2 3; do
  start_manager
  wait_for eval 'managing || ! kill -0 "$wm" 2>/dev/null' || true
  managing && break
  [ "$try" != 3 ] || fail "$manager did not start: $(tail -n 5 "$work/wm.log")"
  kill "$wm" 2>/dev/null || true
done
# The work area, as "X Y WIDTH HEIGHT": the screen less what panels take.
wait_for eval 'xprop -root _NET_WORKAREA | grep -q =' || fail "$manager tells no work area"
# Of the first desktop: the others follow it.
read -r area_x area_y area_w area_h _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')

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
  [ "$x" -ge "$area_x" ] && [ "$y" -ge "$area_y" ] &&
    [ $((x + w)) -le $((area_x + area_w)) ] && [ $((y + h)) -le $((area_y + area_h)) ]
}
stop() {
  xdotool windowfocus --sync "$window" key --clearmodifiers Escape
  wait_for eval '! kill -0 "$pid" 2>/dev/null' || fail "Esc did not end the program"
  wait "$pid" || fail "the program ended with a failure"
  pid=
}

start
first=$(frame)
read -r x y w h <<<"$first"
# How far the frame's middle lies right of and below the work area's, in pixels.
across=$(((2 * (x - area_x) + w - area_w) / 2))
down=$(((2 * (y - area_y) + h - area_h) / 2))
echo "placement: $size at $scale under $manager, work area $area_x $area_y $area_w $area_h," \
  "first frame $first, off the middle by $across across and $down down"
on_screen "$first" || fail "the frame $first is not wholly in the work area"
[ "$across" -ge -2 ] && [ "$across" -le 2 ] || fail "the frame $first is not centred across"
[ "$down" -ge -10 ] && [ "$down" -le 10 ] || fail "the frame $first is not centred down"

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
