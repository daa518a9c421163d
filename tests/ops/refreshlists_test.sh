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
#   cut      a file cut after its header         } and says why
#   summary  a summary count that disagrees      }
#   implausible a table of files whose header or }
#            summary lines do not fit            }
#   shrink   a list that would shrink by more than --max-shrink is kept, the
#            others are replaced; --max-shrink 0 and a wider limit accept it
#   link     a list that is a link: the file it names is replaced
#   reload   a reload that fails stays owed; the next run, with nothing
#            changed, runs it again and forgets it once it succeeds
#   owed     an owed reload is retried even when a fetch fails, and a run
#            without a reload command says that one is owed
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
--out $folder --max-shrink 5% CN|'5%' is not a whole number of percent (--max-shrink)
--out $folder --max-shrink -1 CN|'-1' is not a whole number of percent (--max-shrink)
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

# serve_edited REGISTRY SED_ARGS...: publishes the registry's example file as
# sed edits it, with a matching .md5; an edit that changes nothing is a
# broken test.
serve_edited() {
  local reg=$1 edited=$work/edited-$1
  shift
  sed "$@" "$examples/delegated-$reg-extended-latest" >"$edited"
  if cmp -s "$edited" "$examples/delegated-$reg-extended-latest"; then
    echo "FAIL: the edit '$*' changes nothing in the $reg example" >&2
    exit 1
  fi
  serve_file "$reg" "$edited"
}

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
    "$@" </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
}

# reference_lists ARGS...: the lists zelvan-deny itself writes over the
# served files, given ARGS, in $work/reference.
reference_lists() {
  local ref=$work/reference
  rm -rf "$ref" "$work/served"
  mkdir -p "$ref" "$work/served"
  for reg in "${registries[@]}"; do
    cp "$www/$reg/delegated-$reg-extended-latest" "$work/served/"
  done
  "$deny" --replace --out "$ref" --dir "$work/served" "$@" >/dev/null
}

# expect_lists_like_zelvan_deny ARGS...: the lists equal those zelvan-deny
# itself writes over the served files, given ARGS.
expect_lists_like_zelvan_deny() {
  reference_lists "$@"
  diff -r "$work/reference" "$out" >&2 || fail "the lists differ from zelvan-deny $* over the served files"
}

# expect_stderr LINE...: standard error is exactly these lines.
expect_stderr() {
  if [ $# -eq 0 ]; then
    [ ! -s "$work/stderr" ] || fail "standard error is not empty: $(cat "$work/stderr")"
  else
    printf '%s\n' "$@" | diff - "$work/stderr" >&2 || fail "standard error is not as expected (diff above)"
  fi
}

# expect_status N: the run's exit status.
expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, not $1: $(cat "$work/stderr")"
}

# The lines a server reads from a list: all but the sum comments.
list_lines() { grep -cv '^#' "$1"; }

# Nothing of a run may stay behind in the lists folder: no staging folder, no
# half-written list.
expect_no_leftovers() {
  if find "$out" -mindepth 1 -name '.*' | grep .; then
    fail "hidden files are left in the lists folder"
  fi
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
  expect_no_leftovers
  [ ! -e "$cache/reload-owed" ] || fail "a reload is noted as owed"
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

# One more CN record, counted in the header and the ipv4 summary; the
# version 2.3 of some registries' headers.
changed_apnic=$work/changed-apnic
sed -e 's/^2|apnic|20261231|12|/2.3|apnic|20261231|13|/' \
  -e 's/^apnic|\*|ipv4|\*|8|summary$/apnic|*|ipv4|*|9|summary/' \
  "$examples/delegated-apnic-extended-latest" >"$changed_apnic"
echo 'apnic|CN|ipv4|203.0.113.0|256|20261231|allocated|A9999' >>"$changed_apnic"
if [ "$(grep -c '^2\.3|apnic|20261231|13|' "$changed_apnic")" -ne 1 ] ||
  [ "$(grep -c '^apnic|\*|ipv4|\*|9|summary$' "$changed_apnic")" -ne 1 ]; then
  echo "FAIL: the changed apnic file has not its counts" >&2
  exit 1
fi
apnic_url=$base/apnic/delegated-apnic-extended-latest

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
  cut)
    keep_state
    # A file cut short on the server, under a .md5 made of the cut file.
    head -n 2 "$examples/delegated-apnic-extended-latest" >"$work/cut-apnic"
    serve_file apnic "$work/cut-apnic"
    run_refresh "${codes[@]}"
    expect_status 1
    expect_stderr \
      "refresh-lists: apnic: $apnic_url: the header says 12 records, the file holds 0" \
      "refresh-lists: no list written: no fresh, checked file from apnic; the lists in '$out' stay as they were, and '$cache' keeps the last good copies"
    expect_state_kept
    ;;
  summary)
    keep_state
    serve_edited apnic -e 's/^apnic|\*|ipv6|\*|2|summary$/apnic|*|ipv6|*|3|summary/'
    run_refresh "${codes[@]}"
    expect_status 1
    expect_stderr \
      "refresh-lists: apnic: $apnic_url: the ipv6 summary says 3 records, the file holds 2" \
      "refresh-lists: no list written: no fresh, checked file from apnic; the lists in '$out' stay as they were, and '$cache' keeps the last good copies"
    expect_state_kept
    ;;
  implausible)
    keep_state
    # Each row: the registry, the sed edit of its example, what is wrong.
    while IFS='@' read -r edited_reg edit message; do
      serve_edited "$edited_reg" -e "$edit"
      run_refresh "${codes[@]}"
      expect_status 1
      expect_stderr \
        "refresh-lists: $edited_reg: $base/$edited_reg/delegated-$edited_reg-extended-latest: $message" \
        "refresh-lists: no list written: no fresh, checked file from $edited_reg; the lists in '$out' stay as they were, and '$cache' keeps the last good copies"
      expect_state_kept
      serve_file "$edited_reg" "$examples/delegated-$edited_reg-extended-latest"
    done <<'ROWS'
apnic@s/^2|apnic|/2|afrinic|/@the header names the registry 'afrinic', not 'apnic'
ripencc@s/^2|ripencc|/2|ripe|/@the header names the registry 'ripe', not 'ripencc'
arin@s/^arin|\*|asn|/apnic|*|asn|/@line 3, a summary line, names the registry 'apnic', not 'arin'
apnic@s/^2|apnic|20261231|/2|apnic|20261230|/@the serial 20261230 in the header is older than 20261231 of the last good copy
lacnic@s/^2|lacnic|20261231|7|/2|lacnic|20261231|seven|/@the record count 'seven' in the header is no number
afrinic@/^[^#]/d@the file holds no header line (only comments, or nothing)
afrinic@s/^2|afrinic|/3|afrinic|/@the first line after the comments is no header line 2|afrinic|SERIAL|RECORDS|...: '3|afrinic|20261231|9|19830101|20261230|+0000'
ROWS
    # A serial of another length is of another form: a registry that moves
    # from dates to Unix milliseconds and back is not locked out.
    serve_edited arin -e 's/^2|arin|20261231|/2.3|arin|1798761599000|/'
    run_refresh "${codes[@]}"
    expect_status 0
    expect_stderr
    cmp -s "$cache/delegated-arin-extended-latest" "$work/edited-arin" || fail "the cache does not hold the arin file with a millisecond serial"
    serve_file arin "$examples/delegated-arin-extended-latest"
    run_refresh "${codes[@]}"
    expect_status 0
    expect_stderr
    cmp -s "$cache/delegated-arin-extended-latest" "$examples/delegated-arin-extended-latest" || fail "the cache does not hold the arin file with a date serial again"
    ;;
  shrink)
    [ "$(list_lines "$out/_CN.deny")" -eq 9 ] || fail "_CN.deny of the examples holds $(list_lines "$out/_CN.deny") lines, not 9"
    chmod 640 "$out/_CN.deny"
    owner=$(id -u):$(id -g)
    if [ "$(id -u)" -eq 0 ]; then
      owner=65534:65534
      chown "$owner" "$out/_CN.deny"
    fi
    keep_state
    # Five of CN's nine lines move to US: CN shrinks by 55 %, US grows, and
    # KR is a new list.
    serve_edited apnic -e 's/^apnic|CN|ipv4|1\.0\.1\.0|/apnic|US|ipv4|1.0.1.0|/' \
      -e 's/^apnic|CN|ipv4|1\.1\.0\.0|/apnic|US|ipv4|1.1.0.0|/' \
      -e 's/^apnic|CN|ipv4|1\.2\.0\.128|/apnic|US|ipv4|1.2.0.128|/'
    run_refresh CN US KR
    expect_status 1
    expect_stderr "refresh-lists: _CN.deny would shrink from 9 to 4 lines (55 %); kept the old list"
    cmp -s "$out/_CN.deny" "$work/kept/_CN.deny" || fail "_CN.deny changed"
    [ "$(stat -c %i "$out/_CN.deny")" = "$(grep '^_CN\.deny ' "$work/kept-inodes" | cut -d ' ' -f 2)" ] ||
      fail "_CN.deny was rewritten"
    reference_lists CN US KR
    cmp -s "$out/_US.deny" "$work/reference/_US.deny" || fail "_US.deny is not the new one"
    cmp -s "$out/_KR.deny" "$work/reference/_KR.deny" || fail "the new _KR.deny was not written"
    [ "$(stat -c %a "$out/_KR.deny")" = "$(stat -c %a "$work/reference/_KR.deny")" ] ||
      fail "the new _KR.deny has mode $(stat -c %a "$out/_KR.deny"), zelvan-deny gives $(stat -c %a "$work/reference/_KR.deny")"
    [ "$(reload_count)" -eq 2 ] || fail "the run that changed _US.deny reloaded $(($(reload_count) - 1)) times, not once"
    cmp -s "$cache/delegated-apnic-extended-latest" "$work/edited-apnic" || fail "the cache does not hold the new apnic file"
    expect_no_leftovers

    # No limit: the shrunk list replaces the old one, with its mode and owner.
    run_refresh --max-shrink 0 CN US KR
    expect_status 0
    expect_stderr
    expect_lists_like_zelvan_deny CN US KR
    [ "$(stat -c '%a %u:%g' "$out/_CN.deny")" = "640 $owner" ] ||
      fail "_CN.deny has mode and owner $(stat -c '%a %u:%g' "$out/_CN.deny"), not 640 $owner"
    [ "$(reload_count)" -eq 3 ] || fail "the run with --max-shrink 0 did not reload once"
    expect_no_leftovers

    # Growing is never refused; a limit of 55 % lets a shrink of 55.5 % by
    # (whole percent, rounded down), 54 % does not.
    serve_file apnic "$examples/delegated-apnic-extended-latest"
    run_refresh CN KR
    expect_status 0
    expect_stderr
    [ "$(list_lines "$out/_CN.deny")" -eq 9 ] || fail "_CN.deny did not grow back to 9 lines"
    serve_file apnic "$work/edited-apnic"
    run_refresh --max-shrink 54 CN US KR
    expect_status 1
    expect_stderr "refresh-lists: _CN.deny would shrink from 9 to 4 lines (55 %); kept the old list"
    [ "$(list_lines "$out/_CN.deny")" -eq 9 ] || fail "--max-shrink 54 let _CN.deny shrink"
    run_refresh --max-shrink=55 CN US KR
    expect_status 0
    expect_stderr
    expect_lists_like_zelvan_deny CN US KR
    expect_no_leftovers
    ;;
  link)
    # The list is a relative link to a file in another folder, as zelvan-deny
    # --replace follows it.
    mkdir "$work/elsewhere"
    mv "$out/_CN.deny" "$work/elsewhere/cn.deny"
    chmod 600 "$work/elsewhere/cn.deny"
    ln -s ../elsewhere/cn.deny "$out/_CN.deny"
    serve_file apnic "$changed_apnic"
    run_refresh "${codes[@]}"
    expect_status 0
    expect_stderr
    if [ ! -L "$out/_CN.deny" ] || [ "$(readlink "$out/_CN.deny")" != ../elsewhere/cn.deny ]; then
      fail "_CN.deny is no longer the link"
    fi
    expect_lists_like_zelvan_deny "${codes[@]}"
    grep -q '203\.0\.113\.0/24' "$work/elsewhere/cn.deny" || fail "the linked file lacks the new record"
    [ "$(stat -c %a "$work/elsewhere/cn.deny")" = 600 ] || fail "the linked file lost its mode 600"
    if find "$work/elsewhere" -mindepth 1 -name '.*' | grep .; then fail "temporary files are left beside the linked file"; fi
    [ "$(reload_count)" -eq 2 ] || fail "the change through the link reloaded $(($(reload_count) - 1)) times, not once"
    expect_no_leftovers
    ;;
  reload)
    serve_file apnic "$changed_apnic"
    failing="echo failed >>'$reloads'; exit 3"
    run_refresh --reload "$failing" "${codes[@]}"
    expect_status 1
    expect_stderr "refresh-lists: the reload command '$failing' failed with exit status 3; noted in '$cache/reload-owed', the next run runs it again"
    expect_lists_like_zelvan_deny "${codes[@]}"
    [ "$(reload_count)" -eq 2 ] || fail "the failing reload command did not run once"
    since=$(cat "$cache/reload-owed" 2>/dev/null) || fail "no $cache/reload-owed after a failed reload"
    grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}$' <<<"$since" ||
      fail "reload-owed holds '$since', not a date"

    # Nothing changed, yet the owed reload runs, and is then forgotten.
    keep_state_files=$(cd "$out" && md5sum -- *)
    run_refresh "${codes[@]}"
    expect_status 0
    expect_stderr "refresh-lists: a reload is still owed since $since"
    [ "$(cd "$out" && md5sum -- *)" = "$keep_state_files" ] || fail "the lists changed in the run with nothing new"
    if [ "$(tail -n 1 "$reloads")" != reloaded ] || [ "$(reload_count)" -ne 3 ]; then fail "the owed reload did not run once"; fi
    [ ! -e "$cache/reload-owed" ] || fail "reload-owed is left after a reload succeeded"

    run_refresh "${codes[@]}"
    expect_status 0
    expect_stderr
    [ "$(reload_count)" -eq 3 ] || fail "a run with nothing changed and nothing owed reloaded"
    ;;
  owed)
    serve_file apnic "$changed_apnic"
    run_refresh --reload 'exit 5' "${codes[@]}"
    expect_status 1
    since=$(cat "$cache/reload-owed" 2>/dev/null) || fail "no $cache/reload-owed after a failed reload"

    # A second failure keeps the first date.
    run_refresh --reload 'exit 6' "${codes[@]}"
    expect_status 1
    expect_stderr "refresh-lists: a reload is still owed since $since" \
      "refresh-lists: the reload command 'exit 6' failed with exit status 6; it stays owed"
    [ "$(cat "$cache/reload-owed")" = "$since" ] || fail "reload-owed changed to '$(cat "$cache/reload-owed")'"

    run_refresh --reload '' "${codes[@]}"
    expect_status 1
    expect_stderr "refresh-lists: a reload is still owed since $since, and no reload command is given; remove '$cache/reload-owed' once the server has read the lists"
    [ -e "$cache/reload-owed" ] || fail "a run without a reload command forgot the owed reload"

    # The lists on disk are whole; the server is owed them even when a fetch fails.
    keep_state
    rm "$www/arin/delegated-arin-extended-latest"
    run_refresh "${codes[@]}"
    expect_status 1
    # curl words its 404 as its version does.
    grep -q "^refresh-lists: arin: cannot fetch $base/arin/delegated-arin-extended-latest: curl: (22) .*404" "$work/stderr" ||
      fail "standard error does not say that arin's file is missing: $(cat "$work/stderr")"
    grep -v '^refresh-lists: arin: cannot fetch ' "$work/stderr" >"$work/stderr-rest" || true
    printf '%s\n' "refresh-lists: no list written: no fresh, checked file from arin; the lists in '$out' stay as they were, and '$cache' keeps the last good copies" \
      "refresh-lists: a reload is still owed since $since" | diff - "$work/stderr-rest" >&2 ||
      fail "standard error is not as expected (diff above)"
    [ "$(wc -l <"$work/stderr")" -eq 3 ] || fail "standard error holds $(wc -l <"$work/stderr") lines, not 3"
    [ "$(reload_count)" -eq 2 ] || fail "the owed reload did not run once after the failed fetch"
    [ ! -e "$cache/reload-owed" ] || fail "reload-owed is left after a reload succeeded"
    diff -r "$work/kept" "$out" >&2 || fail "the lists changed after the failed fetch"
    expect_no_leftovers
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "ok: $case_name"
