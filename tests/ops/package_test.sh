#!/usr/bin/env bash
# The Debian packages as an operator gets them: packaging/build-deb makes
# zelvan-tools and zelvan twice, from two copies of the tree into two folders,
# and each must be the same bytes both times; lintian must report no error and
# no warning; the files must be where Debian wants them, each in its package.
# In throwaway roots (below), zelvan-tools must refuse an account zelvan that
# is no system account, and the two must upgrade the single package zelvan
# of the last commit that shipped one, built from that commit with its own
# build-deb, leaving no file owned twice or unowned. Then zelvan-tools alone is
# installed into this machine with apt-get, its programs, user, state folder,
# examples, disabled timer and sandboxed unit are checked, and it is purged,
# leaving nothing behind; last, both are installed and purged. Nothing here
# starts, stops or enables a unit, and the packages' scripts never enable or
# start one.
#
# package_test.sh SOURCE_DIR VERSION (the program's version)
# shellcheck source=../support/strict.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/strict.sh"
source=$1 version=$2
# The last commit whose package was the single zelvan_1.0.0.1.
single_package_commit=62669397443b1a61cde0bd786b4b37567732267b

needs_root() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: $*" >&2
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] ||
  needs_root "the package test installs the packages into the machine and into throwaway roots; run it as root"
for tool in lintian dpkg-shlibdeps systemd-analyze apt-get adduser unshare setpriv git; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: no $tool here (scripts/common.sh lists the packages; ./scripts/test installs them)" >&2
    exit 1
  }
done

# One run at a time on this machine (a build folder each may run it): each
# installs and purges the same packages.
exec 9>/run/zelvan-package-test.lock
flock -w 300 9 || {
  echo "FAIL: another run of the package test holds /run/zelvan-package-test.lock" >&2
  exit 1
}

# Notes what the test did to the machine, so that a run that was killed
# before it could clean up is cleaned up by the next one.
marker=/run/zelvan-package-test
installed() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
  [[ -n $status && $status != *not-installed ]]
}
purge() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 "$@"
}
undo() {
  local package
  for package in zelvan zelvan-tools; do
    if installed "$package"; then
      purge "$package" >/dev/null 2>&1 || echo "could not purge $package: apt-get purge -y $package" >&2
    fi
  done
  if grep -qx 'user=created' "$marker" 2>/dev/null && getent passwd zelvan >/dev/null; then
    deluser --quiet --system zelvan >/dev/null 2>&1 || true
    ! getent group zelvan >/dev/null || delgroup --quiet --system zelvan >/dev/null 2>&1 || true
  fi
  if grep -qx 'state=created' "$marker" 2>/dev/null; then
    rm -rf /var/lib/zelvan
  fi
  rm -f "$marker"
}

if [ -e "$marker" ]; then
  echo "an earlier run of this test ended before cleaning up; undoing what it did"
  undo
else
  for package in zelvan zelvan-tools; do
    if installed "$package"; then
      echo "$package is installed on this machine, not by this test, which would replace and purge it" >&2
      [ "${CI:-}" = true ] && exit 1
      echo "SKIP: remove it first (apt-get purge $package) to run the package test"
      exit 77
    fi
  done
fi

# What a killed run left in the temporary folder goes; none is running now.
rm -rf "${TMPDIR:-/tmp}"/zelvan-package-test.*
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvan-package-test.XXXXXX")
chmod 755 "$work" # apt reads the .debs as its own user _apt
builds=()
# The builds run in sessions of their own, so that a run stopped meanwhile
# stops them (and their compilers) too.
stop_builds() {
  local pid
  for pid in "${builds[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for pid in "${builds[@]}"; do wait "$pid" 2>/dev/null || true; done
}
at_exit 'rm -rf "$work"'
at_exit undo
at_exit stop_builds
trap 'exit 1' INT TERM HUP
started=$(date +%s)
arch=$(dpkg --print-architecture)

# --- Two builds, from two copies of one snapshot of the tree (which others
# may be editing meanwhile), one with the files' own times and one with new
# ones, each into a build folder of its own. Neither copy has the git history,
# so both are given the time a build of the tree itself would take. The
# single package of old is built beside them from its commit.
epoch=$("$source/packaging/build-deb" --epoch "$source")
# (tar's status 1: a file changed while it was read; the copy holds one state.)
tar -C "$source" --exclude='./build*' --exclude=./.git --exclude=./.cache \
  --exclude='./examples/*.deny' --warning=no-file-changed -cf "$work/snapshot.tar" . || [ $? -eq 1 ]
mkdir "$work/src-a" "$work/tree-b" "$work/src-old"
tar -C "$work/src-a" -xf "$work/snapshot.tar"
tar -C "$work/tree-b" -xmf "$work/snapshot.tar"
rm "$work/snapshot.tar"
# What the packages are compared with comes from the same snapshot.
tree=$work/src-a
package_version=$(dpkg-parsechangelog -l "$tree/packaging/changelog" -S Version)
# The old package cannot be built from a tree without that commit (a
# tarball, a shallow clone); the upgrade is then left out, and said so.
upgrade=1
if ! git -C "$source" archive "$single_package_commit" 2>"$work/old.err" | tar -C "$work/src-old" -x; then
  upgrade=0
  echo "cannot take commit $single_package_commit from $source: $(cat "$work/old.err")" >&2
fi
# Each is started as setsid itself (no function around it), so that its
# process id names its session and process group.
build_deb=("$work/src-a/packaging/build-deb")
setsid env SOURCE_DATE_EPOCH="$epoch" "${build_deb[@]}" "$work/src-a" "$work/build-a" "$work/out-a" \
  >"$work/a.out" 2>"$work/a.err" &
builds+=($!)
setsid env SOURCE_DATE_EPOCH="$epoch" "${build_deb[@]}" "$work/tree-b" "$work/b" "$work/out-b" \
  >"$work/b.out" 2>"$work/b.err" &
builds+=($!)
if [ $upgrade = 1 ]; then
  setsid "$work/src-old/packaging/build-deb" "$work/src-old" "$work/build-old" "$work/out-old" \
    >"$work/old.out" 2>"$work/old.err" &
  builds+=($!)
fi
sides=(a b old)
for i in "${!builds[@]}"; do
  if ! wait "${builds[$i]}"; then
    cat "$work/${sides[$i]}.err" >&2
    echo "FAIL: build ${sides[$i]} of the packages failed" >&2
    exit 1
  fi
done
builds=()
echo "the builds took $(($(date +%s) - started)) s, with SOURCE_DATE_EPOCH=$epoch ($(TZ=UTC date -d "@$epoch" '+%F %T UTC'))"
chmod 755 "$work"/out-*
mapfile -t debs < <(grep '[.]deb$' "$work/a.out")
mapfile -t others < <(grep '[.]deb$' "$work/b.out")
if [ ${#debs[@]} -ne 2 ] || [ ${#others[@]} -ne 2 ]; then
  cat "$work/a.out" "$work/b.out" >&2
  echo "FAIL: build-deb did not name two packages" >&2
  exit 1
fi
tools_deb=${debs[0]} window_deb=${debs[1]}
declare -A deb_of=([zelvan-tools]=$tools_deb [zelvan]=$window_deb)
for package in zelvan-tools zelvan; do
  [ "$(basename "${deb_of[$package]}")" = "${package}_${package_version}_$arch.deb" ] ||
    fail "the package $package is the file '$(basename "${deb_of[$package]}")'"
done

# --- The same bytes. On a difference, say where they differ.
for i in 0 1; do
  deb=${debs[$i]} other=${others[$i]}
  if cmp "$deb" "$other"; then
    echo "reproducible: both builds give $(basename "$deb") as $(sha256sum <"$deb" | cut -c1-16)… ($(stat -c %s "$deb") bytes)"
    continue
  fi
  fail "two builds of the same tree gave different packages $(basename "$deb")"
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
    rm -rf "$work"/diff-?
  fi
done

# Every time in the packages is the one the build took: the archives' members
# and every file and folder in them. No user or group but root.
expected_time=$(TZ=UTC date -d "@$epoch" '+%F %T')
ar_time=$(LC_ALL=C TZ=UTC date -d "@$epoch" '+%b %e %H:%M %Y')
for deb in "${debs[@]}"; do
  while read -r line; do
    [[ $line == *"$ar_time "* ]] || fail "$(basename "$deb"): an archive member has another time: $line (not $ar_time)"
  done < <(LC_ALL=C TZ=UTC ar tv "$deb")
  while read -r mode owner size day time name; do
    [ "$owner" = root/root ] || fail "$(basename "$deb"): $name belongs to $owner"
    [ "$day $time" = "$expected_time" ] || fail "$(basename "$deb"): $name has the time $day $time, not $expected_time"
  done < <(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time;
    dpkg-deb --ctrl-tarfile "$deb" | TZ=UTC tar -tv --full-time)
  members=$(dpkg-deb --fsys-tarfile "$deb" | tar -t)
  [ "$members" = "$(LC_ALL=C sort <<<"$members")" ] || fail "the members of $(basename "$deb")'s data.tar are not sorted by name"
done

# --- lintian, with its pedantic and informational tags shown too.
status=0
lintian --display-info --pedantic --display-experimental --fail-on error,warning "${debs[@]}" \
  >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.log" |
  sed 's/^/lintian: /' || true
[ $status -eq 0 ] || fail "lintian ended with status $status"
grep -q '^[EW]: ' "$work/lintian.log" && fail "lintian reports an error or a warning"
echo "lintian: $(count_lines '^[IPX]: ' "$work/lintian.log") informational or pedantic tags, no error or warning"

# --- The control fields.
[[ $package_version == "$version" || $package_version == "$version+"* ]] ||
  fail "packaging/changelog's latest entry is $package_version, not the program's $version (or $version+N)"
maintainer_form='^[^<>]+ <[^@<>]+@[^@<>]+[.][a-z]+>$'
placeholder='([.@](invalid|example|test|localhost|local)|[.@]example[.](com|net|org))>$'
declare -A depends_of
for package in zelvan-tools zelvan; do
  deb=${deb_of[$package]}
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = "$package" ] || fail "$(basename "$deb"): Package is '$(field Package)'"
  [ "$(field Version)" = "$package_version" ] ||
    fail "$package: Version is '$(field Version)', not packaging/changelog's $package_version"
  maintainer=$(field Maintainer)
  [[ $maintainer =~ $maintainer_form ]] || fail "$package: Maintainer is '$maintainer'"
  [[ $maintainer =~ $placeholder ]] && fail "$package: Maintainer is a placeholder: $maintainer"
  depends_of[$package]=$(field Depends)
done
names() { tr ',' '\n' <<<"$1" | awk '{ print $1 }'; }
for package in adduser curl gpgv libc6; do
  names "${depends_of[zelvan-tools]}" | grep -qxF "$package" ||
    fail "zelvan-tools' Depends lacks $package: ${depends_of[zelvan-tools]}"
done
# zelvan-deny links neither Qt nor the shared C++ runtime.
! names "${depends_of[zelvan-tools]}" | grep -Eq 'qt|libstdc' ||
  fail "zelvan-tools depends on Qt or the C++ runtime: ${depends_of[zelvan-tools]}"
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  names "${depends_of[zelvan]}" | grep -qxF "$package" || fail "zelvan's Depends lacks $package: ${depends_of[zelvan]}"
done
tr ',' '\n' <<<"${depends_of[zelvan]}" | sed 's/^ *//' | grep -qxF "zelvan-tools (= $package_version)" ||
  fail "zelvan does not depend on zelvan-tools (= $package_version): ${depends_of[zelvan]}"
# Files of the single zelvan up to 1.0.0.1 are zelvan-tools' now.
for relation in Breaks Replaces; do
  [ "$(dpkg-deb -f "$tools_deb" "$relation")" = "zelvan (<< $package_version)" ] ||
    fail "zelvan-tools' $relation is '$(dpkg-deb -f "$tools_deb" "$relation")', not zelvan (<< $package_version)"
done

# --- The files: each where Debian wants it, in its package, and no other.
declare -A files=(
  [usr/bin/zelvan-deny]="zelvan-tools 755" [usr/bin/zelvan-refresh-lists]="zelvan-tools 755"
  [usr/share/man/man1/zelvan-deny.1.gz]="zelvan-tools 644"
  [usr/share/man/man1/zelvan-refresh-lists.1.gz]="zelvan-tools 644"
  [usr/share/doc/zelvan-tools/copyright]="zelvan-tools 644"
  [usr/share/doc/zelvan-tools/changelog.gz]="zelvan-tools 644"
  [lib/systemd/system/zelvan-refresh.service]="zelvan-tools 644"
  [lib/systemd/system/zelvan-refresh.timer]="zelvan-tools 644"
  [etc/default/zelvan-refresh]="zelvan-tools 644"
  [usr/bin/Zelvan]="zelvan 755" [usr/share/man/man1/Zelvan.1.gz]="zelvan 644"
  [usr/share/doc/zelvan/copyright]="zelvan 644" [usr/share/doc/zelvan/changelog.gz]="zelvan 644"
  [usr/share/applications/zelvan.desktop]="zelvan 644"
  [usr/share/icons/hicolor/scalable/apps/zelvan.svg]="zelvan 644"
)
for example in "$tree"/examples/delegated-*-extended-latest; do
  files[usr/share/doc/zelvan-tools/examples/$(basename "$example")]="zelvan-tools 644"
done
for size in 16 24 32 48 256; do
  files[usr/share/icons/hicolor/${size}x$size/apps/zelvan.png]="zelvan 644"
done
for package in zelvan-tools zelvan; do
  dpkg-deb -x "${deb_of[$package]}" "$work/root-$package"
  dpkg-deb -e "${deb_of[$package]}" "$work/control-$package"
done
for file in "${!files[@]}"; do
  read -r package mode <<<"${files[$file]}"
  root=$work/root-$package
  if [ ! -f "$root/$file" ]; then
    fail "$package lacks /$file"
  elif [ "$(stat -c %a "$root/$file")" != "$mode" ]; then
    fail "/$file has mode $(stat -c %a "$root/$file"), not $mode"
  fi
done
for package in zelvan-tools zelvan; do
  while IFS= read -r file; do
    file=${file#./}
    [ -n "${files[$file]:-}" ] || fail "$package holds /$file, which no package should"
    [ "${files[$file]%% *}" = "$package" ] || [ -z "${files[$file]:-}" ] ||
      fail "$package holds /$file, which belongs in ${files[$file]%% *}"
  done < <(cd "$work/root-$package" && find . ! -type d | LC_ALL=C sort)
done
sed "s/@ZELVAN_VERSION@/$version/" "$tree/scripts/refresh-lists" |
  cmp -s - "$work/root-zelvan-tools/usr/bin/zelvan-refresh-lists" ||
  fail "/usr/bin/zelvan-refresh-lists is not scripts/refresh-lists with its version stamped in"
for example in "$tree"/examples/delegated-*-extended-latest; do
  cmp -s "$work/root-zelvan-tools/usr/share/doc/zelvan-tools/examples/$(basename "$example")" "$example" ||
    fail "the example $(basename "$example") is not examples/'s"
done
for doc in zelvan-tools/usr/share/doc/zelvan-tools zelvan/usr/share/doc/zelvan; do
  doc=$work/root-$doc
  cmp -s "$doc/copyright" "$tree/packaging/copyright" || fail "$doc/copyright is not packaging/copyright"
  [ "$(sed -n 1p "$doc/copyright")" = \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "$doc/copyright is not machine-readable (no Format: line first)"
  zcat "$doc/changelog.gz" | cmp -s - "$tree/packaging/changelog" || fail "$doc/changelog.gz is not packaging/changelog"
done
# gzip -n: no file name (flag 0x08) and a zero time in the header.
for file in "${!files[@]}"; do
  [[ $file == *.gz ]] || continue
  gz=$work/root-${files[$file]%% *}/$file
  [ -f "$gz" ] || continue
  gzip -t "$gz" || fail "/$file is not gzip'ed"
  header=$(od -An -tx1 -N8 "$gz" | tr -d ' \n')
  [[ $header == 1f8b08??00000000 ]] || fail "/$file is gzip'ed with a name or a time ($header)"
  [[ $header == 1f8b0800* ]] || fail "/$file holds the name of its source ($header)"
done
# The user, the state folder and the units are zelvan-tools' alone.
[ "$(cat "$work/control-zelvan-tools/conffiles" 2>/dev/null)" = /etc/default/zelvan-refresh ] ||
  fail "zelvan-tools' conffiles is '$(cat "$work/control-zelvan-tools/conffiles" 2>/dev/null)', not /etc/default/zelvan-refresh"
for script in postinst prerm postrm; do
  [ ! -e "$work/control-zelvan/$script" ] || fail "the window's package zelvan has a $script"
  [ -x "$work/control-zelvan-tools/$script" ] || { fail "zelvan-tools has no $script"; continue; }
  # A maintainer script may reload systemd's view and stop a removed timer,
  # never enable or start a unit.
  if grep -v '^[[:space:]]*#' "$work/control-zelvan-tools/$script" | grep -Ewq 'enable|start|restart|reenable|unmask'; then
    fail "$script enables or starts a unit: $(grep -Ew 'enable|start|restart|reenable|unmask' "$work/control-zelvan-tools/$script")"
  fi
done
for program in zelvan-tools/usr/bin/zelvan-deny zelvan/usr/bin/Zelvan; do
  elf=$work/root-$program
  [ -f "$elf" ] || continue
  [[ $(file "$elf") != *"not stripped"* ]] || fail "/${program#*/} is not stripped"
  for folder in "$source" "$work"; do
    ! grep -aqF "$folder" "$elf" || fail "/${program#*/} names the folder $folder"
  done
  # The hardening of dpkg-buildflags: PIE, full RELRO, the stack protector.
  [[ $(readelf -h "$elf") == *"DYN (Position-Independent Executable"* ]] || fail "/${program#*/} is no PIE"
  [[ $(readelf -d "$elf") == *BIND_NOW* ]] || fail "/${program#*/} is linked without -z now"
  [[ $(readelf -lW "$elf") == *GNU_RELRO* ]] || fail "/${program#*/} is linked without -z relro"
  [[ $(readelf --dyn-syms -W "$elf") == *__stack_chk_fail* ]] || fail "/${program#*/} has no stack protector"
done
# The window's program calls printf functions that _FORTIFY_SOURCE replaces.
[[ $(readelf --dyn-syms -W "$work/root-zelvan/usr/bin/Zelvan") =~ __[a-z]*printf_chk ]] ||
  fail "/usr/bin/Zelvan was built without _FORTIFY_SOURCE"

# --- Throwaway roots: this machine's root file system as the lower layer of
# an overlay whose changes go to a tmpfs, in a mount namespace of its own, so
# that what the packages do there (users, dpkg's database, files) never
# reaches the machine and is gone when the namespace ends. The test's folder
# is bound in at its own path, to hand in the packages and scripts.
#
# in_throwaway_root LOG SCRIPT ARGS...: runs bash SCRIPT ARGS in one, output
# to LOG.
in_throwaway_root() {
  local log=$1
  shift
  mkdir -p "$work/throwaway"
  unshare --mount --propagation private bash -c '
    set -e
    top=$1 work=$2
    shift 2
    mount -t tmpfs -o mode=0755 zelvan-throwaway "$top"
    mkdir "$top/upper" "$top/work" "$top/root"
    mount -t overlay zelvan-throwaway -o "lowerdir=/,upperdir=$top/upper,workdir=$top/work" "$top/root"
    mount -t proc proc "$top/root/proc"
    mount --rbind /dev "$top/root/dev"
    mkdir -p "$top/root$work"
    mount --bind "$work" "$top/root$work"
    exec chroot "$top/root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      DEBIAN_FRONTEND=noninteractive /bin/bash "$@"' _ "$work/throwaway" "$work" "$@" >"$log" 2>&1 </dev/null
}
# What such a root cannot show: where the machine keeps dpkg's database or
# the programs on a file system of their own, the overlay of / lacks them.
throwaway=1
for folder in /etc /usr /var/lib/dpkg; do
  [ "$(stat -c %d /)" = "$(stat -c %d "$folder")" ] || throwaway=0
done
if [ $throwaway = 1 ] && ! in_throwaway_root "$work/probe.log" -c 'dpkg-query -W adduser'; then
  cat "$work/probe.log" >&2
  throwaway=0
fi
# The scripts in the throwaway roots end at a command that fails unchecked,
# as this one does.
cp "$(dirname "$0")/../support/strict.sh" "$work/strict.sh"
# case_result LOG CASE: shows LOG's failures, which the script in the
# throwaway root said as "FAIL: ", and fails when it stopped before its end.
case_result() {
  local line
  while IFS= read -r line; do fail "$2: ${line#FAIL: }"; done < <(grep '^FAIL: ' "$1")
  grep -qx "done: $2" "$1" || {
    sed 's/^/  /' "$1" >&2
    fail "$2: the script in the throwaway root stopped before its end"
  }
}

# Cases that cannot run here fail the test in CI, and make it a skip
# elsewhere once all else passed.
left_out=()
leave_out() {
  if [ "${CI:-}" = true ]; then fail "$1 cannot run: $2"; else left_out+=("$1 ($2)"); fi
}
if [ $throwaway = 0 ]; then
  leave_out "the account and upgrade cases" "no throwaway root here (an overlay of / in a mount namespace)"
else
  # The account zelvan that zelvan-tools finds: a case, what makes the
  # account, and what postinst says to stderr when it refuses it (nothing
  # when it takes it). Each runs in a fresh throwaway root.
  cat >"$work/account_case.sh" <<'EOF'
source "$(dirname "$0")/strict.sh"
case=$1 setup=$2 refusal=$3 deb=$4
eval "$setup" >/dev/null 2>&1 || echo "FAIL: the setup '$setup' failed"
user=$(getent passwd zelvan || true) group=$(getent group zelvan || true)
status=0
apt-get install -y -q "$deb" >/tmp/install.log 2>&1 || status=$?
[ "$(getent passwd zelvan || true)" = "$user" ] || echo "FAIL: the account changed: '$user' -> '$(getent passwd zelvan)'"
if [ -n "$refusal" ]; then
  [ $status -ne 0 ] || echo "FAIL: apt-get install succeeded"
  said=$(grep '^zelvan-tools: ' /tmp/install.log || true)
  [[ $said == "zelvan-tools: $refusal"* && $(wc -l <<<"$said") = 1 ]] ||
    { echo "FAIL: postinst said '$said', not 'zelvan-tools: $refusal…'"; cat /tmp/install.log; }
  [ "$(getent group zelvan || true)" = "$group" ] || echo "FAIL: the group changed: '$group' -> '$(getent group zelvan)'"
  [ ! -e /var/lib/zelvan ] || echo "FAIL: /var/lib/zelvan was made for an account refused"
  [ "$(dpkg-query -W -f='${Status}' zelvan-tools)" != "install ok installed" ] ||
    echo "FAIL: zelvan-tools is configured"
else
  [ $status -eq 0 ] || { echo "FAIL: apt-get install failed"; cat /tmp/install.log; }
  gid=$(getent group zelvan | cut -d: -f3 || true)
  [[ -n $gid && $gid -ge 100 && $gid -le 999 ]] || echo "FAIL: no system group zelvan: '$(getent group zelvan)'"
  for folder in /var/lib/zelvan:751 /var/lib/zelvan/lists:755; do
    [ "$(stat -c %a:%U:%G "${folder%:*}" 2>&1)" = "${folder#*:}:zelvan:zelvan" ] ||
      echo "FAIL: ${folder%:*} is $(stat -c %a:%U:%G "${folder%:*}" 2>&1), not ${folder#*:}:zelvan:zelvan"
  done
fi
echo "done: $case"
EOF
  prefix="already exists with"
  range="outside the system accounts' 100-999 of /etc/adduser.conf"
  cases=(
    "login|useradd -u 2001 -N -g users -m -s /bin/bash zelvan|the user zelvan $prefix uid 2001, $range"
    "people-group|groupadd -g 1500 zelvan|the group zelvan $prefix gid 1500, $range"
    "system-user-no-group|adduser --system --no-create-home --home /nonexistent zelvan|"
    "wider-system-range|sed -i 's/^#*LAST_SYSTEM_UID=.*/LAST_SYSTEM_UID=2999/' /etc/adduser.conf && useradd -u 2001 -N -g users -M -s /usr/sbin/nologin zelvan|"
  )
  for entry in "${cases[@]}"; do
    IFS='|' read -r name setup refusal <<<"$entry"
    in_throwaway_root "$work/case-$name.log" "$work/account_case.sh" "$name" "$setup" "$refusal" "$tools_deb" || true
    case_result "$work/case-$name.log" "$name"
  done
  echo "accounts: ${#cases[@]} cases in throwaway roots"

  # The upgrade from the single package of old, with an operator's own
  # setting in its conffile, then the window's package purged alone.
  cat >"$work/upgrade_case.sh" <<'EOF'
source "$(dirname "$0")/strict.sh"
old=$1 tools=$2 window=$3 version=$4
apt-get install -y -q "$old" >/tmp/old.log 2>&1 || { echo "FAIL: the old package does not install"; cat /tmp/old.log; }
dpkg-query -L zelvan | while IFS= read -r path; do [ -d "$path" ] || echo "$path"; done >/tmp/old.files
sed -i 's/^ZELVAN_REFRESH_OPTIONS=.*/ZELVAN_REFRESH_OPTIONS="--all"/' /etc/default/zelvan-refresh
user=$(getent passwd zelvan)
apt-get install -y -q "$tools" "$window" >/tmp/new.log 2>&1 || { echo "FAIL: the upgrade failed"; cat /tmp/new.log; }
for package in zelvan-tools zelvan; do
  [ "$(dpkg-query -W -f='${Status} ${Version}' $package)" = "install ok installed $version" ] ||
    echo "FAIL: $package is '$(dpkg-query -W -f='${Status} ${Version}' $package)'"
done
# dpkg -S names every package that lists a path, separated by commas.
owners() {
  local line
  dpkg-query -S "$1" 2>/dev/null | while IFS= read -r line; do
    [[ $line != *": $1" ]] || echo "${line%: "$1"}"
  done
}
while IFS= read -r path; do
  if [ ! -e "$path" ]; then
    echo "FAIL: the upgrade removed $path"
  elif [ -z "$(owners "$path")" ]; then
    echo "FAIL: $path of the old package is owned by none"
  fi
done </tmp/old.files
for package in zelvan-tools zelvan; do
  dpkg-query -L $package | while IFS= read -r path; do
    [ -d "$path" ] && continue
    [[ $(owners "$path") != *,* ]] || echo "FAIL: $path is owned by $(owners "$path")"
  done
done
[ "$(owners /etc/default/zelvan-refresh)" = zelvan-tools ] ||
  echo "FAIL: /etc/default/zelvan-refresh is owned by '$(owners /etc/default/zelvan-refresh)'"
grep -qx 'ZELVAN_REFRESH_OPTIONS="--all"' /etc/default/zelvan-refresh ||
  echo "FAIL: the upgrade lost the operator's setting in /etc/default/zelvan-refresh"
# dpkg keeps the operator's file and puts the package's new one beside it,
# as .dpkg-dist, when both changed; nothing else may be left.
left=$(ls /etc/default/zelvan-refresh.* 2>/dev/null | grep -vx /etc/default/zelvan-refresh.dpkg-dist || true)
[ -z "$left" ] || echo "FAIL: the upgrade left $left"
if [ -e /etc/default/zelvan-refresh.dpkg-dist ]; then
  dpkg-deb --fsys-tarfile "$tools" | tar -xO ./etc/default/zelvan-refresh |
    cmp -s - /etc/default/zelvan-refresh.dpkg-dist ||
    echo "FAIL: /etc/default/zelvan-refresh.dpkg-dist is not the new package's file"
fi
[ "$(getent passwd zelvan)" = "$user" ] || echo "FAIL: the upgrade changed the user: '$user' -> '$(getent passwd zelvan)'"
for folder in /var/lib/zelvan:751 /var/lib/zelvan/lists:755; do
  [ "$(stat -c %a:%U "${folder%:*}" 2>&1)" = "${folder#*:}:zelvan" ] ||
    echo "FAIL: ${folder%:*} is $(stat -c %a:%U "${folder%:*}" 2>&1) after the upgrade"
done
# What moved to zelvan-tools stays when the window goes.
apt-get purge -y -q zelvan >/tmp/purge.log 2>&1 || { echo "FAIL: purging zelvan failed"; cat /tmp/purge.log; }
dpkg-query -L zelvan-tools | while IFS= read -r path; do
  [ -e "$path" ] || echo "FAIL: purging zelvan removed $path of zelvan-tools"
done
echo "old: $(wc -l </tmp/old.files) files, upgraded to zelvan-tools and zelvan"
echo "done: upgrade"
EOF
  if [ $upgrade = 1 ]; then
    old_deb=$(tail -n 1 "$work/old.out")
    in_throwaway_root "$work/upgrade.log" "$work/upgrade_case.sh" "$old_deb" "$tools_deb" "$window_deb" \
      "$package_version" || true
    case_result "$work/upgrade.log" upgrade
    grep '^old: ' "$work/upgrade.log" || true
  else
    leave_out "the upgrade case" "no commit $single_package_commit in $source"
  fi
fi

# --- zelvan-tools alone, installed into this machine, with its dependencies
# from apt.
user_before=$(getent passwd zelvan || true)
{
  if [ -z "$user_before" ]; then echo user=created; else echo user=there; fi
  if [ -e /var/lib/zelvan ]; then echo state=there; else echo state=created; fi
} >"$marker"
apt_install() {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 "$@"
}
if ! apt_install "$tools_deb" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  fail "apt-get install $(basename "$tools_deb") failed"
  exit 1
fi
[ "$(dpkg-query -W -f='${Status}' zelvan-tools)" = "install ok installed" ] ||
  fail "zelvan-tools is not installed after apt-get install"
! installed zelvan || fail "installing zelvan-tools installed the window's package zelvan too"
# Nothing of Qt came with it, nor would on a machine without it: no package
# its dependencies need, however deep, is Qt's.
pulled=$(sed -n '/^The following NEW packages will be installed:/,/^[^ ]/{/^ /p}' "$work/install.log")
! grep -Eqi 'qt[0-9]|libqt' <<<"$pulled" || fail "installing zelvan-tools pulled in $pulled"
qt=$(apt-cache depends --recurse --important zelvan-tools 2>/dev/null | grep -Ei 'qt[0-9]|libqt' || true)
[ -z "$qt" ] || fail "zelvan-tools needs Qt through its dependencies: $qt"
said=$(/usr/bin/zelvan-deny --version 2>&1) || fail "zelvan-deny --version failed: $said"
[ "$said" = "zelvan-deny $version" ] || fail "zelvan-deny --version says '$said'"
# The job tells its own version, with no zelvan-deny to ask.
said=$(ZELVAN_DENY=/nonexistent /usr/bin/zelvan-refresh-lists --version 2>&1) ||
  fail "zelvan-refresh-lists --version failed: $said"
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
# The state folder, without systemd: others pass through it to the lists.
state_folders="/var/lib/zelvan 751 zelvan:zelvan
/var/lib/zelvan/lists 755 zelvan:zelvan"
check_state_folders() {
  local folder mode owner
  while read -r folder mode owner; do
    if [ ! -d "$folder" ] || [ -L "$folder" ]; then
      fail "$1: $folder is no folder"
    else
      [ "$(stat -c '%a %U:%G' "$folder")" = "$mode $owner" ] ||
        fail "$1: $folder is $(stat -c '%a %U:%G' "$folder"), not $mode $owner"
    fi
  done <<<"$state_folders"
}
check_state_folders "after the install"
[ "$(sed -n 's/^StateDirectoryMode=//p' /lib/systemd/system/zelvan-refresh.service)" = 0751 ] ||
  fail "the service's StateDirectoryMode= is not /var/lib/zelvan's 0751"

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
  'EnvironmentFile=-/etc/default/zelvan-refresh' 'StateDirectory=zelvan' 'StateDirectoryMode=0751' \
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

# A Write from the installed examples, as the README's first run, into a
# folder of its own, gives the golden list.
examples=/usr/share/doc/zelvan-tools/examples
mkdir "$work/write"
status=0
/usr/bin/zelvan-deny --dir "$examples" --out "$work/write" CN >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 0 ] || fail "the run over $examples ended with status $status: $(cat "$work/stderr")"
cmp "$work/write/_CN.deny" "$tree/tests/golden/examples-cn/_CN.deny" ||
  fail "_CN.deny from $examples differs from the golden file"
sed "s|@DIR@|$work/write|" "$tree/tests/golden/examples-cn/log.txt" | diff -u - "$work/stdout" ||
  fail "the reports differ from the golden log"

# --- Purged: none of its files is left; the user and the state folder stay
# (Debian's rule; a server may still include the lists).
# purged_cleanly LOG PACKAGE...: purges the packages and fails for each file
# of theirs, or named after zelvan, that is left.
purged_cleanly() {
  local log=$1 package path left=0
  shift
  for package in "$@"; do dpkg-query -L "$package"; done >"$work/files"
  if ! purge "$@" >"$log" 2>&1; then
    cat "$log" >&2
    fail "apt-get purge $* failed"
  fi
  for package in "$@"; do
    ! installed "$package" || fail "$package is still known to dpkg after the purge: $(dpkg-query -W -f='${Status}' "$package")"
  done
  while IFS= read -r path; do
    if [ -e "$path" ] && [ ! -d "$path" ]; then
      fail "$path is left after the purge of $*"
      left=1
    fi
  done <"$work/files"
  # Nor what the maintainer scripts and dpkg's triggers made (an operator's
  # own copies in /usr/local are not the packages').
  leftovers=$(find /usr /lib/systemd /etc/default /etc/systemd /var/lib/systemd/deb-systemd-helper-enabled \
    -path /usr/local -prune \
    -o -iname '*zelvan*' ! -type d -print 2>/dev/null || true)
  [ -z "$leftovers" ] || fail "files named after zelvan are left after the purge of $*: $leftovers"
  [ $left -eq 1 ] || echo "purged $*: none of $(count_lines . "$work/files") paths is left"
  getent passwd zelvan >/dev/null || fail "the purge of $* removed the user zelvan"
  check_state_folders "after the purge of $*"
}
purged_cleanly "$work/purge-tools.log" zelvan-tools

# --- Both, as a desktop gets them, and purged again.
if ! apt_install "$tools_deb" "$window_deb" >"$work/install-both.log" 2>&1; then
  cat "$work/install-both.log" >&2
  fail "apt-get install of both packages failed"
else
  for package in zelvan-tools zelvan; do
    [ "$(dpkg-query -W -f='${Status} ${Version}' "$package")" = "install ok installed $package_version" ] ||
      fail "$package is '$(dpkg-query -W -f='${Status} ${Version}' "$package")' after installing both"
  done
  for file in "${!files[@]}"; do
    [ -f "/$file" ] || fail "/$file is missing after installing both"
  done
  purged_cleanly "$work/purge-both.log" zelvan zelvan-tools
fi

echo "the package test took $(($(date +%s) - started)) s"
[ "$failures" -eq 0 ] || exit 1
if [ ${#left_out[@]} -gt 0 ]; then
  echo "SKIP: all else passed, but these were left out: ${left_out[*]}"
  exit 77
fi
echo "ok: $(basename "$tools_deb") (Depends: ${depends_of[zelvan-tools]}) and $(basename "$window_deb")"
