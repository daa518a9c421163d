#!/usr/bin/env bash
# Builds the Debian package from a build folder with cpack, unpacks it into a
# throwaway folder and checks what it holds: the files where Debian expects
# them, Depends filled in by dpkg-shlibdeps, and the packaged zelvan-deny
# giving the golden output over a copy of the examples.
#
# package_test.sh BUILD_DIR SOURCE_DIR VERSION WINDOW(ON|OFF)
set -euo pipefail
build=$1 source=$2 version=$3 window=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
deb=$work/pkg/zelvan_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  ls "$work/pkg" >&2
  echo "FAIL: no $(basename "$deb")" >&2
  exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zelvan ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
depends=$(field Depends)
expected_libraries=(libc6 libstdc++6)
[ "$window" = ON ] && expected_libraries+=(libqt6core6 libqt6gui6 libqt6widgets6)
# The package names in Depends, one a line, without their versions.
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for library in "${expected_libraries[@]}"; do
  grep -qxF "$library" <<<"$depends_names" || fail "Depends lacks $library: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
expected_files=(usr/bin/zelvan-deny)
if [ "$window" = ON ]; then
  expected_files+=(usr/bin/Zelvan usr/share/applications/zelvan.desktop
    usr/share/icons/hicolor/scalable/apps/zelvan.svg)
  for size in 16 24 32 48 256; do
    expected_files+=("usr/share/icons/hicolor/${size}x${size}/apps/zelvan.png")
  done
fi
[ -f "$source/app/cli/zelvan-deny.1" ] && expected_files+=(usr/share/man/man1/zelvan-deny.1.gz)
for file in "${expected_files[@]}"; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
for program in usr/bin/zelvan-deny usr/bin/Zelvan; do
  [ -f "$root/$program" ] || continue
  [ -x "$root/$program" ] || fail "/$program is not executable"
  # Stripped, and with no path back into the build folder.
  ! file "$root/$program" | grep -q 'not stripped' || fail "/$program is not stripped"
  ! grep -aqF "$build" "$root/$program" || fail "/$program names the build folder"
done
man=$root/usr/share/man/man1/zelvan-deny.1.gz
[ ! -f "$man" ] || gzip -t "$man" || fail "the man page is not gzip'ed"

deny=$root/usr/bin/zelvan-deny
[ "$("$deny" --version)" = "zelvan-deny $version" ] || fail "--version prints '$("$deny" --version)'"

cp -r "$source/examples" "$work/examples"
status=0
"$deny" --dir "$work/examples" CN >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 0 ] || fail "the run over the examples ended with status $status: $(cat "$work/stderr")"
cmp "$work/examples/_CN.deny" "$source/tests/golden/examples-cn/_CN.deny" ||
  fail "_CN.deny differs from the golden file"
sed "s|@DIR@|$work/examples|" "$source/tests/golden/examples-cn/log.txt" | diff -u - "$work/stdout" ||
  fail "the reports differ from the golden log"

[ "$failures" -eq 0 ] || exit 1
echo "ok: $(basename "$deb") (Depends: $depends)"
