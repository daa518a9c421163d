# Shared by the scripts: the Debian packages the project needs, in one place,
# and the helpers that install what is missing and configure a build.

# To build and test everything.
BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libfontconfig-dev
  clang-format
)
# To run the real window in a virtual X server, in the tests and for the screenshot.
WINDOW_TEST_PACKAGES=(xvfb xauth xdotool)
# To try the window on each Japanese font a Debian desktop may have (beside its
# Latin face) and under a Japanese locale, which DESKTOP_TEST_LOCALE names.
DESKTOP_TEST_PACKAGES=(fonts-noto-cjk fonts-ipafont-gothic fonts-droid-fallback fonts-dejavu-core
  locales)
DESKTOP_TEST_LOCALE=ja_JP.UTF-8
SCREENSHOT_PACKAGES=(imagemagick)
# To show the window on a screen (a Japanese font is added when none is found),
# with Qt's own texts in the user's language.
RUN_PACKAGES=(fontconfig qt6-translations-l10n)
JAPANESE_FONT_PACKAGE=fonts-ipafont-gothic
# To run the comparison timings in bench/.
BENCH_PACKAGES=(hyperfine time gawk)

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=$(nproc 2>/dev/null || echo 2)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the named packages that are not installed yet.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Generates a locale such as ja_JP.UTF-8 unless the C library has it already.
ensure_locale() {
  local name=$1 language=${1%%.*} charset=${1#*.}
  locale -a 2>/dev/null | grep -qix "$language.${charset//-/}" && return 0
  echo "Generating the locale $name"
  as_root localedef -i "$language" -c -f "$charset" -A /usr/share/locale/locale.alias "$name"
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}
