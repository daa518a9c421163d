#!/usr/bin/env bash
# The real program under a file-size limit, as a shell's `ulimit -f` sets it:
# a Write that would grow the deny file past the limit must show the write
# failure box and leave the file as it was, not end the program by SIGXFSZ.
# Usage: filesizelimit.sh ZELVAN EXAMPLES_DIR
# shellcheck source=../support/strict.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/strict.sh"
zelvan=$1 examples=$2

if [ -z "${ZELVAN_IN_XVFB:-}" ]; then
  exec env ZELVAN_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp" "$0" "$@"
fi

fail() { echo "filesizelimit: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zelvan.XXXXXX")
pid=
at_exit 'rm -rf "$work"'
at_exit '[ -z "$pid" ] || kill "$pid" 2>/dev/null'
mkdir -p "$work/data" "$work/config/nollwick"
cp "$examples"/delegated-*-extended-latest "$work/data/"
{
  echo "[Search]"
  echo "txtInPath=$work/data/delegated-afrinic-extended-latest"
} >"$work/config/nollwick/Zelvan.conf"
# The deny file is as large as the limit allows, in whole lines: its first new
# line is too much.
{
  head -c 1023 /dev/zero | tr '\0' '#'
  echo
} >"$work/data/_CN.deny"
before=$(md5sum <"$work/data/_CN.deny")

(ulimit -f 1 && XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb exec "$zelvan") &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --class Zelvan | head -n 1) ||
  fail "no window appeared"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Tab space

for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || fail "the program ended"
  xdotool search --onlyvisible --name 'Put_motROMData' >/dev/null && break
  sleep 0.1
done
xdotool search --onlyvisible --name 'Put_motROMData' >/dev/null || fail "no failure box"
[ "$(md5sum <"$work/data/_CN.deny")" = "$before" ] || fail "the deny file changed"
echo "filesizelimit: the Write failed with its box, the file and the program stayed"
