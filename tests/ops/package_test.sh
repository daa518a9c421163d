#!/usr/bin/env bash
# The Debian package as an operator gets it: packaging/build-deb makes it
# twice, from two copies of the tree into two folders, and the two must be the
# same bytes; lintian must report no error and no warning; the files must be
# where Debian wants them; then it is installed into this machine with
# apt-get, its programs, user, disabled timer and sandboxed unit are checked,
# and it is purged again, leaving nothing behind. Nothing here starts, stops
# or enables a unit, and the package's scripts never enable or start one.
#
# package_test.sh SOURCE_DIR VERSION
set -euo pipefail
source=$1 version=$2

if [ "$(id -u)" -ne 0 ]; then
  if [ "${CI:-}" = true ]; then
    echo "FAIL: the package test installs the package into the machine and must run as root" >&2
    exit 1
  fi
  echo "SKIP: the package test installs the package into the machine; run it as root"
  exit 77
fi
for tool in lintian dpkg-shlibdeps systemd-analyze apt-get adduser; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: no $tool here (scripts/common.sh lists the packages; ./scripts/test installs them)" >&2
    exit 1
  }
done

# One run at a time on this machine (a build folder each may run it): each
# installs and purges the same package.
exec 9>/run/zelvan-package-test.lock
flock -w 300 9 || {
  echo "FAIL: another run of the package test holds /run/zelvan-package-test.lock" >&2
  exit 1
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Notes what the test did to the machine, so that a run that was killed
# before it could clean up is cleaned up by the next one.
marker=/run/zelvan-package-test
installed() {
  local status
  status=$(dpkg-query -W -f='${Status}' zelvan 2>/dev/null) || return 1
  [[ -n $status && $status != *not-installed ]]
}
undo() {
  if installed; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 zelvan >/dev/null 2>&1 ||
      echo "could not purge zelvan: apt-get purge -y zelvan" >&2
  fi
  if grep -qx 'user=created' "$marker" 2>/dev/null && getent passwd zelvan >/dev/null; then
    deluser --quiet --system zelvan >/dev/null 2>&1 || true
    ! getent group zelvan >/dev/null || delgroup --quiet --system zelvan >/dev/null 2>&1 || true
  fi
  rm -f "$marker"
}

if [ -e "$marker" ]; then
  echo "an earlier run of this test ended before cleaning up; undoing what it did"
  undo
elif installed; then
  echo "zelvan is installed on this machine, not by this test, which would replace and purge it" >&2
  [ "${CI:-}" = true ] && exit 1
  echo "SKIP: remove it first (apt-get purge zelvan) to run the package test"
  exit 77
fi

# What a killed run left in the temporary folder goes; none is running now.
rm -rf "${TMPDIR:-/tmp}"/zelvan-package-test.*
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvan-package-test.XXXXXX")
builds=()
# The builds run in sessions of their own, so that a run stopped meanwhile
# stops them (and their compilers) too.
stop_builds() {
  local pid
  for pid in "${builds[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for pid in "${builds[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap 'status=$?; stop_builds; undo; rm -rf "$work"; exit $status' EXIT
trap 'exit 1' INT TERM HUP
started=$(date +%s)

# --- Two builds, from two copies of one snapshot of the tree (which others
# may be editing meanwhile), one with the files' own times and one with new
# ones, each into a build folder of its own. Neither copy has the git history,
# so both are given the time a build of the tree itself would take.
epoch=$("$source/packaging/build-deb" --epoch "$source")
# (tar's status 1: a file changed while it was read; the copy holds one state.)
tar -C "$source" --exclude='./build*' --exclude=./.git --exclude=./.cache \
  --exclude='./examples/*.deny' --warning=no-file-changed -cf "$work/snapshot.tar" . || [ $? -eq 1 ]
mkdir "$work/src-a" "$work/tree-b"
tar -C "$work/src-a" -xf "$work/snapshot.tar"
tar -C "$work/tree-b" -xmf "$work/snapshot.tar"
rm "$work/snapshot.tar"
# What the package is compared with comes from the same snapshot.
tree=$work/src-a
# Each is started as setsid itself (no function around it), so that its
# process id names its session and process group.
build_deb=("$work/src-a/packaging/build-deb")
setsid env SOURCE_DATE_EPOCH="$epoch" "${build_deb[@]}" "$work/src-a" "$work/build-a" "$work/out-a" \
  >"$work/a.out" 2>"$work/a.err" &
builds+=($!)
setsid env SOURCE_DATE_EPOCH="$epoch" "${build_deb[@]}" "$work/tree-b" "$work/b" "$work/out-b" \
  >"$work/b.out" 2>"$work/b.err" &
builds+=($!)
for side in a b; do
  pid=${builds[0]}
  [ $side = b ] && pid=${builds[1]}
  if ! wait "$pid"; then
    cat "$work/$side.err" >&2
    echo "FAIL: build $side of the package failed" >&2
    exit 1
  fi
done
builds=()
echo "both builds took $(($(date +%s) - started)) s, with SOURCE_DATE_EPOCH=$epoch ($(TZ=UTC date -d "@$epoch" '+%F %T UTC'))"
deb=$(tail -n 1 "$work/a.out")
other=$(tail -n 1 "$work/b.out")
[ "$(basename "$deb")" = "zelvan_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the package is named $(basename "$deb")"

# --- The same bytes. On a difference, say where they differ.
if cmp "$deb" "$other"; then
  echo "reproducible: both builds give $(sha256sum <"$deb" | cut -c1-16)… ($(stat -c %s "$deb") bytes)"
else
  fail "two builds of the same tree gave different packages"
  if command -v diffoscope >/dev/null; then
    diffoscope --text - "$deb" "$other" | head -n 100 >&2 || true
  else
    for side in a b; do
      mkdir -p "$work/diff-$side/data" "$work/diff-$side/control"
      file=$deb
      [ $side = b ] && file=$other
      ar tv "$file" >"$work/diff-$side/members"
      dpkg-deb --fsys-tarfile "$file" | tar -tv --full-time >"$work/diff-$side/data.list"
      dpkg-deb -x "$file" "$work/diff-$side/data"
      dpkg-deb -e "$file" "$work/diff-$side/control"
    done
    diff "$work/diff-a/members" "$work/diff-b/members" >&2 || true
    diff "$work/diff-a/data.list" "$work/diff-b/data.list" >&2 || true
    diff -r "$work/diff-a/control" "$work/diff-b/control" >&2 || true
    diff -rq "$work/diff-a/data" "$work/diff-b/data" >&2 || true
  fi
fi

# Every time in the package is the one the build took: the archive's members
# and every file and folder in it. No user or group but root.
expected_time=$(TZ=UTC date -d "@$epoch" '+%F %T')
ar_time=$(LC_ALL=C TZ=UTC date -d "@$epoch" '+%b %e %H:%M %Y')
while read -r line; do
  [[ $line == *"$ar_time "* ]] || fail "an archive member has another time: $line (not $ar_time)"
done < <(LC_ALL=C TZ=UTC ar tv "$deb")
while read -r mode owner size day time name; do
  [ "$owner" = root/root ] || fail "$name belongs to $owner"
  [ "$day $time" = "$expected_time" ] || fail "$name has the time $day $time, not $expected_time"
done < <(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time;
  dpkg-deb --ctrl-tarfile "$deb" | TZ=UTC tar -tv --full-time)
members=$(dpkg-deb --fsys-tarfile "$deb" | tar -t)
[ "$members" = "$(LC_ALL=C sort <<<"$members")" ] || fail "the members of data.tar are not sorted by name"

# --- lintian, with its pedantic and informational tags shown too.
status=0
lintian --display-info --pedantic --display-experimental --fail-on error,warning "$deb" \
  >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.log" |
  sed 's/^/lintian: /' || true
[ $status -eq 0 ] || fail "lintian ended with status $status"
grep -q '^[EW]: ' "$work/lintian.log" && fail "lintian reports an error or a warning"
echo "lintian: $(grep -c '^[IPX]: ' "$work/lintian.log" || true) informational or pedantic tags, no error or warning"

# --- The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zelvan ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
changelog_version=$(dpkg-parsechangelog -l "$tree/packaging/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "packaging/changelog's latest entry is $changelog_version, the project is $version"
maintainer=$(field Maintainer)
name_and_address='^[^<>]+ <[^@<>]+@[^@<>]+[.][a-z]+>$'
placeholder='([.@](invalid|example|test|localhost|local)|[.@]example[.](com|net|org))>$'
[[ $maintainer =~ $name_and_address ]] || fail "Maintainer is '$maintainer'"
[[ $maintainer =~ $placeholder ]] && fail "Maintainer is a placeholder: $maintainer"
depends=$(field Depends)
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for package in adduser curl libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -qxF "$package" <<<"$depends_names" || fail "Depends lacks $package: $depends"
done

# --- The files.
root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
declare -A modes=(
  [usr/bin/Zelvan]=755 [usr/bin/zelvan-deny]=755 [usr/bin/zelvan-refresh-lists]=755
  [usr/share/man/man1/Zelvan.1.gz]=644 [usr/share/man/man1/zelvan-deny.1.gz]=644
  [usr/share/man/man1/zelvan-refresh-lists.1.gz]=644
  [usr/share/doc/zelvan/copyright]=644 [usr/share/doc/zelvan/changelog.gz]=644
  [lib/systemd/system/zelvan-refresh.service]=644 [lib/systemd/system/zelvan-refresh.timer]=644
  [etc/default/zelvan-refresh]=644 [usr/share/applications/zelvan.desktop]=644
  [usr/share/icons/hicolor/scalable/apps/zelvan.svg]=644
)
for file in "${!modes[@]}"; do
  if [ ! -f "$root/$file" ]; then
    fail "the package lacks /$file"
  elif [ "$(stat -c %a "$root/$file")" != "${modes[$file]}" ]; then
    fail "/$file has mode $(stat -c %a "$root/$file"), not ${modes[$file]}"
  fi
done
cmp -s "$root/usr/bin/zelvan-refresh-lists" "$tree/scripts/refresh-lists" ||
  fail "/usr/bin/zelvan-refresh-lists is not scripts/refresh-lists"
cmp -s "$root/usr/share/doc/zelvan/copyright" "$tree/packaging/copyright" ||
  fail "the copyright file is not packaging/copyright"
[ "$(sed -n 1p "$root/usr/share/doc/zelvan/copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not machine-readable (no Format: line first)"
# gzip -n: no file name (flag 0x08) and a zero time in the header.
for gz in usr/share/man/man1/Zelvan.1.gz usr/share/man/man1/zelvan-deny.1.gz \
  usr/share/man/man1/zelvan-refresh-lists.1.gz usr/share/doc/zelvan/changelog.gz; do
  [ -f "$root/$gz" ] || continue
  gzip -t "$root/$gz" || fail "/$gz is not gzip'ed"
  header=$(od -An -tx1 -N8 "$root/$gz" | tr -d ' \n')
  [[ $header == 1f8b08??00000000 ]] || fail "/$gz is gzip'ed with a name or a time ($header)"
  [[ $header == 1f8b0800* ]] || fail "/$gz holds the name of its source ($header)"
done
zcat "$root/usr/share/doc/zelvan/changelog.gz" | cmp -s - "$tree/packaging/changelog" ||
  fail "changelog.gz is not packaging/changelog"
[ "$(cat "$work/control/conffiles" 2>/dev/null)" = /etc/default/zelvan-refresh ] ||
  fail "conffiles is '$(cat "$work/control/conffiles" 2>/dev/null)', not /etc/default/zelvan-refresh"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || { fail "the package has no $script"; continue; }
  # A maintainer script may reload systemd's view and stop a removed timer,
  # never enable or start a unit.
  if grep -v '^[[:space:]]*#' "$work/control/$script" | grep -Ewq 'enable|start|restart|reenable|unmask'; then
    fail "$script enables or starts a unit: $(grep -Ew 'enable|start|restart|reenable|unmask' "$work/control/$script")"
  fi
done
for program in usr/bin/Zelvan usr/bin/zelvan-deny; do
  elf=$root/$program
  [ -f "$elf" ] || continue
  [[ $(file "$elf") != *"not stripped"* ]] || fail "/$program is not stripped"
  for folder in "$source" "$work"; do
    ! grep -aqF "$folder" "$elf" || fail "/$program names the folder $folder"
  done
  # The hardening of dpkg-buildflags: PIE, full RELRO, the stack protector.
  [[ $(readelf -h "$elf") == *"DYN (Position-Independent Executable"* ]] || fail "/$program is no PIE"
  [[ $(readelf -d "$elf") == *BIND_NOW* ]] || fail "/$program is linked without -z now"
  [[ $(readelf -lW "$elf") == *GNU_RELRO* ]] || fail "/$program is linked without -z relro"
  [[ $(readelf --dyn-syms -W "$elf") == *__stack_chk_fail* ]] || fail "/$program has no stack protector"
done
# The window's program calls printf functions that _FORTIFY_SOURCE replaces.
[[ $(readelf --dyn-syms -W "$root/usr/bin/Zelvan") =~ __[a-z]*printf_chk ]] ||
  fail "/usr/bin/Zelvan was built without _FORTIFY_SOURCE"

# --- Installed into this machine, with its dependencies from apt.
user_before=$(getent passwd zelvan || true)
if [ -z "$user_before" ]; then echo user=created >"$marker"; else echo user=there >"$marker"; fi
chmod 755 "$(dirname "$deb")" "$work" # apt reads the file as its own user _apt
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 "$deb" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  fail "apt-get install $(basename "$deb") failed"
  exit 1
fi
[ "$(dpkg-query -W -f='${Status}' zelvan)" = "install ok installed" ] || fail "zelvan is not installed after apt-get install"
said=$(/usr/bin/zelvan-deny --version 2>&1) || fail "zelvan-deny --version failed: $said"
[ "$said" = "zelvan-deny $version" ] || fail "zelvan-deny --version says '$said'"
said=$(/usr/bin/zelvan-refresh-lists --version 2>&1) || fail "zelvan-refresh-lists --version failed: $said"
[ "$said" = "zelvan-refresh-lists $version" ] || fail "zelvan-refresh-lists --version says '$said'"
echo "installed: $(/usr/bin/zelvan-deny --version), $(/usr/bin/zelvan-refresh-lists --version)"

user=$(getent passwd zelvan || true)
if [ -z "$user" ]; then
  fail "the package made no user zelvan"
else
  IFS=: read -r _ _ uid gid _ home shell <<<"$user"
  [ "$uid" -lt 1000 ] || fail "zelvan is no system user (uid $uid)"
  [ "$(getent group zelvan | cut -d: -f3)" = "$gid" ] || fail "zelvan's group is not the group zelvan"
  if [ -z "$user_before" ]; then
    [ "$home" = /var/lib/zelvan ] || fail "zelvan's home is $home"
    [ "$shell" = /usr/sbin/nologin ] || fail "zelvan's shell is $shell"
  else
    [ "$user" = "$user_before" ] || fail "the postinst changed the user zelvan: $user_before -> $user"
  fi
fi

# The timer ships disabled: no link, and systemd's own reading of /etc says so.
[ ! -e /etc/systemd/system/timers.target.wants/zelvan-refresh.timer ] || fail "the timer is enabled"
enabled=$(systemctl --root=/ is-enabled zelvan-refresh.timer 2>&1 || true)
[ "$enabled" = disabled ] || fail "systemctl --root=/ is-enabled zelvan-refresh.timer says '$enabled'"
for unit in zelvan-refresh.service zelvan-refresh.timer; do
  [ -f "/lib/systemd/system/$unit" ] || fail "/lib/systemd/system/$unit is not installed"
done

# systemd reads both installed units without a complaint (it also finds the
# programs they run and the manual page they name).
if ! systemd-analyze verify /lib/systemd/system/zelvan-refresh.service \
  /lib/systemd/system/zelvan-refresh.timer >"$work/verify.log" 2>&1 || [ -s "$work/verify.log" ]; then
  cat "$work/verify.log" >&2
  fail "systemd-analyze verify finds fault with the units"
fi

# The sandbox of the installed service, scored by systemd itself.
systemd-analyze security --offline=true /lib/systemd/system/zelvan-refresh.service >"$work/security.log" 2>&1 || true
score_line=$(grep 'Overall exposure level for zelvan-refresh.service' "$work/security.log" || true)
echo "systemd-analyze security: ${score_line:-no score}"
score=$(sed -n 's/.*zelvan-refresh.service: \([0-9.]*\) .*/\1/p' <<<"$score_line")
if [ -z "$score" ]; then
  cat "$work/security.log" >&2
  fail "systemd-analyze security gave no score"
elif ! awk -v s="$score" 'BEGIN { exit !(s <= 2.5) }'; then
  grep '✗' "$work/security.log" >&2 || true
  fail "the service's exposure is $score, above 2.5"
fi
# What the service runs and as whom.
unit=/lib/systemd/system/zelvan-refresh.service
for line in 'User=zelvan' 'Group=zelvan' 'ProtectSystem=strict' 'NoNewPrivileges=yes' 'PrivateTmp=yes' \
  'EnvironmentFile=-/etc/default/zelvan-refresh' 'StateDirectory=zelvan zelvan/lists' \
  'ExecStart=/usr/bin/zelvan-refresh-lists --cache /var/lib/zelvan --out /var/lib/zelvan/lists --defer-reload $ZELVAN_REFRESH_OPTIONS' \
  'ExecStopPost=+/usr/bin/zelvan-refresh-lists --cache /var/lib/zelvan --out /var/lib/zelvan/lists --reload-only --reload ${ZELVAN_RELOAD} $ZELVAN_RELOAD_OPTIONS'; do
  grep -qxF "$line" "$unit" || fail "the service lacks the line $line"
done
# The /etc/default file sets both variables, the options empty until chosen.
(
  set +u
  . /etc/default/zelvan-refresh
  [ -z "$ZELVAN_REFRESH_OPTIONS" ] || echo "ZELVAN_REFRESH_OPTIONS is '$ZELVAN_REFRESH_OPTIONS' by default" >&2
  [ "$ZELVAN_RELOAD" = "systemctl reload apache2" ] || echo "ZELVAN_RELOAD is '$ZELVAN_RELOAD' by default" >&2
) 2>"$work/default.err"
[ ! -s "$work/default.err" ] || fail "/etc/default/zelvan-refresh: $(cat "$work/default.err")"

# The installed zelvan-deny over a copy of the examples gives the golden lists.
cp -r "$tree/examples" "$work/examples"
status=0
/usr/bin/zelvan-deny --dir "$work/examples" CN >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 0 ] || fail "the run over the examples ended with status $status: $(cat "$work/stderr")"
cmp "$work/examples/_CN.deny" "$tree/tests/golden/examples-cn/_CN.deny" ||
  fail "_CN.deny differs from the golden file"
sed "s|@DIR@|$work/examples|" "$tree/tests/golden/examples-cn/log.txt" | diff -u - "$work/stdout" ||
  fail "the reports differ from the golden log"

# --- Purged: none of its files is left, the user stays (Debian's rule).
dpkg-query -L zelvan >"$work/files"
if ! DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 zelvan >"$work/purge.log" 2>&1; then
  cat "$work/purge.log" >&2
  fail "apt-get purge zelvan failed"
fi
! installed || fail "zelvan is still known to dpkg after the purge: $(dpkg-query -W -f='${Status}' zelvan)"
left=0
while IFS= read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then
    fail "$path is left after the purge"
    left=1
  fi
done <"$work/files"
# Nor what the maintainer scripts and dpkg's triggers made (an operator's own
# copies in /usr/local are not the package's).
leftovers=$(find /usr /lib/systemd /var/lib/systemd/deb-systemd-helper-enabled -path /usr/local -prune \
  -o -iname '*zelvan*' ! -type d -print 2>/dev/null || true)
[ -z "$leftovers" ] || fail "files named after zelvan are left: $leftovers"
[ $left -eq 1 ] || echo "purged: none of its $(grep -c . "$work/files") paths is left"
getent passwd zelvan >/dev/null || fail "the purge removed the user zelvan"

echo "the package test took $(($(date +%s) - started)) s"
[ "$failures" -eq 0 ] || exit 1
echo "ok: $(basename "$deb") (Depends: $depends)"
