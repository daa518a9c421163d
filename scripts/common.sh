# Shared by the scripts: the Debian packages the project needs, in one place,
# and the helpers that install what is missing and configure a build.

# To build and test everything.
BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libfontconfig-dev
  clang-format
)
# To watch which threads zelvan-deny starts on how many processors.
ENGINE_TEST_PACKAGES=(strace util-linux)
# To build and run the fuzz targets: clang with libFuzzer and the sanitizers' runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# To run the real window in a virtual X server under a window manager (openbox;
# icewm, with its taskbar, as a second one where it opens), in the tests and
# for the screenshots, read its frame (xwininfo, xprop) and check its desktop
# entry.
WINDOW_TEST_PACKAGES=(xvfb xauth xdotool openbox icewm x11-utils desktop-file-utils)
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
# To prove each deny-file form in the program that reads it (tests/servers/).
# apache2-bin is Debian's Apache without the system service; nginx and haproxy
# bring one, which ensure_packages_unstarted keeps from starting. iprange is
# the reference for merged lists and for lists less the operator's addresses;
# jq reads the json documents beside Python's json, python3-capirca
# (Capirca's naming library and aclgen) the capirca definitions, and
# firewalld's firewall-offline-cmd the firewalld ipsets, into a folder of the
# test's own (firewalld brings a service, which is kept from starting too).
SERVER_TEST_PACKAGES=(apache2-bin nginx haproxy python3 iprange jq python3-capirca firewalld)
# To load the set forms into the kernel's sets, inside a network namespace of
# the test's own (never the machine's own firewall).
FIREWALL_TEST_PACKAGES=(nftables ipset iptables iproute2 util-linux)
# To make the Debian packages: dpkg-shlibdeps names the libraries the programs
# need, dpkg-buildflags gives Debian's build flags, file tells CPack which
# files are programs, and lintian holds the package to Debian's rules.
PACKAGE_PACKAGES=(dpkg-dev file lintian)
# To install the packages in their test and check their units: adduser for
# the postinst, systemd for systemd-analyze (nothing is started), git for the
# single package of old that the upgrade starts from, util-linux for unshare
# (the throwaway roots) and setpriv (the postinst).
PACKAGE_TEST_PACKAGES=(adduser systemd git util-linux)
# To run scripts/refresh-lists (flock and md5sum come with every Debian; gpgv
# checks the registries' signatures with --keyring), and the local web server
# of its test, gpg for the test's throwaway keys, and unshare, nsenter and ip
# for the network namespaces of its cases with signatures, mirrors and a
# firewall (whose real nginx is among SERVER_TEST_PACKAGES, and nft among
# FIREWALL_TEST_PACKAGES).
REFRESH_PACKAGES=(curl gpgv)
REFRESH_TEST_PACKAGES=(python3 man-db gnupg util-linux iproute2)
# node_exporter reads the metrics file as a server does (brings a service,
# which ensure_packages_unstarted keeps from starting).
REFRESH_METRICS_TEST_PACKAGES=(prometheus-node-exporter)
# To read the manual pages as their users do, for the test that holds the
# docs to the programs.
DOCS_TEST_PACKAGES=(groff-base)
# To run the comparison timings in bench/.
BENCH_PACKAGES=(hyperfine time gawk wrk)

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

# As ensure_packages, but no package may start a system service while it is
# installed: for that one call a policy-rc.d that refuses every start stands
# in for the machine's own, which then comes back as it was.
ensure_packages_unstarted() {
  local policy=/usr/sbin/policy-rc.d saved="" status=0 p missing=0
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing=1
  done
  [ $missing -eq 0 ] && return 0
  if [ -e "$policy" ]; then
    saved=$(mktemp)
    as_root cp -p "$policy" "$saved"
  fi
  printf '#!/bin/sh\nexit 101\n' | as_root tee "$policy" >/dev/null
  as_root chmod 755 "$policy"
  ensure_packages "$@" || status=$?
  if [ -n "$saved" ]; then
    as_root cp -p "$saved" "$policy"
    as_root rm -f "$saved"
  else
    as_root rm -f "$policy"
  fi
  return $status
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
