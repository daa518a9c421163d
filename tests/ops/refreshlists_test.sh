#!/usr/bin/env bash
# Runs scripts/refresh-lists with the real zelvan-deny against Python's
# http.server on 127.0.0.1, which serves made-up delegation files (copies of
# the examples) and their .md5 files, one folder per registry.
#
# refreshlists_test.sh CASE REFRESH_LISTS ZELVAN_DENY EXAMPLES_DIR
#   good     a good fetch writes the lists and reloads once; an identical run
#            does not reload; a changed file rewrites the lists and reloads
#   all      --all writes the same lists as zelvan-deny --all over the files
#   corrupt  a file that does not match its .md5 }
#   missing  a file the server does not have     } each leaves the old lists
#   down     a server that is not running        } and the last good copies
#   locked   another run holds the lock          } untouched, exit status 1,
#                                                  and says why
#   usage    --help, and a table of bad command lines (exit status 2)
set -euo pipefail
case_name=$1 refresh=$2 deny=$3 examples=$4
registries=(afrinic apnic arin lacnic ripencc)

if [ "$case_name" = usage ]; then
  failures=0
  "$refresh" --help | grep -q -- '--out DIR' || { echo "FAIL: --help shows no usage" >&2; failures=1; }
  folder=$(mktemp -d)
  trap 'rm -rf "$folder"' EXIT
  # Each row: the arguments, then the message expected on standard error.
  while IFS='|' read -r args message; do
    status=0
    # shellcheck disable=SC2086 # the row's arguments are words
    stderr=$("$refresh" --cache "$folder/cache" $args 2>&1 >/dev/null) || status=$?
    if [ "$status" -ne 2 ] || ! grep -qF -- "$message" <<<"$stderr"; then
      echo "FAIL: '$args' gave status $status and '$stderr', not 2 and '$message'" >&2
      failures=1
    fi
    [ ! -e "$folder/cache" ] || { echo "FAIL: '$args' made the cache" >&2; failures=1; }
  done <<EOF
CN|no --out DIR given
--out $folder|no country code given
--out $folder --all CN|either --all or country codes
--out $folder C;N|'C;N' is no country code
--out $folder/none CN|the list folder '$folder/none' does not exist
--out $folder --retries x CN|'x' is not a whole number
--out $folder --format|option '--format' needs a value
--out $folder --all=1|option '--all' takes no value
--out $folder --bogus CN|unknown option '--bogus'
EOF
  [ "$failures" -eq 0 ] || exit 1
  echo "ok: usage"
  exit 0
fi

work=$(mktemp -d)
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
trap 'stop_server; rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

www=$work/www cache=$work/cache out=$work/lists
mkdir -p "$www" "$out"

# serve_file REGISTRY FILE: publishes FILE as the registry's file with a
# matching .md5, in the BSD form for some registries and md5sum's for others
# (upper case and CR LF for one), as the real ones differ.
serve_file() {
  local reg=$1 file=$2 name=delegated-$1-extended-latest sum
  mkdir -p "$www/$reg"
  cp "$file" "$www/$reg/$name"
  sum=$(md5sum <"$file" | cut -d ' ' -f 1)
  case $reg in
    afrinic | ripencc) printf 'MD5 (%s) = %s\n' "$name" "$sum" ;;
    apnic) printf '%s  %s\n' "$sum" "$name" ;;
    arin) printf '%s  delegated-arin-extended-20261231\r\n' "${sum^^}" ;;
    lacnic) printf '%s\n' "$sum" ;;
  esac >"$www/$reg/$name.md5"
}
for reg in "${registries[@]}"; do
  serve_file "$reg" "$examples/delegated-$reg-extended-latest"
done

start_server() {
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$www" >"$work/server.log" 2>&1 &
  server_pid=$!
  local port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$work/server.log")
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    cat "$work/server.log" >&2
    echo "FAIL: the HTTP server did not start" >&2
    exit 1
  fi
  base=http://127.0.0.1:$port
}
start_server

reloads=$work/reloads
: >"$reloads"
reload_count() { wc -l <"$reloads"; }

# run_refresh ARGS...: one run with the test's addresses, status in $status,
# standard error in $work/stderr. One address comes from the environment, the
# others from options.
run_refresh() {
  status=0
  ZELVAN_LACNIC_URL=$base/lacnic "$refresh" --out "$out" --cache "$cache" \
    --zelvan-deny "$deny" --retries 0 --timeout 20 \
    --afrinic-url "$base/afrinic" --apnic-url "$base/apnic/" --arin-url "$base/arin" \
    --ripencc-url "$base/ripencc" --reload "echo reloaded >>'$reloads'" \
    "$@" >"$work/stdout" 2>"$work/stderr" || status=$?
}

# expect_lists_like_zelvan_deny ARGS...: the lists equal those zelvan-deny
# itself writes over the served files, given ARGS.
expect_lists_like_zelvan_deny() {
  local ref=$work/reference
  rm -rf "$ref" "$work/served"
  mkdir -p "$ref" "$work/served"
  for reg in "${registries[@]}"; do
    cp "$www/$reg/delegated-$reg-extended-latest" "$work/served/"
  done
  "$deny" --replace --out "$ref" --dir "$work/served" "$@" >/dev/null
  diff -r "$ref" "$out" >&2 || fail "the lists differ from zelvan-deny $* over the served files"
}

# A first good run, whose lists and cache the failing cases must keep.
codes=(CN US)
run_refresh "${codes[@]}"
[ "$status" -eq 0 ] || fail "the first run ended with status $status: $(cat "$work/stderr")"
for code in "${codes[@]}"; do
  [ -s "$out/_$code.deny" ] || fail "no list _$code.deny"
done
expect_lists_like_zelvan_deny "${codes[@]}"
[ "$(reload_count)" -eq 1 ] || fail "the first run reloaded $(reload_count) times, not once"
for reg in "${registries[@]}"; do
  cmp -s "$cache/delegated-$reg-extended-latest" "$www/$reg/delegated-$reg-extended-latest" ||
    fail "the cache does not hold the served $reg file"
done

# The state a failing run must leave as it is: contents and inodes (a list
# replaced by an identical one would still be a write).
keep_state() {
  rm -rf "$work/kept" "$work/kept-cache"
  cp -a "$out" "$work/kept"
  cp -a "$cache" "$work/kept-cache"
  (cd "$out" && stat -c '%n %i' -- *) >"$work/kept-inodes"
}
expect_state_kept() {
  diff -r "$work/kept" "$out" >&2 || fail "the lists changed"
  (cd "$out" && stat -c '%n %i' -- *) | cmp -s - "$work/kept-inodes" || fail "a list was rewritten"
  for reg in "${registries[@]}"; do
    cmp -s "$cache/delegated-$reg-extended-latest" "$work/kept-cache/delegated-$reg-extended-latest" ||
      fail "the last good copy of $reg changed"
  done
  [ "$(reload_count)" -eq 1 ] || fail "the reload command ran"
  if find "$cache" -mindepth 1 -name '.refresh.*' | grep -q .; then
    fail "temporary files are left in the cache"
  fi
}
expect_failure_saying() {
  [ "$status" -eq 1 ] || fail "exit status $status, not 1"
  local pattern
  for pattern in "$@"; do
    grep -Eq -- "$pattern" "$work/stderr" || fail "standard error does not say '$pattern': $(cat "$work/stderr")"
  done
  grep -q 'no list written' "$work/stderr" || [ "$case_name" = locked ] ||
    fail "standard error does not say that no list was written"
}

changed_apnic=$work/changed-apnic
cp "$examples/delegated-apnic-extended-latest" "$changed_apnic"
echo 'apnic|CN|ipv4|203.0.113.0|256|20261231|allocated|A9999' >>"$changed_apnic"

case $case_name in
  good)
    run_refresh "${codes[@]}"
    [ "$status" -eq 0 ] || fail "the identical run ended with status $status: $(cat "$work/stderr")"
    [ "$(reload_count)" -eq 1 ] || fail "the identical run reloaded"
    expect_lists_like_zelvan_deny "${codes[@]}"

    serve_file apnic "$changed_apnic"
    run_refresh "${codes[@]}"
    [ "$status" -eq 0 ] || fail "the run after a change ended with status $status: $(cat "$work/stderr")"
    [ "$(reload_count)" -eq 2 ] || fail "the run after a change reloaded $(($(reload_count) - 1)) times, not once"
    expect_lists_like_zelvan_deny "${codes[@]}"
    grep -q '203\.0\.113\.0/24' "$out/_CN.deny" || fail "_CN.deny lacks the new record"
    ;;
  all)
    rm -f "$out"/*
    run_refresh --all
    [ "$status" -eq 0 ] || fail "the --all run ended with status $status: $(cat "$work/stderr")"
    expect_lists_like_zelvan_deny --all
    [ -s "$out/_BR.deny" ] || fail "--all wrote no _BR.deny"
    ;;
  corrupt)
    keep_state
    # New contents under the old .md5: a file cut short or changed on the way.
    cp "$changed_apnic" "$www/apnic/delegated-apnic-extended-latest"
    run_refresh "${codes[@]}"
    expect_failure_saying 'apnic: .*does not match its \.md5'
    expect_state_kept
    ;;
  missing)
    keep_state
    rm "$www/arin/delegated-arin-extended-latest"
    run_refresh "${codes[@]}"
    expect_failure_saying 'arin: cannot fetch .*/arin/delegated-arin-extended-latest: .*404'
    expect_state_kept
    ;;
  down)
    keep_state
    stop_server
    run_refresh "${codes[@]}"
    patterns=()
    for reg in "${registries[@]}"; do patterns+=("$reg: cannot fetch .*127\.0\.0\.1"); done
    expect_failure_saying "${patterns[@]}"
    expect_state_kept
    ;;
  locked)
    keep_state
    serve_file apnic "$changed_apnic"
    # The holder execs into sleep with the locked descriptor, so killing it frees the lock.
    (
      exec 8>>"$cache/.refresh-lists.lock"
      flock 8
      exec sleep 30
    ) &
    holder=$!
    for _ in $(seq 100); do
      flock -n "$cache/.refresh-lists.lock" true || break
      sleep 0.1
    done
    run_refresh "${codes[@]}"
    kill "$holder"
    wait "$holder" 2>/dev/null || true
    expect_failure_saying 'another run holds the lock'
    expect_state_kept
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "ok: $case_name"
