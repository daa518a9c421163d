#!/usr/bin/env bash
# One run of the real program in a real X window (Xvfb). The settings point at a
# copy of the examples; at opening E X I T has the focus and "Write 1" comes next,
# so Tab and Space press it. The deny file must then equal the one zelvan-deny
# writes for CN. Three Tabs on, slot 1's " < < " opens the chooser in the folder
# of the stored path, where a file typed into it becomes slot 1's stored path.
# A right click on the window's background offers the About item, and its
# mnemonic opens the box, which Enter closes. Ctrl+O opens the Options, where
# the keyboard picks nginx, both families and replacing; "Write 1" then
# replaces the list with what `zelvan-deny --family both --format nginx
# --replace CN` writes, less the comment lines it puts first. Esc must end the
# program. All of it under a window manager (openbox). With a fourth argument,
# a screenshot of the window is saved there, and chooser.png, about.png and
# options.png beside it.
# Usage: realwindow.sh ZELVAN ZELVAN_DENY EXAMPLES_DIR [SCREENSHOT.png]
# shellcheck source=../support/strict.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/strict.sh"
zelvan=$1 deny=$2 examples=$3 shot=${4:-}

if [ -z "${ZELVAN_IN_XVFB:-}" ]; then
  exec env ZELVAN_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp" "$0" "$@"
fi

fail() { echo "realwindow: $*" >&2; exit 1; }
openbox --sm-disable --config-file /dev/null >/dev/null 2>&1 &
wm=$!
# Waits up to 30 seconds for a condition, polling.
wait_for() {
  local i
  for i in $(seq 300); do "$@" && return 0; sleep 0.1; done
  return 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/zelvan.XXXXXX")
pid=
at_exit 'rm -rf "$work"'
at_exit 'kill "$wm" 2>/dev/null'
at_exit '[ -z "$pid" ] || kill "$pid" 2>/dev/null'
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
chosen=$work/data/delegated-afrinic-extended-20260101
cp "$examples/delegated-afrinic-extended-latest" "$chosen"

# The program file must be called Zelvan: its name names the settings file.
[ "$(basename "$zelvan")" = Zelvan ] || fail "the program file is not called Zelvan"
XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb "$zelvan" &
pid=$!

# The window's class is the one the desktop entry names, so that a dock shows
# the entry's icon for it.
class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../res/zelvan.desktop")
[ -n "$class" ] || fail "the desktop entry names no StartupWMClass"
window=$(timeout 30 xdotool search --sync --onlyvisible --class "^$class\$" | head -n 1) ||
  fail "no window of the class $class appeared"
wait_for grep -q '^ccName8=US' "$conf" || fail "the default codes were not stored"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Tab space

sums() { [ "$(count_lines '^#  Sum is' "$work/data/_CN.deny" 2>/dev/null)" = 5 ]; }
wait_for sums || fail "Write 1 did not write five parts to _CN.deny"
"$deny" --dir "$work/cli" CN >/dev/null
cmp "$work/data/_CN.deny" "$work/cli/_CN.deny" || fail "the window's deny file differs from zelvan-deny's"

# Waits for the visible window of that title and prints its id.
window_named() {
  timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}
snap() {  # WINDOW FILE: a picture once the window has painted
  [ -n "$shot" ] || return 0
  sleep 1
  import -window "$1" "$2"
}
snap "$window" "$shot"

xdotool key --clearmodifiers Tab Tab Tab space
chooser=$(window_named 'Tessary') || fail "the chooser did not open"
snap "$chooser" "$(dirname "$shot")/chooser.png"
xdotool windowfocus --sync "$chooser"
xdotool type --delay 20 "$(basename "$chosen")"
xdotool key --clearmodifiers Return
wait_for grep -qx "txtInPath=$chosen" "$conf" || fail "the chosen file was not stored for slot 1"
wait_for eval '! xdotool search --onlyvisible --name Tessary >/dev/null' || fail "the chooser stayed open"

xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 3 3 click 3
sleep 0.5  # the menu opens on the click
xdotool key --clearmodifiers a
about=$(window_named 'Zelvan について') || fail "the About box did not open from the context menu"
snap "$about" "$(dirname "$shot")/about.png"
xdotool windowfocus --sync "$about"
xdotool key --clearmodifiers Return
wait_for eval '! xdotool search --onlyvisible --name "Zelvan について" >/dev/null' ||
  fail "Enter did not close the About box"
xdotool windowfocus --sync "$window"

xdotool key --clearmodifiers ctrl+o
options=$(window_named 'オプション') || fail "Ctrl+O did not open the Options"
xdotool windowfocus --sync "$options"
# The form's list takes the first letter; then the families, merging (left
# off) and replacing, one Tab apart. An arrow key in the families clicks its
# button a moment later (as a mnemonic does), so the keys come slowly enough
# for each to land where the one before left the focus, on a busy machine too.
xdotool key --clearmodifiers --delay 300 n Tab Right Right Tab Tab space
snap "$options" "$(dirname "$shot")/options.png"
xdotool key --clearmodifiers Return
# The entries may reach the file one by one: all of them are waited for.
stored() { grep -qx 'format=nginx' "$conf" && grep -qx 'family=both' "$conf" && grep -qx 'replace=1' "$conf"; }
wait_for stored ||
  fail "the Options did not store nginx, both families and replacing: $(grep -A6 Options "$conf")"
xdotool windowfocus --sync "$window"
# Back from slot 1's " < < " to "Write 1".
xdotool key --clearmodifiers shift+Tab shift+Tab shift+Tab space
"$deny" --dir "$work/cli" --family both --format nginx --replace CN >/dev/null
# Both lists less the lines that say what made them, when, and from what;
# the window's name the window.
without_provenance() {
  awk 'NR == 1 && /^# Written by / { skip = 1; next } skip && /^#   / { next } { skip = 0; print }' "$1"
}
without_provenance "$work/cli/_CN.deny" >"$work/cli-replaced"
[ -s "$work/cli-replaced" ] || fail "zelvan-deny wrote no list"
replaced() {
  head -n 1 "$work/data/_CN.deny" 2>/dev/null | grep -q '^# Written by Zelvan ' &&
    without_provenance "$work/data/_CN.deny" | cmp -s - "$work/cli-replaced"
}
wait_for replaced || fail "with nginx, both families and replacing, the list differs from zelvan-deny's"
xdotool windowfocus --sync "$window"

xdotool key --clearmodifiers Escape
wait_for eval '! kill -0 "$pid" 2>/dev/null' || fail "Esc did not end the program"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "the program ended with status $status"
[ "$(count_lines '^ccName[1-8]=' "$conf")" = 8 ] || fail "the eight codes are not all stored"
paths_after=$(grep '^txtInPath' "$conf" | sed "s|^txtInPath=$chosen\$|txtInPath=$work/data/delegated-afrinic-extended-latest|")
[ "$paths_after" = "$paths_before" ] || fail "a path other than slot 1's changed"
echo "realwindow: the window wrote the deny file, chose a file, showed the About box, replaced the list with nginx lines of both families as zelvan-deny does, and ended on Esc"
