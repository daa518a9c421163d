#!/usr/bin/env bash
# Runs the desktop tests as a user would meet the window:
#   desktop.sh TESTS font FONT_FILE FAMILY WIDTHxHEIGHT SCALE
#     with fontconfig offering that one Japanese font file and DejaVu Sans, the
#     Latin face that every Debian desktop has (some Japanese faces have no
#     Latin letters), on one screen of that size in device pixels at that scale;
#   desktop.sh TESTS locale
#     under LANG=ja_JP.UTF-8, with the machine's fonts, where the chooser's
#     column headings are Japanese too, on a 1366x768 screen.
# shellcheck source=../support/strict.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/strict.sh"
tests=$1 mode=$2
shift 2

work=$(mktemp -d "${TMPDIR:-/tmp}/zelvan-desktop.XXXXXX")
at_exit 'rm -rf "$work"'

# One screen of WIDTHxHEIGHT device pixels, off screen.
screen() {
  cat >"$work/screen.json" <<JSON
{ "screens": [ { "name": "screen", "x": 0, "y": 0,
  "width": ${1%x*}, "height": ${1#*x}, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
  echo "offscreen:configfile=$work/screen.json"
}

case $mode in
  font)
    file=$1 family=$2 size=$3 scale=$4
    latin=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    for f in "$file" "$latin"; do
      [ -r "$f" ] || { echo "desktop: $f is missing (scripts/test installs it)" >&2; exit 1; }
    done
    mkdir -p "$work/fonts" "$work/cache"
    ln -s "$file" "$latin" "$work/fonts/"
    cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <cachedir>$work/cache</cachedir>
</fontconfig>
CONF
    # Not exec: the folder is removed when the tests are done.
    env FONTCONFIG_FILE="$work/fonts.conf" ZELVAN_EXPECT_FAMILY="$family" \
      QT_QPA_PLATFORM="$(screen "$size")" QT_SCALE_FACTOR="$scale" \
      "$tests" --gtest_filter='DesktopFit.*'
    ;;
  locale)
    env -u LANGUAGE LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 QT_QPA_PLATFORM="$(screen 1366x768)" \
      "$tests" --gtest_filter='QtTranslations.*:DesktopFit.*'
    ;;
  *)
    echo "desktop: unknown mode $mode" >&2
    exit 2
    ;;
esac
