#!/usr/bin/env bash
# One run of the real program in a real X window (Xvfb). The settings point at a
# copy of the examples; at opening E X I T has the focus and "Write 1" comes next,
# so Tab and Space press it. The deny file must then equal the one zelvan-deny
# writes for CN, and Esc must end the program. With a fourth argument, a
# screenshot of the window is saved there before Esc.
# Usage: realwindow.sh ZELVAN ZELVAN_DENY EXAMPLES_DIR [SCREENSHOT.png]
set -euo pipefail
zelvan=$1 deny=$2 examples=$3 shot=${4:-}

if [ -z "${ZELVAN_IN_XVFB:-}" ]; then
  exec env ZELVAN_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp" "$0" "$@"
fi

fail() { echo "realwindow: $*" >&2; exit 1; }
# Waits up to 30 seconds for a condition, polling.
wait_for() {
  local i
  for i in $(seq 300); do "$@" && return 0; sleep 0.1; done
  return 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/zelvan.XXXXXX")
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/cli" "$work/config/nollwick"
cp "$examples"/delegated-*-extended-latest "$work/data/"
cp "$examples"/delegated-*-extended-latest "$work/cli/"
conf=$work/config/nollwick/Zelvan.conf
{
  echo "[Search]"
  n=1
  for registry in afrinic apnic arin lacnic ripencc; do
    key=txtInPath
    [ "$n" -gt 1 ] && key=$key$n
    echo "$key=$work/data/delegated-$registry-extended-latest"
    n=$((n + 1))
  done
} >"$conf"
paths_before=$(grep '^txtInPath' "$conf")

# The program file must be called Zelvan: its name names the settings file.
[ "$(basename "$zelvan")" = Zelvan ] || fail "the program file is not called Zelvan"
XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb "$zelvan" &
pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --class Zelvan | head -n 1) ||
  fail "no window appeared"
wait_for grep -q '^ccName8=US' "$conf" || fail "the default codes were not stored"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Tab space

sums() { [ "$(grep -c '^#  Sum is' "$work/data/_CN.deny" 2>/dev/null)" = 5 ]; }
wait_for sums || fail "Write 1 did not write five parts to _CN.deny"
"$deny" --dir "$work/cli" CN >/dev/null
cmp "$work/data/_CN.deny" "$work/cli/_CN.deny" || fail "the window's deny file differs from zelvan-deny's"

if [ -n "$shot" ]; then
  sleep 1  # lets the window repaint after the command
  import -window "$window" "$shot"
fi

xdotool key --clearmodifiers Escape
wait_for eval '! kill -0 "$pid" 2>/dev/null' || fail "Esc did not end the program"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "the program ended with status $status"
[ "$(grep -c '^ccName[1-8]=' "$conf")" = 8 ] || fail "the eight codes are not all stored"
[ "$(grep '^txtInPath' "$conf")" = "$paths_before" ] || fail "the paths changed"
echo "realwindow: the window wrote the deny file and ended on Esc"
