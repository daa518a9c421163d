#!/usr/bin/env bash
# Runs the real ./scripts/run over this build folder. Without a display (or in
# a build without the window) it says so in one line, writes CN's list and
# its nft sets with zelvan-deny into BUILD_DIR/demo, the same as zelvan-deny
# writes itself, prints the list's sum lines and paths and exits 0. With a
# display (a real Xvfb), or with a Qt platform that needs none, it opens the
# window instead, when the build has one.
#
# run_test.sh SOURCE_DIR BUILD_DIR ZELVAN_DENY EXAMPLES_DIR
# shellcheck source=../support/strict.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/strict.sh"
source=$1 build=$2 deny=$3 examples=$4

# scripts/run brings the build folder up to date: here it must find nothing
# to do, or it would rebuild the programs that other tests are running.
if [ -f "$build/build.ninja" ]; then
  pending=$(ninja -C "$build" -n 2>&1) || { echo "FAIL: ninja -n fails in $build: $pending" >&2; exit 1; }
  if ! grep -q '^ninja: no work to do' <<<"$pending"; then
    echo "FAIL: $build is not up to date, and scripts/run would build it under the running tests; build it first" >&2
    exit 1
  fi
fi

work=$(mktemp -d)
window_pid=
at_exit 'rm -rf "$work"'
at_exit '[ -z "$window_pid" ] || kill "$window_pid" 2>/dev/null'
# The window's settings stay in the test's folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
run=("$source/scripts/run")
demo=$build/demo

# What zelvan-deny itself writes over the examples.
mkdir -p "$work/reference"
"$deny" --dir "$examples" --out "$work/reference" --replace CN >/dev/null
"$deny" --dir "$examples" --out "$work/reference" --replace --format nft CN >/dev/null
grep -E '^#  (Sum|IPv6 sum) is ' "$work/reference/_CN.deny" >"$work/sums"
[ "$(wc -l <"$work/sums")" -eq 5 ] || { echo "FAIL: the reference list has not one sum line per registry" >&2; exit 1; }

# expect_demo FIRST_LINE_START: the run's output and the lists it wrote.
expect_demo() {
  expect_status 0
  # The build's own line, then the one line that says why no window opens.
  sed '/^ninja: /d' "$work/stdout" >"$work/said"
  [[ "$(sed -n 1p "$work/said")" == "$1"* ]] || fail "the first line does not begin '$1': $(cat "$work/said")"
  grep -E '^#  (Sum|IPv6 sum) is ' "$work/said" | diff "$work/sums" - >&2 ||
    fail "the sum lines printed are not the list's (diff above)"
  grep -qxF "CN's list: $demo/_CN.deny (zelvan-deny --dir examples --out DIR --replace CN)" "$work/said" ||
    fail "the list's path is not printed: $(cat "$work/said")"
  grep -qF "CN's nft sets: $demo/_CN.nft " "$work/said" || fail "the nft sets' path is not printed: $(cat "$work/said")"
  local held
  held=$(find "$demo" -mindepth 1 -printf '%f ' | tr ' ' '\n' | sort | tr '\n' ' ')
  [ "$held" = "_CN.deny _CN.nft " ] || fail "$demo holds $held, not _CN.deny and _CN.nft"
  local list
  for list in _CN.deny _CN.nft; do
    # Only the time in the first comment line differs.
    diff <(grep -v '^# Written by zelvan-deny ' "$work/reference/$list") \
      <(grep -v '^# Written by zelvan-deny ' "$demo/$list") >&2 ||
      fail "$list differs from what zelvan-deny writes (diff above)"
    head -n 1 "$demo/$list" | grep -q '^# Written by zelvan-deny ' || fail "$list does not say what wrote it"
  done
  [ ! -s "$work/stderr" ] || fail "standard error is not empty: $(cat "$work/stderr")"
}
expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, not $1: $(cat "$work/stdout" "$work/stderr")"
}
# run_with ENV...: scripts/run, without a display, in the environment env
# ENV makes; its status in $status. What an earlier run wrote is gone first.
run_with() {
  rm -rf "$demo"
  status=0
  timeout 600 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ZELVAN_BUILD_DIR="$build" "$@" \
    "${run[@]}" </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
}

no_display="No display (DISPLAY and WAYLAND_DISPLAY are unset): open the window in a desktop session or over ssh -X, or take a screenshot of it under xvfb-run with ./scripts/screenshot; "
no_window="This build ($build) has no window; "
run_with
if [ -x "$build/app/Zelvan" ]; then expect_demo "$no_display"; else expect_demo "$no_window"; fi
# A platform of Qt's own that draws nowhere is no display for it to need;
# one that needs a display is.
run_with QT_QPA_PLATFORM=xcb
if [ -x "$build/app/Zelvan" ]; then expect_demo "$no_display"; else expect_demo "$no_window"; fi

# window_opens ENV...: scripts/run, given the environment env ENV makes,
# turns into the window, which is then closed; nothing is written.
window_opens() {
  rm -rf "$demo" "$work/pid"
  # shellcheck disable=SC2016 # expanded by that sh
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ZELVAN_BUILD_DIR="$build" "$@" \
    sh -c 'echo "$$" >"$1"; shift; exec "$@"' sh "$work/pid" "${run[@]}" \
    </dev/null >"$work/stdout" 2>"$work/stderr" &
  local launcher=$!
  wait_for "scripts/run to start" test -s "$work/pid" || return 0
  window_pid=$(cat "$work/pid")
  is_window() { [ "$(readlink "/proc/$window_pid/exe" 2>/dev/null)" = "$(readlink -f "$build/app/Zelvan")" ]; }
  if wait_for "the window" is_window; then
    # On a display, the window is shown there.
    local display
    display=$(tr '\0' '\n' <"/proc/$window_pid/environ" | sed -n 's/^DISPLAY=//p')
    if [ -n "$display" ]; then
      shown() {
        env DISPLAY="$display" XAUTHORITY="$(tr '\0' '\n' <"/proc/$window_pid/environ" | sed -n 's/^XAUTHORITY=//p')" \
          xdotool search --onlyvisible --pid "$window_pid" >/dev/null 2>&1
      }
      wait_for "the window on the display $display" shown || true
    fi
  else
    fail "scripts/run did not open the window: $(cat "$work/stdout" "$work/stderr")"
  fi
  kill "$window_pid" 2>/dev/null || true
  window_pid=
  wait "$launcher" 2>/dev/null || true
  [ ! -e "$demo" ] || fail "scripts/run opened the window and wrote $demo too"
  ! grep -q '^No display' "$work/stdout" || fail "scripts/run opened the window and said it has no display"
}
if [ -x "$build/app/Zelvan" ]; then
  command -v xvfb-run >/dev/null || { echo "FAIL: no xvfb-run (xvfb, in WINDOW_TEST_PACKAGES) for a display" >&2; exit 1; }
  window_opens QT_QPA_PLATFORM=offscreen
  # A real display: DISPLAY is that of an Xvfb, on no network.
  window_opens xvfb-run -a -s "-nolisten tcp"
else
  # With a display all the same, the build has no window to open.
  run_with DISPLAY=:93
  expect_demo "$no_window"
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok: scripts/run"
