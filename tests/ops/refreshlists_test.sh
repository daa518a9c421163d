#!/usr/bin/env bash
# Runs scripts/refresh-lists with the real zelvan-deny against a Python
# http.server on 127.0.0.1, which serves made-up delegation files (copies of
# the examples) and their .md5 files, one folder per registry, notes every
# request and answer, and misbehaves on demand.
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
#   large    a file larger than --max-filesize   }
#   deadline a mirror that never answers         }
#   shrink   a list that would shrink by more than --max-shrink is kept, the
#            others are replaced; --max-shrink 0 and a wider limit accept it
#   nights   a table of nights whose files are whole and consistent, in the
#            nft and nginx forms: records of the whole of IPv4 or of ranges
#            no registry delegates refuse the file, with its line; a flood of
#            /8s and a shrink to a tenth keep CN's list (zelvan-deny's limits)
#            and replace the others; an ordinary growth is written
#   link     a list that is a link: the file it names is replaced
#   reload   a reload that fails stays owed; the next run, with nothing
#            changed, runs it again and forgets it once it succeeds
#   owed     an owed reload is retried even when a fetch fails, and a run
#            without a reload command says that one is owed
#   unchanged an unchanged .md5 spares the download, yet the last good copy
#            is checked; a conditional request is answered 304
#   signal   TERM, INT and HUP stop a download or a pause at once, leaving
#            no temporary folder and no curl behind; SIGKILL leaves no curl
#   leftovers a dead run's folders are removed once older than the deadline
#   usage    --help, --version (of the tree's script and of the installed
#            one), and a table of bad command lines (exit 2)
#   dryrun   --dry-run writes the would-be lists into the cache and says
#            what each would gain and lose, and changes nothing else
#   metrics  --metrics writes what node_exporter's textfile collector serves:
#            success, the last success, file ages, lists, an owed reload
#   full     an endless body into a cache on a small, full file system
#            (a tmpfs in a private mount namespace) says why and leaves the
#            last good copies and no partial download
#   nginx    a real nginx: a reload that fails while it is down is owed, run
#            once it is up, and a new list is in force after the reload
#   defer    --defer-reload notes the reload as owed; --reload-only runs it
#            (its output shown only when it fails) and forgets it
# With files signed by a throwaway key (gpg in a home of the test's own), in
# a network namespace of the test's own:
#   signed   signed files are taken and their signatures kept; an unchanged
#            .md5 spares the download only while the kept signature verifies
#            the copy; without --keyring no signature is asked for
#   refused  a table of files whose signature fails (the file changed under
#            it, none, not one, another key, an expired key): refused, the
#            lists and the last good copies kept
#   mirrors  a table of first addresses that fail (refused connection, an
#            error, a bad signature, a wrong .md5, an older file): the second
#            serves; the same through ZELVAN_APNIC_URL; all failing: one line
#            each
#   fleet    a real nginx serves one host's cache to a second host, which
#            takes it, and passes over a file the mirror changed
# In a network namespace of the test's own, with two more joined by a veth
# pair for a real nft and its clients:
#   lockout  after a good night with --except and after one that claims all
#            of IPv4 for CN, the operator's address (in a CN block) and one of
#            US's connect, another of CN's is dropped
# shellcheck source=../support/strict.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/strict.sh"
case_name=$1 refresh=$2 deny=$3 examples=$4
registries=(afrinic apnic arin lacnic ripencc)

# The cases with signatures, mirrors and a firewall run in a network
# namespace of their own, loopback only: their servers, the port that refuses
# connections and the namespaces made in it are the test's alone.
case $case_name in
  signed | refused | mirrors | fleet | lockout)
    if [ -z "${ZELVAN_TEST_NAMESPACE:-}" ]; then
      if ! unshare -n true 2>/dev/null || ! command -v ip >/dev/null; then
        [ "${CI:-}" != true ] || { echo "FAIL: CI=true, but no network namespace (unshare -n) or ip here" >&2; exit 1; }
        echo "SKIP: needs a network namespace of its own (unshare -n, as root) and ip"
        exit 77
      fi
      # shellcheck disable=SC2016 # expanded by the shell in the namespace
      exec env ZELVAN_TEST_NAMESPACE=1 unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
    fi
    ;;
esac

if [ "$case_name" = usage ]; then
  failures=0
  "$refresh" --help | grep -q -- '--out DIR' || { echo "FAIL: --help shows no usage" >&2; failures=1; }
  # It fits a terminal of 80 columns.
  wide=$("$refresh" --help | LC_ALL=C.UTF-8 awk 'length > 79')
  [ -z "$wide" ] || { echo "FAIL: --help has lines wider than 79 columns: $wide" >&2; failures=1; }
  # The manual page names every option the help names.
  manual=$(dirname "$refresh")/refresh-lists.1
  while read -r option; do
    grep -qF -- "${option//-/\\-}" "$manual" || { echo "FAIL: the manual page lacks $option" >&2; failures=1; }
  done < <("$refresh" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
  man_text=$(MANWIDTH=200 man -l "$manual" 2>&1) || { echo "FAIL: man cannot show the page: $man_text" >&2; failures=1; }
  folder=$(mktemp -d)
  at_exit 'rm -rf "$folder"'
  printf -- '-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmDMEZ\n-----END PGP PUBLIC KEY BLOCK-----\n' >"$folder/armored.asc"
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
--out $folder --timeout 0 CN|--timeout must be at least 1 second
--out $folder --timeout=000 CN|--timeout must be at least 1 second
--out $folder --deadline 0 CN|--deadline must be at least 1 second
--out $folder --deadline 1e3 CN|'1e3' is not a whole number of seconds (--deadline)
--out $folder --timeout 9999999999 CN|'9999999999' is too large (--timeout)
--out $folder --max-filesize 0 CN|--max-filesize must be at least 1 byte
--out $folder --max-filesize 80M CN|'80M' is not a whole number of bytes (--max-filesize)
--out $folder --splay -5 CN|'-5' is not a whole number of seconds (--splay)
--out $folder --version=1|option '--version' takes no value
--out $folder --defer-reload --reload true CN|either --reload or --defer-reload
--reload-only --reload true CN|--reload-only fetches and writes nothing
--reload-only --reload true --defer-reload|either --reload or --defer-reload
--out $folder --dry-run --metrics $folder/m.prom CN|give either --dry-run or --metrics
--out $folder --keyring $folder/none CN|the keyring '$folder/none' is no file that can be read
--out $folder --keyring $folder/armored.asc CN|the keyring '$folder/armored.asc' is armored text, which gpgv cannot read: make it with gpg --dearmor
--out $folder --apnic-url= CN|--apnic-url needs a URL
EOF

  # --version tells the job's own version and needs no zelvan-deny: the
  # script in a source tree reads the tree's, the installed one carries it
  # stamped in (the package is made by the same install).
  own=$("$deny" --version)
  [[ $own == "zelvan-deny "[0-9]* ]] || { echo "FAIL: zelvan-deny --version says '$own'" >&2; failures=1; }
  version=${own#zelvan-deny }
  [ -d "${ZELVAN_BUILD_DIR:-}" ] || { echo "FAIL: ZELVAN_BUILD_DIR names no build folder to install from" >&2; exit 1; }
  DESTDIR=$folder/root cmake --install "$ZELVAN_BUILD_DIR" --component tools --prefix /usr >/dev/null ||
    { echo "FAIL: cmake --install of the tools failed" >&2; exit 1; }
  installed=$folder/root/usr/bin/zelvan-refresh-lists
  sed "s/@ZELVAN_VERSION@/$version/" "$refresh" | cmp -s - "$installed" ||
    { echo "FAIL: the installed job is not $refresh with its version stamped in" >&2; failures=1; }
  mkdir -p "$folder/tree/scripts" "$folder/alone"
  cp "$refresh" "$folder/tree/scripts/nightly"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(Zelvan VERSION 9.8.7.6 LANGUAGES CXX)\n' \
    >"$folder/tree/CMakeLists.txt"
  cp "$refresh" "$folder/alone/refresh-lists"
  # Each row: the job as run, its exit status and what it says on standard
  # output, or the start of what it says on standard error.
  while IFS='|' read -r job expected_status expected; do
    status=0
    said=$(cd "$folder" && env -u ZELVAN_DENY "$job" --cache "$folder/cache" --zelvan-deny "$folder/none" \
      --version 2>"$folder/stderr") || status=$?
    if [ "$expected_status" = 0 ]; then
      if [ "$status" -ne 0 ] || [ "$said" != "$expected" ] || [ -s "$folder/stderr" ]; then
        echo "FAIL: $job --version gave status $status, '$said' and '$(cat "$folder/stderr")', not 0 and '$expected'" >&2
        failures=1
      fi
    elif [ "$status" -ne "$expected_status" ] || [ -n "$said" ] || ! grep -qF -- "$expected" "$folder/stderr"; then
      echo "FAIL: $job --version gave status $status, '$said' and '$(cat "$folder/stderr")', not $expected_status and '$expected'" >&2
      failures=1
    fi
  done <<EOF
$refresh|0|refresh-lists $version
$installed|0|zelvan-refresh-lists $version
$folder/tree/scripts/nightly|0|nightly 9.8.7.6
$folder/alone/refresh-lists|1|refresh-lists: cannot tell its own version
EOF
  [ ! -e "$folder/cache" ] || { echo "FAIL: --version made the cache" >&2; failures=1; }
  [ "$failures" -eq 0 ] || exit 1
  echo "ok: usage"
  exit 0
fi

work=$(mktemp -d)
server_pid=
# child_of_ours PID: whether PID is still a child of this shell. A child that
# ended on its own has left its number to whatever program came next, which
# must not be killed.
child_of_ours() { [ "$(cut -d ')' -f 2 "/proc/$1/stat" 2>/dev/null | cut -d ' ' -f 3)" = "$BASHPID" ]; }
stop_server() {
  if [ -n "$server_pid" ]; then
    ! child_of_ours "$server_pid" || kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
# The gpg-agent that signing starts is no child of the test: gpgconf ends it.
gnupg=
stop_agent() { [ -z "$gnupg" ] || gpgconf --homedir "$gnupg" --kill gpg-agent 2>/dev/null || true; }
at_exit 'rm -rf "$work"'
at_exit stop_server
at_exit stop_agent

# A TCP port of 127.0.0.1 that nothing listens on now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# stop_nginx: ends the nginx a case started under $prefix: its master, while
# that number is still an nginx of this prefix.
stop_nginx() {
  local master
  master=$(cat "$prefix/nginx.pid" 2>/dev/null) || return 0
  tr '\0' ' ' <"/proc/$master/cmdline" 2>/dev/null | grep -qF -- "-p $prefix/" && kill "$master" 2>/dev/null
  return 0
}

www=$work/www cache=$work/cache out=$work/lists
mkdir -p "$www" "$out"

# The signing cases: a throwaway key of the registries' (signing key), one
# that has expired (made and used at a faked time in 2020), both in the
# keyring, made from their armored keys with gpg --dearmor as an operator
# would; and a stranger's key, not in it.
sign_key=
keyring_option=()
case $case_name in
  signed | refused | mirrors | fleet)
    gnupg=$work/gnupg
    mkdir -m 700 "$gnupg"
    # gpg_ ARGS...: gpg in the test's home; its chatter goes to a log, shown
    # when it fails.
    gpg_() {
      gpg --homedir "$gnupg" --batch --no-tty --passphrase '' --pinentry-mode loopback "$@" 2>>"$work/gpg.log" || {
        cat "$work/gpg.log" >&2
        echo "FAIL: gpg $* failed" >&2
        exit 1
      }
    }
    gpg_ --quick-gen-key 'Registry statistics <stats@registry.invalid>' ed25519 sign never
    gpg_ --quick-gen-key 'Stranger <stranger@elsewhere.invalid>' ed25519 sign never
    gpg_ --faked-system-time 20200101T000000 --quick-gen-key 'Expired <expired@registry.invalid>' ed25519 sign 1d
    # key_id UID: the long key id that gpgv names; fingerprint UID: the whole.
    key_id() { gpg_ --with-colons --list-keys "$1" | awk -F: '$1 == "pub" { print $5; exit }'; }
    fingerprint() { gpg_ --with-colons --list-keys "$1" | awk -F: '$1 == "fpr" { print $10; exit }'; }
    sign_key=stats@registry.invalid
    keyring=$work/registries.gpg
    gpg_ --armor --export stats@registry.invalid >"$work/registry.asc"
    gpg_ --armor --export expired@registry.invalid >"$work/expired.asc"
    cat "$work/registry.asc" "$work/expired.asc" | gpg_ --dearmor >"$keyring"
    [ -s "$keyring" ] || { echo "FAIL: no keyring made" >&2; exit 1; }
    keyring_option=(--keyring "$keyring")
    ;;
esac
# sign FILE [KEY [GPG_OPTIONS...]]: FILE.asc, a detached armored signature
# over FILE by KEY (the registries' key by default), as the registries
# publish it.
sign() {
  local file=$1 key=${2:-$sign_key}
  shift $(($# < 2 ? $# : 2))
  gpg_ "$@" --yes --armor --local-user "$key" --detach-sign --output "$file.asc" "$file"
}

# serve_file REGISTRY FILE: publishes FILE as the registry's file with a
# matching .md5, in the BSD form for some registries and md5sum's for others
# (upper case and CR LF for one), as the real ones differ, and, in the
# signing cases, its signature.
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
  [ -z "$sign_key" ] || sign "$www/$reg/$name"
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

# serve_records REGISTRY SED_SCRIPT [RECORD...]: publishes the registry's
# example file with its records edited by SED_SCRIPT and RECORDs added at its
# end, and its header's record count and summary counts made to fit them, with
# a matching .md5: a file that tells what is wrong with it by its records
# alone. An edit that changes nothing is a broken test.
serve_records() {
  local reg=$1 script=$2 example=$examples/delegated-$1-extended-latest edited=$work/records-$1
  shift 2
  {
    sed -e "$script" "$example"
    [ $# -eq 0 ] || printf '%s\n' "$@"
  } >"$edited.raw"
  # Read twice: first the records of each type counted, then the header's and
  # the summary lines' counts set to them.
  awk -F '|' -v OFS='|' '
    /^#/ { if (NR != FNR) print; next }
    NR == FNR { if (seen++ && $6 != "summary") { records++; of[$3]++ } next }
    !header++ { $4 = records + 0; print; next }
    $6 == "summary" { $5 = of[$3] + 0 }
    { print }' "$edited.raw" "$edited.raw" >"$edited"
  if cmp -s "$edited" "$example"; then
    echo "FAIL: the records '$script' $* change nothing in the $reg example" >&2
    exit 1
  fi
  serve_file "$reg" "$edited"
}

# The server notes "GET PATH" for each request, "ANSWER PATH CODE" for each
# answer and "SENT PATH BYTES" after a body sent in its own way. A file
# FILE.behave beside a served FILE makes it misbehave for FILE: hang (accept,
# never answer), stall (send half the file, then nothing), endless (200 MiB
# without a length), huge (a length of 1 TB), nolength (the file, without a
# length), 503 (always busy).
cat >"$work/server.py" <<'PY'
import functools, http.server, os, sys, threading, time

root, log = sys.argv[1], sys.argv[2]
lock = threading.Lock()


def note(line):
    with lock, open(log, "a") as notes:
        notes.write(line + "\n")


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def log_request(self, code="-", size="-"):
        note("ANSWER %s %s" % (self.path, getattr(code, "value", code)))

    def send_body(self, length, chunk, limit):
        self.send_response(200)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        sent = 0
        try:
            while sent < limit:
                part = chunk[: limit - sent]
                self.wfile.write(part)
                sent += len(part)
        except OSError:
            pass
        note("SENT %s %d" % (self.path, sent))

    def do_GET(self):
        note("GET " + self.path)
        try:
            with open(os.path.join(root, self.path.lstrip("/") + ".behave")) as behave:
                how = behave.read().strip()
        except OSError:
            how = ""
        if how == "hang":
            time.sleep(3600)
        elif how == "503":
            self.send_error(503)
        elif how == "endless":
            self.send_body(None, b"x" * 65536, 200 << 20)
        elif how == "huge":
            self.send_body(10**12, b"0" * 65536, 200 << 20)
        elif how in ("stall", "nolength"):
            with open(self.translate_path(self.path), "rb") as served:
                data = served.read()
            if how == "nolength":
                self.send_body(None, data, len(data))
            else:
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                time.sleep(3600)
        else:
            super().do_GET()


server = http.server.ThreadingHTTPServer(
    ("127.0.0.1", 0), functools.partial(Handler, directory=root))
print("Serving HTTP on 127.0.0.1 port %d" % server.server_address[1], flush=True)
server.serve_forever()
PY
notes=$work/requests
: >"$notes"
# requests PATH: how many times PATH was asked for.
requests() { count_lines -xF "GET $1" "$notes"; }
# answers PATH: the status codes PATH was answered with, one a line.
answers() { awk -v path="$1" '$1 == "ANSWER" && $2 == path { print $3 }' "$notes"; }

start_server() {
  # The log is there before the server runs: the wait below reads it at once,
  # and a sed of a missing file would end this script (set -e).
  : >"$work/server.log"
  python3 -u "$work/server.py" "$www" "$notes" >"$work/server.log" 2>&1 &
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

# refresh_line ARGS...: the command line of a run with the test's addresses
# in the array line. One address comes from the environment, the others from
# options; APNIC's are those in the array apnic_urls, in order.
apnic_urls=("$base/apnic/")
refresh_line() {
  line=("$refresh" --out "$out" --cache "$cache" \
    --zelvan-deny "$deny" --retries 0 --timeout 20 --afrinic-url "$base/afrinic")
  local url
  for url in "${apnic_urls[@]}"; do line+=(--apnic-url "$url"); done
  line+=(--arin-url "$base/arin" --ripencc-url "$base/ripencc" "${keyring_option[@]}"
    "${reload_option[@]}" "$@")
}
reload_option=(--reload "echo reloaded >>'$reloads'")

# run_refresh ARGS...: one run, status in $status, standard error in
# $work/stderr. The command in the array wrap, if any, runs it.
wrap=()
run_refresh() {
  refresh_line "$@"
  status=0
  ZELVAN_LACNIC_URL=$base/lacnic "${wrap[@]}" "${line[@]}" </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
}

# start_refresh ARGS...: the same run in the background, its process in
# $refresh_pid. A background job of a script starts with SIGINT ignored,
# which a shell cannot trap: Python gives the run the default back first.
start_refresh() {
  refresh_line "$@"
  ZELVAN_LACNIC_URL=$base/lacnic python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execvp(sys.argv[1], sys.argv[1:])' "${line[@]}" </dev/null >"$work/stdout" 2>"$work/stderr" &
  refresh_pid=$!
}

# end_of_refresh: waits for the run in the background to end, within a
# generous bound (then kills it), its status in $status.
end_of_refresh() {
  # shellcheck disable=SC2016 # eval expands it
  wait_for "the run to end" eval '! kill -0 "$refresh_pid" 2>/dev/null' || kill -9 "$refresh_pid"
  status=0
  wait "$refresh_pid" || status=$?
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

# without_provenance FOLDER COPY: COPY holds FOLDER's lists without the
# comment lines that say when and from what each was made, which differ
# between any two runs; each list must have them.
without_provenance() {
  rm -rf "$2"
  mkdir -p "$2"
  local list
  for list in "$1"/_*; do
    [ -f "$list" ] || continue
    head -n 1 "$list" | grep -q '^# Written by zelvan-deny ' ||
      fail "${list##*/} does not begin with the line that says what wrote it"
    grep -v '^# Written by zelvan-deny \|^#   delegated-' "$list" >"$2/${list##*/}"
  done
}

# same_list LIST OTHER: whether two lists are the same but for the comment
# lines that say when each was made.
same_list() {
  [ -f "$1" ] && [ -f "$2" ] &&
    cmp -s <(grep -v '^# Written by zelvan-deny \|^#   delegated-' "$1") \
      <(grep -v '^# Written by zelvan-deny \|^#   delegated-' "$2")
}

# expect_lists_like_zelvan_deny ARGS...: the lists equal those zelvan-deny
# itself writes over the served files, given ARGS.
expect_lists_like_zelvan_deny() {
  reference_lists "$@"
  without_provenance "$work/reference" "$work/reference-lines"
  without_provenance "$out" "$work/out-lines"
  diff -r "$work/reference-lines" "$work/out-lines" >&2 ||
    fail "the lists differ from zelvan-deny $* over the served files"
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
list_lines() { count_lines -v '^#' "$1"; }

# Nothing of a run may stay behind in the lists folder: no half-written
# list, no hidden file of any kind.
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
  cmp -s "$cache/delegated-$reg-extended-latest.md5" "$www/$reg/delegated-$reg-extended-latest.md5" ||
    fail "the cache does not keep the served $reg .md5"
  if [ -n "$sign_key" ]; then
    cmp -s "$cache/delegated-$reg-extended-latest.asc" "$www/$reg/delegated-$reg-extended-latest.asc" ||
      fail "the cache does not keep the served $reg signature"
  elif [ -e "$cache/delegated-$reg-extended-latest.asc" ]; then
    fail "a run without --keyring kept a signature of $reg"
  fi
done

# The state a failing run must leave as it is: contents and inodes (a list
# replaced by an identical one would still be a write), and the reloads run.
keep_state() {
  rm -rf "$work/kept" "$work/kept-cache"
  cp -a "$out" "$work/kept"
  cp -a "$cache" "$work/kept-cache"
  (cd "$out" && stat -c '%n %i' -- *) >"$work/kept-inodes"
  kept_reloads=$(reload_count)
}
expect_state_kept() {
  diff -r "$work/kept" "$out" >&2 || fail "the lists changed"
  (cd "$out" && stat -c '%n %i' -- *) | cmp -s - "$work/kept-inodes" || fail "a list was rewritten"
  for reg in "${registries[@]}"; do
    cmp -s "$cache/delegated-$reg-extended-latest" "$work/kept-cache/delegated-$reg-extended-latest" ||
      fail "the last good copy of $reg changed"
    cmp -s "$cache/delegated-$reg-extended-latest.md5" "$work/kept-cache/delegated-$reg-extended-latest.md5" ||
      fail "the .md5 kept beside the last good copy of $reg changed"
    if [ -e "$cache/delegated-$reg-extended-latest.asc" ] || [ -e "$work/kept-cache/delegated-$reg-extended-latest.asc" ]; then
      cmp -s "$cache/delegated-$reg-extended-latest.asc" "$work/kept-cache/delegated-$reg-extended-latest.asc" ||
        fail "the signature kept beside the last good copy of $reg changed"
    fi
  done
  [ "$(reload_count)" -eq "$kept_reloads" ] || fail "the reload command ran"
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

# US loses its ARIN record 3.0.0.0/8 (one of its lines, nearly all of its
# addresses), counted in the header and the ipv4 summary: it shrinks by more
# than the limit.
us_shrinks=(-e '/^arin|US|ipv4|3\.0\.0\.0|/d' -e 's/^2|arin|20261231|7|/2|arin|20261231|6|/'
  -e 's/^arin|\*|ipv4|\*|4|summary$/arin|*|ipv4|*|3|summary/')

# One more CN record, counted in the header and the ipv4 summary; the
# version 2.3 of some registries' headers.
changed_apnic=$work/changed-apnic
sed -e 's/^2|apnic|20261231|12|/2.3|apnic|20261231|13|/' \
  -e 's/^apnic|\*|ipv4|\*|8|summary$/apnic|*|ipv4|*|9|summary/' \
  "$examples/delegated-apnic-extended-latest" >"$changed_apnic"
echo 'apnic|CN|ipv4|1.4.1.0|256|20261231|allocated|A9999' >>"$changed_apnic"
if [ "$(count_lines '^2\.3|apnic|20261231|13|' "$changed_apnic")" -ne 1 ] ||
  [ "$(count_lines '^apnic|\*|ipv4|\*|9|summary$' "$changed_apnic")" -ne 1 ]; then
  echo "FAIL: the changed apnic file has not its counts" >&2
  exit 1
fi
apnic_url=$base/apnic/delegated-apnic-extended-latest
apnic_path=/apnic/delegated-apnic-extended-latest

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
    grep -q '1\.4\.1\.0/24' "$out/_CN.deny" || fail "_CN.deny lacks the new record"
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
    # A new .md5, and a file that does not match it: changed on the way.
    serve_file apnic "$changed_apnic"
    sed -i 's/|A9999$/|A9998/' "$www/apnic/delegated-apnic-extended-latest"
    grep -q '|A9998$' "$www/apnic/delegated-apnic-extended-latest" || fail "the served apnic file is not changed"
    run_refresh "${codes[@]}"
    expect_failure_saying 'apnic: .*does not match its \.md5'
    expect_state_kept
    ;;
  missing)
    keep_state
    # A new .md5 published before its file.
    serve_edited arin -e 's/^2|arin|/2.3|arin|/'
    rm "$www/arin/delegated-arin-extended-latest"
    run_refresh "${codes[@]}"
    expect_failure_saying 'arin: cannot fetch .*/arin/delegated-arin-extended-latest: .*404'
    expect_state_kept
    # Neither the file nor its .md5.
    rm "$www/arin/delegated-arin-extended-latest.md5"
    run_refresh "${codes[@]}"
    expect_failure_saying 'arin: cannot fetch .*/arin/delegated-arin-extended-latest\.md5: .*404'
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
    # CN's /12 moves to US: CN lists 99 % fewer addresses (its nine lines
    # become seven), US 6 % more, and KR is a new list.
    serve_edited apnic -e 's/^apnic|CN|ipv4|36\.0\.0\.0|/apnic|US|ipv4|36.0.0.0|/'
    refusal="Put_motROMData 実行中: リストを置き換えませんでした: $out/_CN.deny: would list 4864 IPv4 addresses, 99 % fewer than the 1053440 of the list it replaces"
    run_refresh CN US KR
    expect_status 1
    expect_stderr "$refusal; it may shrink by 10 % at most"
    cmp -s "$out/_CN.deny" "$work/kept/_CN.deny" || fail "_CN.deny changed"
    [ "$(stat -c %i "$out/_CN.deny")" = "$(grep '^_CN\.deny ' "$work/kept-inodes" | cut -d ' ' -f 2)" ] ||
      fail "_CN.deny was rewritten"
    reference_lists CN US KR
    same_list "$out/_US.deny" "$work/reference/_US.deny" || fail "_US.deny is not the new one"
    same_list "$out/_KR.deny" "$work/reference/_KR.deny" || fail "the new _KR.deny was not written"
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

    # Growing back by the /12 is 21557 %, refused as the most it may grow
    # is 100 %; --max-growth 0 lets it. A limit of 99 % lets a shrink of
    # 99.5 % by (whole percent, rounded down), 98 % does not.
    serve_file apnic "$examples/delegated-apnic-extended-latest"
    run_refresh CN KR
    expect_status 1
    grep -q "_CN.deny: would list 1053440 IPv4 addresses, 21557 % more than the 4864 of the list it replaces; it may grow by 100 % at most" "$work/stderr" ||
      fail "the growth is not refused: $(cat "$work/stderr")"
    run_refresh --max-growth 0 CN KR
    expect_status 0
    expect_stderr
    [ "$(list_lines "$out/_CN.deny")" -eq 9 ] || fail "_CN.deny did not grow back to 9 lines"
    serve_file apnic "$work/edited-apnic"
    run_refresh --max-shrink 98 CN US KR
    expect_status 1
    expect_stderr "$refusal; it may shrink by 98 % at most"
    [ "$(list_lines "$out/_CN.deny")" -eq 9 ] || fail "--max-shrink 98 let _CN.deny shrink"
    run_refresh --max-shrink=99 CN US KR
    expect_status 0
    expect_stderr
    expect_lists_like_zelvan_deny CN US KR
    expect_no_leftovers
    ;;
  nights)
    # Nights whose files are whole and consistent: a matching .md5, header and
    # summary counts that fit the records, the serial of the last good copy.
    # What is wrong is in the records: a list that blocks far more than its
    # country (the whole of IPv4, addresses no registry hands out, a flood of
    # /8s) or loses most of it must not be loaded, in the nft form (whose list
    # is a few lines, whatever its sets hold) and in nginx's, a line a block.
    # cn_record REGISTRY FAMILY START COUNT: a record of CN's.
    cn_record() { printf '%s|CN|%s|%s|%s|20261231|allocated|A92E1062' "$@"; }
    # 40 /8s of unicast addresses that hold no special-purpose range and none
    # of the examples' records.
    flood=()
    for first in $(seq 11 23) $(seq 25 30) $(seq 32 35) $(seq 37 40) $(seq 42 54); do
      flood+=("$(cn_record apnic ipv4 "$first.0.0.0" 16777216)")
    done
    [ "${#flood[@]}" -eq 40 ] || { echo "FAIL: the flood holds ${#flood[@]} /8s, not 40" >&2; exit 1; }
    for form in nft nginx; do
      case $form in
        nft) list=_CN.nft other=_US.nft ;;
        nginx) list=_CN.deny other=_US.deny ;;
      esac
      # A good first night writes the form's lists.
      out=$work/lists-$form
      mkdir "$out"
      for reg in "${registries[@]}"; do serve_file "$reg" "$examples/delegated-$reg-extended-latest"; done
      run_refresh --format "$form" "${codes[@]}"
      expect_status 0
      expect_stderr
      expect_lists_like_zelvan_deny --format "$form" "${codes[@]}"
      # Each row: the night, the registry whose file changes, a sed edit of
      # its records, the records added (apart by spaces), what comes of it,
      # and what is said. A file with a record no registry delegates is
      # refused as implausible, with its line; a list that grows or shrinks
      # past the limits is kept, with both counts; CN's examples list 1053440
      # IPv4 addresses: the flood adds 40 * 16777216 (63704 % more), the
      # tenth keeps 105344 (90 % fewer), the /24 is an ordinary growth.
      while IFS='@' read -r night edited_reg edit records outcome said; do
        fail_context="$form, $night"
        keep_state
        # shellcheck disable=SC2086 # the records are words
        serve_records "$edited_reg" "$edit" $records
        run_refresh --format "$form" "${codes[@]}"
        case $outcome in
          implausible)
            expect_status 1
            expect_stderr "refresh-lists: $edited_reg: $base/$edited_reg/delegated-$edited_reg-extended-latest: $said" \
              "refresh-lists: no list written: no fresh, checked file from $edited_reg; the lists in '$out' stay as they were, and '$cache' keeps the last good copies"
            expect_state_kept
            serve_file "$edited_reg" "$examples/delegated-$edited_reg-extended-latest"
            ;;
          limited)
            expect_status 1
            expect_stderr "Put_motROMData 実行中: リストを置き換えませんでした: $out/$list: $said"
            cmp -s "$out/$list" "$work/kept/$list" || fail "$list changed"
            [ "$(stat -c %i "$out/$list")" = "$(sed -n "s/^$list //p" "$work/kept-inodes")" ] ||
              fail "$list was rewritten"
            # The file is plausible, and taken; the other list is replaced.
            cmp -s "$cache/delegated-$edited_reg-extended-latest" "$www/$edited_reg/delegated-$edited_reg-extended-latest" ||
              fail "the cache does not hold the new $edited_reg file"
            [ "$(stat -c %i "$out/$other")" != "$(sed -n "s/^$other //p" "$work/kept-inodes")" ] ||
              fail "$other was not replaced"
            reference_lists --format "$form" "${codes[@]}"
            same_list "$out/$other" "$work/reference/$other" || fail "$other is not the one zelvan-deny writes"
            [ "$(reload_count)" -eq "$kept_reloads" ] || fail "the reload ran, though no list changed"
            [ ! -e "$cache/reload-owed" ] || fail "a reload is noted as owed"
            expect_no_leftovers
            ;;
          written)
            expect_status 0
            expect_stderr
            expect_lists_like_zelvan_deny --format "$form" "${codes[@]}"
            grep -qF "$said" "$out/$list" || fail "$list lacks $said"
            [ "$(reload_count)" -eq $((kept_reloads + 1)) ] || fail "the new $list was not reloaded once"
            ;;
        esac
        fail_context=
      done <<ROWS
whole@apnic@@$(cn_record apnic ipv4 0.0.0.0 4294967296)@implausible@line 18: the ipv4 record 0.0.0.0|4294967296 is wider than a /8; no registry delegates it
private@apnic@@$(cn_record apnic ipv4 10.0.0.0 65536)@implausible@line 18: the ipv4 record 10.0.0.0|65536 overlaps 10.0.0.0/8 (private use); no registry delegates it
loopback@arin@@$(cn_record arin ipv4 127.0.0.0 256)@implausible@line 13: the ipv4 record 127.0.0.0|256 overlaps 127.0.0.0/8 (loopback); no registry delegates it
home@ripencc@@$(cn_record ripencc ipv4 192.168.0.0 65536)@implausible@line 13: the ipv4 record 192.168.0.0|65536 overlaps 192.168.0.0/16 (private use); no registry delegates it
documentation@lacnic@@$(cn_record lacnic ipv6 2001:db8:: 32)@implausible@line 13: the ipv6 record 2001:db8::|32 overlaps 2001:db8::/32 (documentation); no registry delegates it
flood@apnic@@${flood[*]}@limited@would list 672142080 IPv4 addresses, 63704 % more than the 1053440 of the list it replaces; it may grow by 100 % at most
tenth@apnic@s/^apnic|CN|ipv4|36\.0\.0\.0|1048576|/apnic|CN|ipv4|36.0.0.0|100480|/@@limited@would list 105344 IPv4 addresses, 90 % fewer than the 1053440 of the list it replaces; it may shrink by 10 % at most
growth@apnic@@$(cn_record apnic ipv4 1.4.1.0 256)@written@1.4.1.0/24
ROWS
    done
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
    grep -q '1\.4\.1\.0/24' "$work/elsewhere/cn.deny" || fail "the linked file lacks the new record"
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
    # Rewritten with the time of this run, but the same lines for the server.
    served_lines() { (cd "$out" && for list in *; do grep -v '^#' "$list" | md5sum; done); }
    keep_state_files=$(served_lines)
    run_refresh "${codes[@]}"
    expect_status 0
    expect_stderr "refresh-lists: a reload is still owed since $since"
    [ "$(served_lines)" = "$keep_state_files" ] || fail "the lists changed in the run with nothing new"
    if [ "$(tail -n 1 "$reloads")" != reloaded ] || [ "$(reload_count)" -ne 3 ]; then fail "the owed reload did not run once"; fi
    [ ! -e "$cache/reload-owed" ] || fail "reload-owed is left after a reload succeeded"

    run_refresh "${codes[@]}"
    expect_status 0
    expect_stderr
    [ "$(reload_count)" -eq 3 ] || fail "a run with nothing changed and nothing owed reloaded"
    ;;
  kill)
    # SIGKILL (the OOM killer, systemd's last kill, a power cut) at each step
    # from the replacing of the lists to the reload: the next run must still
    # reload, once, and then forget it. At "summary" zelvan-deny itself ends
    # as if killed after its lists and before its summary.
    cat >"$work/killing-deny" <<WRAPPER
#!/bin/sh
# Kills the job when told, at the run that replaces the lists.
case " \$* " in
*" --out $out "*)
  [ "\$(cat '$work/kill-at')" != before ] || kill -KILL "\$PPID"
  status=0; '$deny' "\$@" || status=\$?
  [ "\$(cat '$work/kill-at')" != after ] || kill -KILL "\$PPID"
  if [ "\$(cat '$work/kill-at')" = summary ]; then
    for arg; do [ "\$last" != --summary ] || rm -f "\$arg"; last=\$arg; done
    exit 137
  fi
  exit "\$status" ;;
esac
exec '$deny' "\$@"
WRAPPER
    chmod +x "$work/killing-deny"
    real_deny=$deny
    served=0
    # shellcheck disable=SC2016 # expanded by the reload's shell
    for step in before after reload deferred summary; do
      # Each step starts from a night that brings a changed list.
      served=$((served + 1))
      if [ $((served % 2)) = 1 ]; then serve_file apnic "$changed_apnic"; else serve_file apnic "$examples/delegated-apnic-extended-latest"; fi
      rm -f "$cache/reload-owed"
      echo "$step" >"$work/kill-at"
      deny=$work/killing-deny
      count=$(reload_count)
      case $step in
        reload) reload_option=(--reload "echo killing >>'$reloads'; kill -KILL \$PPID") ;;
        deferred | summary) reload_option=(--defer-reload) ;;
        *) reload_option=(--reload "echo reloaded >>'$reloads'") ;;
      esac
      [ "$step" != deferred ] || echo after >"$work/kill-at"
      run_refresh "${codes[@]}"
      if [ "$step" = summary ]; then
        expect_status 1
        grep -qxF "refresh-lists: zelvan-deny failed with exit status 137 before it told which lists it replaced; each list is whole, old or new, and all count as changed" "$work/stderr" ||
          fail "$step: the job does not say that zelvan-deny told nothing: $(cat "$work/stderr")"
      else
        [ "$status" -eq 137 ] || fail "$step: the job was not killed (status $status): $(cat "$work/stderr")"
      fi
      [ -f "$cache/reload-owed" ] || fail "$step: killed, the job left no note of the owed reload"
      [ "$step" = before ] || expect_lists_like_zelvan_deny "${codes[@]}"
      # The next night, with nothing new and nothing killed, reloads once.
      deny=$real_deny
      echo never >"$work/kill-at"
      count=$(reload_count)
      if [ "$step" = deferred ] || [ "$step" = summary ]; then
        reload_option=(--reload "echo reloaded >>'$reloads'")
        run_refresh --reload-only
      else
        reload_option=(--reload "echo reloaded >>'$reloads'")
        run_refresh "${codes[@]}"
      fi
      expect_status 0
      [ "$(reload_count)" -eq $((count + 1)) ] || fail "$step: the next run reloaded $(($(reload_count) - count)) times, not once"
      [ ! -e "$cache/reload-owed" ] || fail "$step: the note is left after the reload"
      # No list is torn.
      if find "$out" -maxdepth 1 -name '.*' -type f | grep .; then fail "$step: a new list is left half made"; fi
    done
    # A night whose lists do not change takes back the note it made.
    run_refresh "${codes[@]}"
    expect_status 0
    [ ! -e "$cache/reload-owed" ] || fail "a night with unchanged lists left a note"
    ;;
  privileged)
    # The job's own user (here nobody, a real unprivileged account) owns the
    # cache and the lists; the privileged step must act on nothing it plants.
    if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
      [ "${CI:-}" != true ] || { echo "FAIL: CI=true, but this case needs root and setpriv" >&2; exit 1; }
      echo "SKIP: needs root and setpriv, to run the job as another user"
      exit 77
    fi
    chmod 755 "$work"
    chown -R nobody "$cache" "$out"
    as_job() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- "$@"; }
    # A file of root's that the job's user may neither read nor write.
    secret=$work/secret
    echo "root's own" >"$secret"
    chmod 600 "$secret"
    secret_state() { stat -c '%u %g %a %s %Y' "$secret"; md5sum <"$secret"; }
    kept_secret=$(secret_state)
    rootdir=$work/root-metrics
    mkdir -m 755 "$rootdir"
    serve_file apnic "$changed_apnic"
    reload_option=()
    refresh_line --defer-reload "${codes[@]}"
    status=0
    ZELVAN_LACNIC_URL=$base/lacnic as_job "${line[@]}" </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
    expect_status 0
    [ -f "$cache/reload-owed" ] || fail "the job noted no owed reload"
    # The job's user plants links: the note, a list, the privileged
    # metrics' usual names in its own folders.
    as_job rm -f "$cache/reload-owed"
    as_job ln -s "$secret" "$cache/reload-owed"
    as_job ln -s "$secret" "$out/_KR.deny"
    as_job ln -s "$secret" "$cache/zelvan-reload.prom"
    # Meanwhile it keeps swapping links and files at every name it owns.
    setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- sh -c 'while :; do
        for name in "$1"/.zelvan-x "$2"/.zelvan-x "$1"/zelvan-reload.prom; do
          rm -f "$name"; ln -s "$3" "$name" 2>/dev/null; done; done' sh "$cache" "$out" "$secret" \
      </dev/null >/dev/null 2>&1 &
    racer=$!
    at_exit "kill $racer 2>/dev/null"
    reload_option=(--reload "echo reloaded >>'$reloads'")
    count=$(reload_count)
    for _ in 1 2 3 4 5; do
      run_refresh --reload-only --metrics "$rootdir/zelvan-reload.prom"
      expect_status 1
      grep -q "_KR.deny: a link" "$work/stderr" || fail "the planted link is not refused: $(cat "$work/stderr")"
    done
    [ "$(reload_count)" -eq "$count" ] || fail "the privileged step reloaded with a planted link in the lists"
    # The privileged metrics in the job's folder: refused.
    run_refresh --reload-only --metrics "$cache/zelvan-reload.prom"
    grep -q "can be written by other users" "$work/stderr" ||
      grep -q "cannot write" "$work/stderr" || fail "metrics in the job's folder were not refused: $(cat "$work/stderr")"
    as_job rm -f "$out/_KR.deny"
    run_refresh --reload-only --metrics "$rootdir/zelvan-reload.prom"
    expect_status 0
    [ "$(reload_count)" -eq $((count + 1)) ] || fail "the privileged step did not reload once the lists were fit"
    kill "$racer" 2>/dev/null || true
    wait "$racer" 2>/dev/null || true
    [ ! -e "$cache/reload-owed" ] && [ ! -h "$cache/reload-owed" ] || fail "the note (a link) was not removed"
    [ "$(secret_state)" = "$kept_secret" ] || fail "root's file changed: $(secret_state)"
    [ "$(stat -c %u "$rootdir/zelvan-reload.prom")" = 0 ] || fail "the privileged metrics are not root's"
    ;;
  nft)
    # A real nft in a network namespace of the test's own: a line appended
    # to a list by the job's user never reaches the kernel as root's.
    if ! unshare -n true 2>/dev/null || ! command -v nft >/dev/null; then
      [ "${CI:-}" != true ] || { echo "FAIL: CI=true, but no network namespace (unshare -n) or nft here" >&2; exit 1; }
      echo "SKIP: needs a network namespace of its own (unshare -n, as root) and nft"
      exit 77
    fi
    reload_option=(--defer-reload)
    run_refresh --format nft "${codes[@]}"
    expect_status 0
    date >"$cache/reload-owed"
    echo 'flush ruleset' >>"$out/_CN.nft"
    cat >"$work/host.nft" <<'NFT'
table inet filter {
  chain input {
    type filter hook input priority 0; policy accept;
    tcp dport 22 accept
  }
}
NFT
    # in_namespace ARGS...: the host's own table, then the privileged step
    # with ARGS, then what the kernel holds, in $work/ruleset.
    in_namespace() {
      refresh_line "$@"
      status=0
      unshare -n sh -c 'ip link set lo up && nft -f "$1" || exit 99
        ruleset=$2
        shift 2
        status=0
        "$@" || status=$?
        nft list ruleset >"$ruleset"
        exit "$status"' sh "$work/host.nft" "$work/ruleset" "${line[@]}" \
        </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
      [ "$status" -ne 99 ] || { echo "FAIL: cannot load the host's table in the namespace" >&2; exit 1; }
    }
    reload_option=(--reload "nft -f '$out/_CN.nft' && nft -f '$out/_US.nft'")
    in_namespace --reload-only
    expect_status 1
    grep -q "_CN.nft: line [0-9]*: holds no command" "$work/stderr" || fail "the planted line is not named: $(cat "$work/stderr")"
    grep -q 'table inet filter' "$work/ruleset" || fail "the host's own table is gone"
    ! grep -q 'table inet zelvan' "$work/ruleset" || fail "the refused lists were loaded"
    [ -f "$cache/reload-owed" ] || fail "the refused reload is no longer owed"
    # The next night rewrites the list (its line count is no measure of a
    # set); the reload then goes through.
    reload_option=(--defer-reload)
    run_refresh --format nft --max-shrink 0 "${codes[@]}"
    expect_status 0
    reload_option=(--reload "nft -f '$out/_CN.nft' && nft -f '$out/_US.nft'")
    in_namespace --reload-only
    expect_status 0
    grep -q 'table inet filter' "$work/ruleset" || fail "the host's own table is gone"
    grep -q 'set CN_v4' "$work/ruleset" || fail "the lists were not loaded: $(cat "$work/ruleset")"
    [ ! -e "$cache/reload-owed" ] || fail "the note is left after the reload"
    ;;
  lockout)
    # A real nft, in two network namespaces of the test's own joined by a
    # veth pair: the server, whose firewall loads the job's list and the
    # servers page's rule that drops CN's addresses, and the client, which connects
    # from three addresses: the operator's own (in CN's 36.0.0.0/12, kept out
    # of the lists by --except), another of CN's (in 1.0.1.0/24) and one of
    # US's. The job and its HTTP server stay in the test's namespace.
    for tool in nft nsenter; do
      if ! command -v "$tool" >/dev/null; then
        [ "${CI:-}" != true ] || { echo "FAIL: CI=true, but no $tool here" >&2; exit 1; }
        echo "SKIP: needs $tool"
        exit 77
      fi
    done
    server_address=24.48.0.1 operator=36.1.2.3 other_cn=1.0.1.7 outsider=66.0.0.7
    # Each namespace is held by a sleep of its own, which the end of the test
    # ends (the kernel then removes the namespace and the veth pair).
    unshare -n sleep 3600 &
    server_ns=$!
    unshare -n sleep 3600 &
    client_ns=$!
    at_exit "! child_of_ours $server_ns || kill $server_ns 2>/dev/null"
    at_exit "! child_of_ours $client_ns || kill $client_ns 2>/dev/null"
    own_ns=$(readlink /proc/self/ns/net)
    apart() { [ "$(readlink "/proc/$1/ns/net")" != "$own_ns" ]; }
    wait_for "the server's namespace" apart "$server_ns"
    wait_for "the client's namespace" apart "$client_ns"
    ip link add va netns "$server_ns" type veth peer name vb netns "$client_ns"
    nsenter -t "$server_ns" -n sh -c "ip link set lo up && ip link set va up &&
      ip addr add $server_address/32 dev va && ip route add default dev va"
    nsenter -t "$client_ns" -n sh -c "ip link set vb up && ip addr add $operator/32 dev vb &&
      ip addr add $other_cn/32 dev vb && ip addr add $outsider/32 dev vb && ip route add default dev vb"
    # The operator's SSH port: a listener that takes every connection.
    nsenter -t "$server_ns" -n python3 -c 'import socket, sys
s = socket.socket()
s.bind((sys.argv[1], 22))
s.listen(64)
while True:
    s.accept()[0].close()' "$server_address" &
    at_exit "! child_of_ours $! || kill $! 2>/dev/null"
    # reaches ADDRESS TRIES: whether a connection from ADDRESS is taken, in
    # up to TRIES tries (a busy machine); a dropped one times out in 1 s.
    reaches() {
      local _
      for _ in $(seq "$2"); do
        nsenter -t "$client_ns" -n python3 -c 'import socket, sys
socket.create_connection((sys.argv[1], 22), timeout=1, source_address=(sys.argv[2], 0)).close()' \
          "$server_address" "$1" 2>/dev/null && return 0
      done
      return 1
    }
    # expect_firewall WHEN: the operator and US's address connect, the other
    # CN address is dropped.
    expect_firewall() {
      reaches "$operator" 3 || fail "$1: the operator's own $operator cannot connect"
      reaches "$outsider" 3 || fail "$1: $outsider, none of CN's, cannot connect"
      ! reaches "$other_cn" 1 || fail "$1: $other_cn, of CN's, connects"
    }
    # Without a rule every address connects: what drops is the rule.
    wait_for "the listener" reaches "$operator" 1
    reaches "$other_cn" 3 || fail "$other_cn cannot connect before any rule"

    own=$work/own-addresses
    printf '# The operator'\''s own address, in a block of CN'\''s\n%s\n' "$operator" >"$own"
    out=$work/firewall
    mkdir "$out"
    reload_option=(--reload "echo reloaded >>'$reloads' && nsenter -t $server_ns -n nft -f '$out/_CN.nft'")
    # Both families: the servers page's rule names CN_v6 as well.
    night=(--format nft --family both --except "$own" CN)
    run_refresh "${night[@]}"
    expect_status 0
    expect_stderr
    expect_lists_like_zelvan_deny "${night[@]}"
    [ "$(reload_count)" -eq 2 ] || fail "the good night did not load the list once"
    # The sets are there: the servers page's rule that uses them can load.
    page=$(dirname "$refresh")/../docs/servers.md
    awk '/^```nft$/ { inside = 1; next } inside && /^```$/ { exit } inside' "$page" >"$work/rule.nft"
    grep -q 'ip saddr @CN_v4 drop' "$work/rule.nft" ||
      { echo "FAIL: the first nft block of $page drops no @CN_v4: $(cat "$work/rule.nft")" >&2; exit 1; }
    nsenter -t "$server_ns" -n nft -f "$work/rule.nft"
    expect_firewall "after a good night"
    nsenter -t "$server_ns" -n nft list set inet zelvan CN_v4 >"$work/set-before"

    # A night whose mirror serves a consistent file that claims all of IPv4
    # for CN: refused, and the firewall holds what it held.
    keep_state
    serve_records apnic '' 'apnic|CN|ipv4|0.0.0.0|4294967296|20261231|allocated|A92E1062'
    run_refresh "${night[@]}"
    expect_status 1
    expect_stderr "refresh-lists: apnic: $apnic_url: line 18: the ipv4 record 0.0.0.0|4294967296 is wider than a /8; no registry delegates it" \
      "refresh-lists: no list written: no fresh, checked file from apnic; the lists in '$out' stay as they were, and '$cache' keeps the last good copies"
    expect_state_kept
    nsenter -t "$server_ns" -n nft list set inet zelvan CN_v4 | cmp -s - "$work/set-before" ||
      fail "the kernel's CN_v4 changed"
    expect_firewall "after a night that claimed all of IPv4 for CN"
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

    # The lists on disk are whole; the server is owed them even when a fetch
    # fails (here a new .md5 published before its file).
    keep_state
    serve_edited arin -e 's/^2|arin|/2.3|arin|/'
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
  unchanged)
    file_path() { printf '/%s/delegated-%s-extended-latest' "$1" "$1"; }
    for reg in "${registries[@]}"; do
      if [ "$(requests "$(file_path "$reg")")" -ne 1 ] || [ "$(requests "$(file_path "$reg").md5")" -ne 1 ]; then
        fail "the first run did not ask once for each of the $reg files"
      fi
    done
    # The same .md5 as the last good copy's: only the .md5 is asked for.
    run_refresh --verbose "${codes[@]}"
    expect_status 0
    expect_stderr
    for reg in "${registries[@]}"; do
      [ "$(requests "$(file_path "$reg")")" -eq 1 ] || fail "the $reg file was downloaded again under the same .md5"
      [ "$(requests "$(file_path "$reg").md5")" -eq 2 ] || fail "the $reg .md5 was not asked for again"
      grep -qxF "$reg: $base$(file_path "$reg") unchanged since the last good copy (the same .md5); its MD5 sum and record counts checked" "$work/stdout" ||
        fail "the run does not say that the $reg file is unchanged: $(cat "$work/stdout")"
    done
    [ "$(reload_count)" -eq 1 ] || fail "a run with nothing new reloaded"
    expect_lists_like_zelvan_deny "${codes[@]}"

    # The last good copy is still checked: one gone bad on disk is fetched again.
    apnic_copy=$cache/delegated-apnic-extended-latest
    sed -i 's/^apnic|CN|ipv4|1\.0\.1\.0|/apnic|KR|ipv4|1.0.1.0|/' "$apnic_copy"
    cmp -s "$apnic_copy" "$www/apnic/delegated-apnic-extended-latest" && fail "the apnic copy is not changed"
    run_refresh --verbose "${codes[@]}"
    expect_status 0
    expect_stderr
    [ "$(requests /apnic/delegated-apnic-extended-latest)" -eq 2 ] || fail "the bad apnic copy was not fetched again"
    [ "$(answers /apnic/delegated-apnic-extended-latest | tail -n 1)" = 200 ] || fail "the bad apnic copy was not fetched whole"
    cmp -s "$apnic_copy" "$www/apnic/delegated-apnic-extended-latest" || fail "the cache does not hold the served apnic file again"
    grep -qF "apnic: the last good copy '$apnic_copy' no longer matches its .md5 or its own counts; fetching $apnic_url again" "$work/stdout" ||
      fail "the run does not say that the apnic copy went bad: $(cat "$work/stdout")"
    expect_lists_like_zelvan_deny "${codes[@]}"

    # No .md5 beside the last good copy (one kept by an older job): a
    # conditional request, answered 304, and the copy stays as it is.
    arin_copy=$cache/delegated-arin-extended-latest
    arin_inode=$(stat -c %i "$arin_copy")
    rm "$arin_copy.md5"
    run_refresh --verbose "${codes[@]}"
    expect_status 0
    expect_stderr
    [ "$(requests /arin/delegated-arin-extended-latest)" -eq 2 ] || fail "the arin file was not asked for"
    [ "$(answers /arin/delegated-arin-extended-latest | tail -n 1)" = 304 ] || fail "the arin file was not asked for only if newer"
    [ "$(stat -c %i "$arin_copy")" = "$arin_inode" ] || fail "the arin copy was replaced"
    cmp -s "$arin_copy.md5" "$www/arin/delegated-arin-extended-latest.md5" || fail "the arin .md5 is not kept again"
    grep -qxF "arin: $base/arin/delegated-arin-extended-latest unchanged since the last good copy (not modified, says the server); its MD5 sum and record counts checked" "$work/stdout" ||
      fail "the run does not say that the server has no newer arin file: $(cat "$work/stdout")"

    # A 304 is not taken on trust: a new file with an old time, under a new
    # .md5, is fetched whole.
    serve_file apnic "$changed_apnic"
    touch -d '2000-01-01 00:00:00' "$www/apnic/delegated-apnic-extended-latest"
    run_refresh "${codes[@]}"
    expect_status 0
    expect_stderr
    [ "$(answers /apnic/delegated-apnic-extended-latest | tail -n 2 | tr '\n' ' ')" = "304 200 " ] ||
      fail "the apnic file was answered $(answers /apnic/delegated-apnic-extended-latest | tr '\n' ' '), not 304 then 200 at the end"
    cmp -s "$apnic_copy" "$changed_apnic" || fail "the cache does not hold the new apnic file"
    cmp -s "$apnic_copy.md5" "$www/apnic/delegated-apnic-extended-latest.md5" || fail "the new apnic .md5 is not kept"
    grep -q '1\.4\.1\.0/24' "$out/_CN.deny" || fail "_CN.deny lacks the new record"
    [ "$(reload_count)" -eq 2 ] || fail "the new apnic file did not reload once"
    ;;
  large)
    keep_state
    serve_file apnic "$changed_apnic"
    behave=$www/apnic/delegated-apnic-extended-latest.behave
    size=$(wc -c <"$changed_apnic")
    # Each row: how the server sends the file, the cap. An endless body and
    # a body without a length must be cut by the run itself; curl refuses a
    # length over the cap.
    while read -r how cap; do
      echo "$how" >"$behave"
      : >"$notes"
      wrap=(timeout 60)
      run_refresh --timeout 300 --max-filesize "$cap" "${codes[@]}"
      wrap=()
      expect_status 1
      expect_stderr \
        "refresh-lists: apnic: $apnic_url is larger than the cap of $cap bytes (--max-filesize)" \
        "refresh-lists: no list written: no fresh, checked file from apnic; the lists in '$out' stay as they were, and '$cache' keeps the last good copies"
      expect_state_kept
      if [ "$how" != nolength ]; then
        # The 200 MiB were not all read: the run stopped reading at the cap.
        wait_for "the server to stop sending" grep -q '^SENT /apnic/delegated-apnic-extended-latest ' "$notes"
        sent=$(awk '$1 == "SENT" { print $3 }' "$notes")
        [ "${sent:-0}" -lt $((100 << 20)) ] || fail "the server sent $sent bytes ($how) before the run stopped"
      fi
    done <<ROWS
endless 5000
huge 5000
nolength $((size - 1))
ROWS
    # A file as large as the cap is taken.
    run_refresh --max-filesize "$size" "${codes[@]}"
    expect_status 0
    expect_stderr
    cmp -s "$cache/delegated-apnic-extended-latest" "$changed_apnic" || fail "the file as large as the cap was not taken"
    rm "$behave"
    ;;
  deadline)
    keep_state
    arin_md5=/arin/delegated-arin-extended-latest.md5
    behave=$www$arin_md5.behave
    # A mirror that never answers: the deadline ends the run, and the
    # registries after it are not tried.
    echo hang >"$behave"
    wrap=(timeout 60)
    run_refresh --deadline 3 "${codes[@]}"
    wrap=()
    expect_status 1
    [ "$(wc -l <"$work/stderr")" -eq 3 ] || fail "standard error holds $(wc -l <"$work/stderr") lines, not 3: $(cat "$work/stderr")"
    grep -Eqx "refresh-lists: arin: cannot fetch $base$arin_md5 before the run's deadline \(--deadline 3\): curl: \(28\) .*" "$work/stderr" ||
      fail "standard error does not say that the deadline cut arin's .md5: $(cat "$work/stderr")"
    grep -qxF "refresh-lists: the run's deadline (--deadline 3) has passed; not fetched: lacnic ripencc" "$work/stderr" ||
      fail "standard error does not name the registries not fetched: $(cat "$work/stderr")"
    grep -qxF "refresh-lists: no list written: no fresh, checked file from arin lacnic ripencc; the lists in '$out' stay as they were, and '$cache' keeps the last good copies" "$work/stderr" ||
      fail "standard error does not say that no list was written: $(cat "$work/stderr")"
    [ "$(requests /lacnic/delegated-lacnic-extended-latest.md5)" -eq 1 ] || fail "lacnic was asked for after the deadline"
    expect_state_kept

    # --timeout bounds one download with its retries: a first try that takes
    # it all leaves none for them.
    : >"$notes"
    wrap=(timeout 60)
    run_refresh --retries 2 --timeout 2 "${codes[@]}"
    wrap=()
    expect_status 1
    [ "$(wc -l <"$work/stderr")" -eq 2 ] || fail "standard error holds $(wc -l <"$work/stderr") lines, not 2: $(cat "$work/stderr")"
    grep -Eqx "refresh-lists: arin: cannot fetch $base$arin_md5 within --timeout 2: curl: \(28\) .*" "$work/stderr" ||
      fail "standard error does not say that --timeout cut arin's .md5: $(cat "$work/stderr")"
    [ "$(requests "$arin_md5")" -eq 1 ] || fail "arin's .md5 was asked for $(requests "$arin_md5") times within --timeout, not once"
    [ "$(requests /ripencc/delegated-ripencc-extended-latest.md5)" -eq 1 ] || fail "ripencc was not fetched after arin's timeout"
    expect_state_kept

    # A busy server is tried again, with one line for all the tries; a
    # missing file is not.
    echo 503 >"$behave"
    : >"$notes"
    run_refresh --retries 2 "${codes[@]}"
    expect_status 1
    [ "$(wc -l <"$work/stderr")" -eq 2 ] || fail "standard error holds $(wc -l <"$work/stderr") lines, not 2: $(cat "$work/stderr")"
    grep -Eqx "refresh-lists: arin: cannot fetch $base$arin_md5 in 3 tries: curl: \(22\) .*503" "$work/stderr" ||
      fail "standard error does not say that arin's .md5 failed 3 tries: $(cat "$work/stderr")"
    [ "$(requests "$arin_md5")" -eq 3 ] || fail "arin's .md5 was asked for $(requests "$arin_md5") times, not 3"
    rm "$behave" "$www$arin_md5"
    : >"$notes"
    run_refresh --retries 2 "${codes[@]}"
    expect_status 1
    grep -Eqx "refresh-lists: arin: cannot fetch $base$arin_md5: curl: \(22\) .*404" "$work/stderr" ||
      fail "standard error does not say that arin's .md5 is missing: $(cat "$work/stderr")"
    [ "$(requests "$arin_md5")" -eq 1 ] || fail "the missing .md5 was asked for $(requests "$arin_md5") times, not once"
    expect_state_kept
    ;;
  signal)
    keep_state
    # A new file that the server sends half of, then nothing; curl makes its
    # file with the first part of the body.
    serve_file apnic "$changed_apnic"
    echo stall >"$www/apnic/delegated-apnic-extended-latest.behave"
    part_in_cache() { find "$cache" -path "$cache/.refresh.*/delegated-apnic-extended-latest" | grep -q .; }
    curl_of_apnic() { pgrep -f "$apnic_url" >/dev/null; }
    for signal in TERM INT HUP; do
      start_refresh --timeout 300 --deadline 300 "${codes[@]}"
      wait_for "the apnic file begun in the run's folder" part_in_cache || true
      curl_of_apnic || fail "no curl fetches $apnic_url"
      kill -s "$signal" "$refresh_pid" || fail "the run ended before SIG$signal"
      end_of_refresh
      expect_status 1
      expect_stderr "refresh-lists: stopped by SIG$signal; no list written"
      if curl_of_apnic; then
        fail "curl still fetches $apnic_url after SIG$signal"
        # shellcheck disable=SC2046 # one word per process
        kill $(pgrep -f "$apnic_url") 2>/dev/null || true
      fi
      expect_state_kept
    done
    # SIGKILL runs no trap, and nothing here puts the job in a cgroup: curl
    # must die with it all the same, and nothing may go on writing into the
    # dead run's folder, which waits for a later run to remove it.
    echo hang >"$www/apnic/delegated-apnic-extended-latest.behave"
    start_refresh --timeout 300 --deadline 300 "${codes[@]}"
    wait_for "curl to fetch $apnic_url" curl_of_apnic || true
    kill -s KILL "$refresh_pid" || fail "the run ended before SIGKILL"
    end_of_refresh
    expect_status 137
    expect_stderr
    no_curl_of_apnic() { ! curl_of_apnic; }
    if ! wait_for "curl to end with the killed run" no_curl_of_apnic; then
      # shellcheck disable=SC2046 # one word per process
      kill $(pgrep -f "$apnic_url") 2>/dev/null || true
    fi
    held=$(find /proc/[0-9]*/fd -lname "$cache/.refresh.*" -printf '%h ' 2>/dev/null || true)
    [ -z "$held" ] || fail "processes still hold files in the killed run's folder: $held"
    find "$cache" -mindepth 1 -maxdepth 1 -name '.refresh.*' | grep -q . ||
      fail "the killed run left no folder: it was not killed in the middle"
    rm -rf "$cache"/.refresh.*
    # The lock went with the runs.
    rm "$www/apnic/delegated-apnic-extended-latest.behave"
    run_refresh "${codes[@]}"
    expect_status 0
    expect_stderr
    cmp -s "$cache/delegated-apnic-extended-latest" "$changed_apnic" || fail "the run after the stopped ones did not take the new file"

    # Stopped while the reload runs (which it lets end): the lists may have
    # changed, so the reload is owed.
    serve_file apnic "$examples/delegated-apnic-extended-latest"
    held="touch '$work/reloading'; while [ ! -e '$work/go' ]; do sleep 0.1; done"
    start_refresh --reload "$held" "${codes[@]}"
    wait_for "the reload command" test -e "$work/reloading" || true
    kill -s TERM "$refresh_pid" || fail "the run ended before SIGTERM"
    touch "$work/go"
    end_of_refresh
    expect_status 1
    expect_stderr "refresh-lists: stopped by SIGTERM; the lists may have changed, the reload is owed (noted in '$cache/reload-owed')"
    [ -e "$cache/reload-owed" ] || fail "the reload stopped with the run is not owed"
    expect_lists_like_zelvan_deny "${codes[@]}"
    expect_no_leftovers
    run_refresh "${codes[@]}"
    expect_status 0
    grep -q '^refresh-lists: a reload is still owed since ' "$work/stderr" || fail "the next run does not say a reload is owed: $(cat "$work/stderr")"
    [ ! -e "$cache/reload-owed" ] || fail "the owed reload is still owed after it ran"

    # A pause of --splay stops as soon.
    start_refresh --splay 999999999 "${codes[@]}"
    sleeping() { pgrep -P "$refresh_pid" -x sleep >/dev/null; }
    wait_for "the pause of --splay" sleeping || true
    sleeper=$(pgrep -P "$refresh_pid" -x sleep || true)
    kill -s TERM "$refresh_pid" || fail "the run ended before SIGTERM"
    end_of_refresh
    expect_status 1
    expect_stderr "refresh-lists: stopped by SIGTERM; no list written"
    if [ -z "$sleeper" ]; then
      fail "the run did not pause"
    elif kill -0 "$sleeper" 2>/dev/null; then
      fail "the pause of the stopped run goes on"
      kill "$sleeper"
    fi
    ;;
  leftovers)
    # old_folder PATH AGE: a folder with a file in it, last changed AGE ago.
    old_folder() {
      mkdir -p "$1"
      echo part >"$1/part"
      touch -d "$2 ago" "$1"
    }
    old_folder "$cache/.refresh.dead" '20 minutes'
    old_folder "$out/.refresh-stage.dead" '20 minutes'
    old_folder "$cache/.refresh.young" '5 minutes'
    old_folder "$cache/.other.dead" '20 minutes'
    old_folder "$work/elsewhere" '20 minutes'
    ln -s "$work/elsewhere" "$cache/.refresh.link"
    touch -h -d '20 minutes ago' "$cache/.refresh.link"
    echo part >"$cache/.refresh.file"
    touch -d '20 minutes ago' "$cache/.refresh.file"
    kept=("$cache/.refresh.young" "$cache/.other.dead" "$cache/.refresh.link" "$cache/.refresh.file" "$work/elsewhere/part")
    if [ "$(id -u)" -eq 0 ]; then
      old_folder "$cache/.refresh.foreign" '20 minutes'
      chown -R 65534:65534 "$cache/.refresh.foreign"
      kept+=("$cache/.refresh.foreign")
    fi
    gone=("$cache/.refresh.dead" "$out/.refresh-stage.dead")
    # Within the default deadline of 1800 seconds, 20 minutes may be a live run.
    run_refresh "${codes[@]}"
    expect_status 0
    expect_stderr
    for path in "${kept[@]}" "${gone[@]}"; do
      [ -e "$path" ] || fail "'$path' was removed within the deadline"
    done
    run_refresh --deadline 600 --verbose "${codes[@]}"
    expect_status 0
    expect_stderr
    for path in "${gone[@]}"; do
      [ ! -e "$path" ] || fail "'$path' of a dead run is left past the deadline"
    done
    for path in "${kept[@]}"; do
      [ -e "$path" ] || fail "'$path' was removed, though not a dead run's folder of this user"
    done
    grep -qF "removed what a dead run left: " "$work/stdout" || fail "the run does not say what it removed: $(cat "$work/stdout")"
    rm -rf "${kept[@]}"
    expect_no_leftovers
    ;;
  dryrun)
    keep_state
    serve_file apnic "$changed_apnic"
    serve_edited arin "${us_shrinks[@]}"
    run_refresh --dry-run "${codes[@]}"
    expect_status 1
    [ -f "$cache/dry-run/_US.deny" ] || fail "no would-be _US.deny in '$cache/dry-run'"
    expect_stderr "Put_motROMData 実行中: リストを置き換えませんでした: $cache/dry-run/_US.deny: would list 1536 IPv4 addresses, 99 % fewer than the 16778752 of the list it replaces; it may shrink by 10 % at most"
    expect_state_kept
    grep -qxF "_CN.deny: 1 lines added, 0 removed, $(list_lines "$cache/dry-run/_CN.deny") in all" "$work/stdout" ||
      fail "the dry run does not say what _CN.deny gains: $(cat "$work/stdout")"
    grep -q "^_US.deny: 0 lines added, [1-9][0-9]* removed, " "$work/stdout" ||
      fail "the dry run does not say what _US.deny loses: $(cat "$work/stdout")"
    grep -qxF "dry run: the would-be lists are in '$cache/dry-run'; nothing in '$out' replaced, nothing reloaded" "$work/stdout" ||
      fail "the dry run does not say that it changed nothing: $(cat "$work/stdout")"
    grep -q '1\.4\.1\.0/24' "$cache/dry-run/_CN.deny" || fail "the would-be _CN.deny lacks the new record"
    # The would-be lists are those a real run writes.
    served=$work/served-dry
    mkdir -p "$served"
    for reg in "${registries[@]}"; do cp "$www/$reg/delegated-$reg-extended-latest" "$served/"; done
    mkdir -p "$work/real-lists"
    "$deny" --replace --dir "$served" --out "$work/real-lists" "${codes[@]}" >/dev/null
    without_provenance "$work/real-lists" "$work/real-lines"
    without_provenance "$cache/dry-run" "$work/dry-lines"
    diff -r "$work/real-lines" "$work/dry-lines" >&2 || fail "the would-be lists differ from zelvan-deny's"

    # Unchanged files: each list unchanged.
    serve_file apnic "$examples/delegated-apnic-extended-latest"
    serve_file arin "$examples/delegated-arin-extended-latest"
    run_refresh --dry-run "${codes[@]}"
    expect_status 0
    expect_stderr
    for code in "${codes[@]}"; do
      grep -qxF "_$code.deny: unchanged" "$work/stdout" || fail "the dry run does not call _$code.deny unchanged: $(cat "$work/stdout")"
    done
    expect_state_kept
    ;;
  metrics)
    # node_exporter reads both halves' files from its own folder, as on a
    # server: the job's own file (written as the job's user, in a folder of
    # its own) through a link, and the privileged step's file in it.
    collector=$work/textfiles
    jobs=$work/job-metrics
    mkdir -p "$collector" "$jobs"
    prom=$jobs/zelvan.prom
    privileged=$collector/zelvan-reload.prom
    ln -s "$prom" "$collector/zelvan.prom"
    port=$(free_port)
    prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
      --collector.textfile --collector.textfile.directory="$collector" >"$work/exporter.log" 2>&1 &
    at_exit "! child_of_ours $! || kill $! 2>/dev/null"
    # scrape: what node_exporter serves of the files, in $work/scraped; a
    # file it cannot read is a failure.
    scrape() {
      wait_for "node_exporter" curl -fsS -o "$work/scraped" "http://127.0.0.1:$port/metrics" || return 1
      grep -qx 'node_textfile_scrape_error 0' "$work/scraped" ||
        fail "node_exporter cannot read the metrics files: $(grep -i error "$work/scraped" "$work/exporter.log")"
    }
    # value METRIC: its value as node_exporter serves it.
    value() { awk -v name="$1" '$1 == name { print $2 }' "$work/scraped"; }
    expect_value() {
      local got
      got=$(value "$1")
      [ "$got" = "$2" ] || fail "$1 is '$got', not '$2'"
    }
    expect_lists() {
      expect_value 'zelvan_refresh_lists{state="written"}' "$1"
      expect_value 'zelvan_refresh_lists{state="unchanged"}' "$2"
      expect_value 'zelvan_refresh_lists{state="refused"}' "$3"
    }
    # recent SECONDS METRIC: METRIC is a time since SECONDS.
    recent() {
      local at
      at=$(printf '%.0f' "$(value "$2")")
      [ "$at" -ge "$1" ] && [ "$at" -le "$(date +%s)" ] || fail "$2 is at $at, not now"
    }

    # A first run into an empty folder: each list counted once, as written.
    fresh=$work/fresh-lists
    mkdir -p "$fresh"
    before=$(date +%s)
    run_refresh --out "$fresh" --metrics "$prom" "${codes[@]}"
    expect_status 0
    scrape
    expect_value zelvan_refresh_last_run_success 1
    recent "$before" zelvan_refresh_last_success_timestamp_seconds
    expect_lists 2 0 0
    expect_value zelvan_refresh_reload_owed 0
    for reg in "${registries[@]}"; do
      expect_value "zelvan_refresh_registry_file_checked{registry=\"$reg\"}" 1
      # Its only address served it, the first.
      expect_value "zelvan_refresh_registry_file_url{registry=\"$reg\",url=\"$base/$reg/delegated-$reg-extended-latest\"}" 1
      age=$(value "zelvan_refresh_registry_file_age_seconds{registry=\"$reg\"}")
      served_age=$(($(date +%s) - $(stat -c %Y "$www/$reg/delegated-$reg-extended-latest")))
      [ -n "$age" ] && [ "$(printf '%.0f' "$age")" -le "$served_age" ] && [ "$(printf '%.0f' "$age")" -ge 0 ] ||
        fail "the age of the $reg file is '$age', the served file is $served_age s old"
    done
    # The same files again: both lists replaced by the same lines.
    run_refresh --out "$fresh" --metrics "$prom" "${codes[@]}"
    expect_status 0
    scrape
    expect_lists 0 2 0
    last=$(printf '%.0f' "$(value zelvan_refresh_last_success_timestamp_seconds)")

    # A night that keeps the old lists: no success, the last one still told,
    # no list counted.
    sleep 1
    serve_file apnic "$changed_apnic"
    sed -i 's/|A9999$/|A9998/' "$www/apnic/delegated-apnic-extended-latest"
    run_refresh --metrics "$prom" "${codes[@]}"
    expect_status 1
    scrape
    expect_value zelvan_refresh_last_run_success 0
    [ "$(printf '%.0f' "$(value zelvan_refresh_last_success_timestamp_seconds)")" = "$last" ] ||
      fail "the failed run changed the time of the last success"
    expect_value 'zelvan_refresh_registry_file_checked{registry="apnic"}' 0
    expect_value 'zelvan_refresh_registry_file_checked{registry="arin"}' 1
    ! grep -q '^zelvan_refresh_registry_file_url{registry="apnic"' "$work/scraped" ||
      fail "an address is told to have served the apnic file that none served"
    expect_lists 0 0 0

    # A list refused for shrinking, and a reload (the job's own) that fails.
    serve_file apnic "$changed_apnic"
    serve_edited arin "${us_shrinks[@]}"
    run_refresh --metrics "$prom" --reload 'exit 4' "${codes[@]}"
    expect_status 1
    scrape
    expect_value zelvan_refresh_last_run_success 0
    expect_lists 1 0 1
    expect_value zelvan_refresh_reload_owed 1

    # The job that leaves the reload to the privileged step tells no owed
    # reload itself; the privileged step's own file does.
    reload_option=()
    serve_file arin "$examples/delegated-arin-extended-latest"
    run_refresh --defer-reload --metrics "$prom" "${codes[@]}"
    expect_status 0
    scrape
    expect_value zelvan_refresh_last_run_success 1
    [ -z "$(value zelvan_refresh_reload_owed)" ] || fail "the deferring job's file tells of the owed reload"
    cp "$prom" "$work/job-file"
    # A privileged reload that fails: no success, still owed, no last success.
    reload_option=(--reload 'exit 4')
    run_refresh --reload-only --metrics "$privileged"
    expect_status 1
    scrape
    expect_value zelvan_refresh_reload_success 0
    expect_value zelvan_refresh_reload_owed 1
    expect_value zelvan_refresh_reload_refused 0
    [ -z "$(value zelvan_refresh_reload_last_success_timestamp_seconds)" ] ||
      fail "a failed reload told a last success"
    # A good one.
    before=$(date +%s)
    reload_option=(--reload "echo reloaded >>'$reloads'")
    run_refresh --reload-only --metrics "$privileged"
    expect_status 0
    scrape
    expect_value zelvan_refresh_reload_success 1
    expect_value zelvan_refresh_reload_owed 0
    recent "$before" zelvan_refresh_reload_last_success_timestamp_seconds
    recent "$before" zelvan_refresh_reload_last_run_timestamp_seconds
    reload_last=$(printf '%.0f' "$(value zelvan_refresh_reload_last_success_timestamp_seconds)")
    cmp -s "$prom" "$work/job-file" || fail "the privileged step changed the job's own metrics file"
    # A list with a line zelvan-deny never writes: the reload is refused.
    date >"$cache/reload-owed"
    echo 'Require all granted' >>"$out/_CN.deny"
    sleep 1
    run_refresh --reload-only --metrics "$privileged"
    expect_status 1
    grep -q "_CN.deny: line [0-9]*: " "$work/stderr" || fail "the refused list is not named: $(cat "$work/stderr")"
    grep -q "refusing to reload" "$work/stderr" || fail "the refused reload is not told: $(cat "$work/stderr")"
    scrape
    expect_value zelvan_refresh_reload_success 0
    expect_value zelvan_refresh_reload_refused 1
    expect_value zelvan_refresh_reload_owed 1
    [ "$(printf '%.0f' "$(value zelvan_refresh_reload_last_success_timestamp_seconds)")" = "$reload_last" ] ||
      fail "the refused reload changed the time of the last success"
    if find "$collector" "$jobs" -name '.*' | grep .; then fail "temporary files are left beside the metrics files"; fi

    # Metrics in a folder that others can write to, or a folder as the file.
    shared=$work/shared
    mkdir -p "$shared"
    chmod 1777 "$shared"
    run_refresh --reload-only --metrics "$shared/zelvan-reload.prom"
    expect_status 1
    grep -q "can be written by other users" "$work/stderr" || fail "the shared folder is not refused: $(cat "$work/stderr")"
    [ ! -e "$shared/zelvan-reload.prom" ] || fail "the metrics were written into a shared folder"
    for args in "--reload-only --metrics $collector" "--metrics $jobs/ CN"; do
      # shellcheck disable=SC2086 # the arguments are words
      run_refresh $args
      expect_status 2
      grep -q "needs a file, not the folder" "$work/stderr" || fail "'$args': $(cat "$work/stderr")"
    done

    # A full file system under the metrics: the old file stays whole, one
    # line says so, nothing is left beside it; node_exporter still reads it.
    if ! unshare -m true 2>/dev/null; then
      [ "${CI:-}" != true ] || { echo "FAIL: CI=true, but no private mount namespace (unshare -m) here" >&2; exit 1; }
      echo "SKIP (in part): a full file system needs a private mount namespace (unshare -m, as root)"
    else
      small=$work/small
      mkdir -p "$small"
      for half in job privileged; do
        if [ "$half" = job ]; then
          reload_option=()
          refresh_line --defer-reload --metrics "$small/zelvan.prom" "${codes[@]}"
        else
          reload_option=(--reload "echo reloaded >>'$reloads'")
          refresh_line --reload-only --metrics "$small/zelvan.prom"
        fi
        cp "$prom" "$work/old.prom"
        status=0
        ZELVAN_LACNIC_URL=$base/lacnic timeout 120 unshare -m --propagation private sh -c '
          small=$1 old=$2 port=$3
          shift 3
          mount -t tmpfs -o size=64k zelvan-test "$small" && cp "$old" "$small/zelvan.prom" || exit 99
          cat /dev/zero >"$small/filler" 2>/dev/null
          status=0
          "$@" || status=$?
          prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
            --collector.textfile --collector.textfile.directory="$small" >/dev/null 2>&1 &
          exporter=$!
          for _ in $(seq 300); do
            curl -fsS -o "$small/../scraped-full" "http://127.0.0.1:$port/metrics" 2>/dev/null && break
            sleep 0.1
          done
          kill "$exporter"
          rm -f "$small/filler"
          ls -A "$small" >"$small/../left-full"
          cp "$small/zelvan.prom" "$small/../after-full.prom"
          exit "$status"' sh "$small" "$work/old.prom" "$(free_port)" "${line[@]}" \
          </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
        [ "$status" -ne 99 ] || { echo "FAIL: cannot mount a tmpfs in the namespace" >&2; exit 1; }
        expect_status 1
        [ "$(count_lines 'metrics' "$work/stderr")" = 1 ] || fail "$half: not one line on the metrics: $(cat "$work/stderr")"
        ! grep -q 'I/O error' "$work/stderr" || fail "$half: $(cat "$work/stderr")"
        cmp -s "$work/after-full.prom" "$work/old.prom" || fail "$half: the old metrics file changed on a full disk"
        [ "$(cat "$work/left-full")" = zelvan.prom ] || fail "$half: left beside the metrics: $(cat "$work/left-full")"
        grep -qx 'node_textfile_scrape_error 0' "$work/scraped-full" ||
          fail "$half: node_exporter cannot read the metrics kept on the full disk"
      done
    fi
    ;;
  defer)
    reload_option=()
    serve_file apnic "$changed_apnic"
    run_refresh --defer-reload "${codes[@]}"
    expect_status 0
    expect_stderr
    expect_lists_like_zelvan_deny "${codes[@]}"
    [ -f "$cache/reload-owed" ] || fail "no reload is noted as owed after the lists changed"
    [ "$(reload_count)" -eq 1 ] || fail "a run with --defer-reload reloaded"
    # Nothing new: the note stays for the privileged run, without a word.
    run_refresh --defer-reload "${codes[@]}"
    expect_status 0
    expect_stderr
    [ -f "$cache/reload-owed" ] || fail "the owed reload was forgotten"

    # The reload's own output reaches the log only when the command fails.
    chatty="echo reloaded >>'$reloads'; echo 'Reloading web server: apache2.'; echo 'AH00558: warning' >&2"
    reload_option=(--reload "$chatty")
    run_refresh --reload-only
    expect_status 0
    expect_stderr
    [ ! -s "$work/stdout" ] || fail "the reload's output was shown though it succeeded: $(cat "$work/stdout")"
    [ "$(reload_count)" -eq 2 ] || fail "--reload-only did not run the owed reload once"
    [ ! -e "$cache/reload-owed" ] || fail "--reload-only left the note after the reload succeeded"
    run_refresh --reload-only
    expect_status 0
    [ "$(reload_count)" -eq 2 ] || fail "--reload-only reloaded with nothing owed"
    # An empty reload command (the service's, left unset) is no fault while
    # nothing is owed, and one once a reload is due.
    reload_option=(--reload "")
    run_refresh --reload-only
    expect_status 0
    expect_stderr
    date >"$cache/reload-owed"
    run_refresh --reload-only
    expect_status 1
    expect_stderr "refresh-lists: a reload is owed ('$cache/reload-owed'), and no reload command is given"
    [ -f "$cache/reload-owed" ] || fail "the owed reload was forgotten without a command"
    rm "$cache/reload-owed"

    failing="echo 'nginx: [emerg] unknown directive \"dny\"'; exit 4"
    reload_option=(--reload "$failing")
    date >"$cache/reload-owed"
    run_refresh --reload-only
    expect_status 1
    expect_stderr "refresh-lists: the reload command '$failing' failed with exit status 4; it stays owed" \
      '  nginx: [emerg] unknown directive "dny"'
    [ -f "$cache/reload-owed" ] || fail "a failed reload was forgotten"

    # The job's user may plant a link as the note: it is removed, never followed.
    rm -f "$cache/reload-owed"
    echo precious >"$work/precious"
    ln -s "$work/precious" "$cache/reload-owed"
    reload_option=(--reload "echo reloaded >>'$reloads'")
    run_refresh --reload-only
    expect_status 0
    [ ! -e "$cache/reload-owed" ] && [ ! -h "$cache/reload-owed" ] || fail "the planted link is left"
    [ "$(cat "$work/precious")" = precious ] || fail "the file behind the planted link changed"
    [ "$(reload_count)" -eq 3 ] || fail "the link as a note did not reload"
    ;;
  nginx)
    # A real nginx on a free loopback port serves with the list; its own
    # reload command is the one the job runs. The client is the address that
    # the request's X-Forwarded-For names, believed from 127.0.0.1 only, since
    # no list may hold a loopback address.
    nginx=$(command -v nginx || echo /usr/sbin/nginx)
    [ -x "$nginx" ] || { echo "FAIL: no nginx" >&2; exit 1; }
    lists=$work/nginx-lists
    prefix=$work/nginx
    mkdir -p "$lists" "$prefix/logs"
    port=$(free_port)
    cat >"$prefix/nginx.conf" <<CONF
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/error.log warn;
events { worker_connections 16; }
http {
    access_log off;
    server {
        listen 127.0.0.1:$port;
        # The client's address is the one the test names, from loopback:
        # a list holds no loopback address.
        set_real_ip_from 127.0.0.1;
        real_ip_header X-Forwarded-For;
        location / {
            include $lists/_CN.deny;
            # Content, not a return, which comes before the access check.
            empty_gif;
        }
    }
}
CONF
    at_exit stop_nginx
    reload_nginx="'$nginx' -p '$prefix/' -e '$prefix/error.log' -c '$prefix/nginx.conf' -s reload"
    client=39.1.2.3
    page() { curl -s -o /dev/null -w '%{http_code}' -H "X-Forwarded-For: $client" "http://127.0.0.1:$port/" || true; }

    # nginx is not running yet: the reload fails, says why, and is owed.
    run_refresh --out "$lists" --format nginx --reload "$reload_nginx" CN
    expect_status 1
    grep -qxF "refresh-lists: the reload command '$reload_nginx' failed with exit status 1; noted in '$cache/reload-owed', the next run runs it again" "$work/stderr" ||
      fail "the failed reload is not reported: $(cat "$work/stderr")"
    grep -q '^  nginx: \[error\]' "$work/stderr" || fail "nginx's own message is not shown: $(cat "$work/stderr")"
    since=$(cat "$cache/reload-owed" 2>/dev/null) || fail "the failed reload is not owed"

    "$nginx" -p "$prefix/" -e "$prefix/error.log" -c "$prefix/nginx.conf" || fail "nginx does not start with the list"
    # shellcheck disable=SC2016 # eval expands it
    wait_for "nginx to serve" eval '[ "$(page)" = 200 ]'

    # Nothing new: the owed reload runs and is forgotten.
    run_refresh --out "$lists" --format nginx --reload "$reload_nginx" CN
    expect_status 0
    expect_stderr "refresh-lists: a reload is still owed since $since"
    [ ! -e "$cache/reload-owed" ] || fail "the owed reload is still noted after it succeeded"

    # A new CN record holds this very client: once reloaded, nginx refuses it.
    serve_edited apnic -e 's/^2|apnic|20261231|12|/2|apnic|20261231|13|/' \
      -e 's/^apnic|\*|ipv4|\*|8|summary$/apnic|*|ipv4|*|9|summary/' \
      -e '$a apnic|CN|ipv4|39.1.2.0|256|20261231|allocated|A9999'
    run_refresh --out "$lists" --format nginx --reload "$reload_nginx" CN
    expect_status 0
    expect_stderr
    grep -qx 'deny 39.1.2.0/24;' "$lists/_CN.deny" || fail "_CN.deny lacks the new block"
    # shellcheck disable=SC2016 # eval expands it
    wait_for "nginx to refuse the listed client" eval '[ "$(page)" = 403 ]'
    ;;
  signed)
    fpr=$(fingerprint "$sign_key")
    # An unchanged .md5: neither the file nor its signature is asked for
    # again, and the signature kept beside the copy is checked.
    run_refresh --verbose "${codes[@]}"
    expect_status 0
    expect_stderr
    for reg in "${registries[@]}"; do
      path=/$reg/delegated-$reg-extended-latest
      if [ "$(requests "$path")" -ne 1 ] || [ "$(requests "$path.asc")" -ne 1 ] || [ "$(requests "$path.md5")" -ne 2 ]; then
        fail "the $reg files were asked for $(requests "$path"), $(requests "$path.asc") and $(requests "$path.md5") times, not 1, 1 and 2"
      fi
      grep -qxF "$reg: $base$path unchanged since the last good copy (the same .md5); its signature, MD5 sum and record counts checked" "$work/stdout" ||
        fail "the run does not say that the $reg file is unchanged and its signature checked: $(cat "$work/stdout")"
    done
    ! grep -q 'signatures are not checked' "$work/stdout" || fail "a run with --keyring says it checks no signatures"

    # A kept signature that no longer bears out the copy (another file's, or
    # none): the file is fetched again, whole, with its signature.
    arin_copy=$cache/delegated-arin-extended-latest
    arin_url=$base/arin/delegated-arin-extended-latest
    while IFS='|' read -r damage said; do
      asked=$(requests /arin/delegated-arin-extended-latest)
      case $damage in
        other) cp "$cache/delegated-apnic-extended-latest.asc" "$arin_copy.asc" ;;
        none) rm "$arin_copy.asc" ;;
      esac
      run_refresh --verbose "${codes[@]}"
      expect_status 0
      expect_stderr
      [ "$(requests /arin/delegated-arin-extended-latest)" -eq $((asked + 1)) ] || fail "$damage: the arin file was not fetched again"
      [ "$(answers /arin/delegated-arin-extended-latest | tail -n 1)" = 200 ] || fail "$damage: the arin file was not fetched whole"
      cmp -s "$arin_copy.asc" "$www/arin/delegated-arin-extended-latest.asc" || fail "$damage: the arin signature is not kept again"
      grep -qxF "arin: the last good copy '$arin_copy' does not bear out its signature: $said; fetching $arin_url again" "$work/stdout" ||
        fail "$damage: the run does not say why the arin copy is fetched again: $(cat "$work/stdout")"
      grep -qxF "arin: fetched $arin_url, signature (key $fpr), MD5 sum and record counts checked" "$work/stdout" ||
        fail "$damage: the run does not say that the arin file was fetched and its signature checked: $(cat "$work/stdout")"
    done <<ROWS
other|the signature '$arin_copy.asc' does not match it (key $(key_id "$sign_key"))
none|'$arin_copy.asc' is not there
ROWS

    # No .md5 kept beside the copy: a conditional request, answered 304,
    # taken once the copy bears out the new .md5 and signature, both kept.
    rm "$arin_copy.md5" "$arin_copy.asc"
    arin_inode=$(stat -c %i "$arin_copy")
    run_refresh --verbose "${codes[@]}"
    expect_status 0
    expect_stderr
    [ "$(answers /arin/delegated-arin-extended-latest | tail -n 1)" = 304 ] || fail "the arin file was not asked for only if newer"
    [ "$(stat -c %i "$arin_copy")" = "$arin_inode" ] || fail "the arin copy was replaced after a 304"
    cmp -s "$arin_copy.asc" "$www/arin/delegated-arin-extended-latest.asc" || fail "the arin signature is not kept after a 304"
    cmp -s "$arin_copy.md5" "$www/arin/delegated-arin-extended-latest.md5" || fail "the arin .md5 is not kept after a 304"
    grep -qxF "arin: $arin_url unchanged since the last good copy (not modified, says the server); its signature, MD5 sum and record counts checked" "$work/stdout" ||
      fail "the run does not say that the server has no newer arin file: $(cat "$work/stdout")"

    # Without --keyring: said once, no signature asked for, and a new file
    # drops the signature of the copy it replaces.
    keyring_option=()
    asked=$(count_lines '^GET .*\.asc$' "$notes")
    serve_file apnic "$changed_apnic"
    run_refresh --verbose "${codes[@]}"
    expect_status 0
    expect_stderr
    [ "$(count_lines -xF "no --keyring given: the files' signatures are not checked" "$work/stdout")" = 1 ] ||
      fail "a run without --keyring does not say once that it checks no signatures: $(cat "$work/stdout")"
    [ "$(count_lines '^GET .*\.asc$' "$notes")" = "$asked" ] || fail "a run without --keyring asked for a signature"
    grep -qxF "apnic: fetched $apnic_url, MD5 sum and record counts checked" "$work/stdout" ||
      fail "the run without --keyring does not say that it fetched the apnic file: $(cat "$work/stdout")"
    cmp -s "$cache/delegated-apnic-extended-latest" "$changed_apnic" || fail "the cache does not hold the new apnic file"
    [ ! -e "$cache/delegated-apnic-extended-latest.asc" ] || fail "the old apnic copy's signature is kept beside the new file"

    # ZELVAN_KEYRING stands for --keyring: the apnic copy, kept without a
    # signature, is fetched again; then a file a stranger signed is refused.
    wrap=(env "ZELVAN_KEYRING=$keyring")
    asked=$(requests "$apnic_path")
    run_refresh "${codes[@]}"
    expect_status 0
    expect_stderr
    [ "$(requests "$apnic_path")" -eq $((asked + 1)) ] || fail "ZELVAN_KEYRING: the unsigned apnic copy was not fetched again"
    cmp -s "$cache/delegated-apnic-extended-latest.asc" "$www/apnic/delegated-apnic-extended-latest.asc" ||
      fail "ZELVAN_KEYRING: the apnic signature is not kept"
    keep_state
    count=$(reload_count)
    serve_file apnic "$examples/delegated-apnic-extended-latest"
    sign "$www/apnic/delegated-apnic-extended-latest" stranger@elsewhere.invalid
    run_refresh "${codes[@]}"
    wrap=()
    expect_status 1
    grep -qxF "refresh-lists: apnic: $apnic_url: signed ($apnic_url.asc) by the key $(key_id stranger@elsewhere.invalid), which is not in the keyring '$keyring'" "$work/stderr" ||
      fail "ZELVAN_KEYRING: the stranger's signature is not refused: $(cat "$work/stderr")"
    diff -r "$work/kept" "$out" >&2 || fail "ZELVAN_KEYRING: the lists changed"
    for kept in delegated-apnic-extended-latest delegated-apnic-extended-latest.md5 delegated-apnic-extended-latest.asc; do
      cmp -s "$cache/$kept" "$work/kept-cache/$kept" || fail "ZELVAN_KEYRING: the last good copy's $kept changed"
    done
    [ "$(reload_count)" -eq "$count" ] || fail "ZELVAN_KEYRING: the refused night reloaded"
    ;;
  refused)
    keep_state
    apnic_file=$www/apnic/delegated-apnic-extended-latest
    cp "$apnic_file.asc" "$work/old.asc"
    # Each row: how the new apnic file (and its .md5) is signed, and the line
    # that names it and why (an extended regular expression). The signature
    # is checked first: a file that fails it and its .md5 is named for it.
    while IFS='|' read -r how message; do
      : >"$notes"
      serve_file apnic "$changed_apnic"
      case $how in
        changed) cp "$work/old.asc" "$apnic_file.asc" ;;
        changed-and-md5)
          cp "$work/old.asc" "$apnic_file.asc"
          echo 0123456789abcdef0123456789abcdef >"$apnic_file.md5"
          ;;
        unsigned) rm "$apnic_file.asc" ;;
        garbage) echo '<html><body>Not Found</body></html>' >"$apnic_file.asc" ;;
        stranger) sign "$apnic_file" stranger@elsewhere.invalid ;;
        expired) sign "$apnic_file" expired@registry.invalid --faked-system-time 20200101T010000 ;;
      esac
      run_refresh "${codes[@]}"
      expect_status 1
      [ "$(wc -l <"$work/stderr")" -eq 2 ] || fail "$how: standard error holds $(wc -l <"$work/stderr") lines, not 2: $(cat "$work/stderr")"
      grep -Eqx "refresh-lists: apnic: $message" "$work/stderr" || fail "$how: standard error does not say '$message': $(cat "$work/stderr")"
      grep -qxF "refresh-lists: no list written: no fresh, checked file from apnic; the lists in '$out' stay as they were, and '$cache' keeps the last good copies" "$work/stderr" ||
        fail "$how: standard error does not say that no list was written: $(cat "$work/stderr")"
      # Without a signature the file itself is not worth its download.
      if [ "$how" = unsigned ] && [ "$(requests "$apnic_path")" -ne 0 ]; then
        fail "unsigned: the apnic file was asked for though it has no signature"
      fi
      expect_state_kept
    done <<ROWS
changed|$apnic_url: the signature $apnic_url\.asc does not match it \(key $(key_id "$sign_key")\)
changed-and-md5|$apnic_url: the signature $apnic_url\.asc does not match it \(key $(key_id "$sign_key")\)
unsigned|cannot fetch the signature $apnic_url\.asc: curl: \(22\) .*404.*
garbage|$apnic_url: $apnic_url\.asc holds no OpenPGP signature
stranger|$apnic_url: signed \($apnic_url\.asc\) by the key $(key_id stranger@elsewhere.invalid), which is not in the keyring '$keyring'
expired|$apnic_url: signed \($apnic_url\.asc\) by the key $(key_id expired@registry.invalid), which has expired in the keyring '$keyring'
ROWS
    # The same file, signed by the registries' key, is taken.
    serve_file apnic "$changed_apnic"
    run_refresh "${codes[@]}"
    expect_status 0
    expect_stderr
    cmp -s "$cache/delegated-apnic-extended-latest" "$changed_apnic" || fail "the signed apnic file was not taken"
    grep -q '1\.4\.1\.0/24' "$out/_CN.deny" || fail "_CN.deny lacks the record of the signed apnic file"
    ;;
  mirrors)
    fpr=$(fingerprint "$sign_key")
    # A port that refuses connections: nothing listens on it in this namespace.
    closed=$(free_port)
    first=$www/first/apnic
    first_url=$base/first/apnic/delegated-apnic-extended-latest
    first_file=$first/delegated-apnic-extended-latest
    # publish_first FILE: FILE, its .md5 and its signature at the first address.
    publish_first() {
      rm -rf "$first"
      mkdir -p "$first"
      cp "$1" "$first_file"
      md5sum <"$1" | cut -d ' ' -f 1 >"$first_file.md5"
      sign "$first_file"
    }
    # A file no good address serves: CN's first block moves to KR.
    other_apnic=$work/other-apnic
    sed 's/^apnic|CN|ipv4|1\.0\.1\.0|/apnic|KR|ipv4|1.0.1.0|/' "$examples/delegated-apnic-extended-latest" >"$other_apnic"
    older_apnic=$work/older-apnic
    sed 's/^2|apnic|20261231|/2|apnic|20261230|/' "$examples/delegated-apnic-extended-latest" >"$older_apnic"
    metrics_folder=$work/metrics
    mkdir -p "$metrics_folder"
    prom=$metrics_folder/zelvan.prom

    # No address serves a good file: one line for each, in order.
    keep_state
    publish_first "$other_apnic"
    cp "$www/arin/delegated-arin-extended-latest.asc" "$first_file.asc"
    apnic_urls=("http://127.0.0.1:$closed/apnic" "$base/first/apnic")
    run_refresh --verbose "${codes[@]}"
    expect_status 1
    [ "$(wc -l <"$work/stderr")" -eq 3 ] || fail "standard error holds $(wc -l <"$work/stderr") lines, not 3: $(cat "$work/stderr")"
    grep -Eqx "refresh-lists: apnic: cannot fetch http://127\.0\.0\.1:$closed/apnic/delegated-apnic-extended-latest\.md5: curl: \(7\) .*" <(sed -n 1p "$work/stderr") ||
      fail "the first line does not say that the first address refused: $(cat "$work/stderr")"
    [ "$(sed -n 2p "$work/stderr")" = "refresh-lists: apnic: $first_url: the signature $first_url.asc does not match it (key $(key_id "$sign_key"))" ] ||
      fail "the second line does not say that the second address served a bad signature: $(cat "$work/stderr")"
    grep -qxF "refresh-lists: no list written: no fresh, checked file from apnic; the lists in '$out' stay as they were, and '$cache' keeps the last good copies" "$work/stderr" ||
      fail "standard error does not say that no list was written: $(cat "$work/stderr")"
    [ "$(count_lines '; trying the next address, ' "$work/stdout")" = 1 ] ||
      fail "the verbose run does not pass over the first address once: $(cat "$work/stdout")"
    expect_state_kept

    # Each row: how the first address fails (its pass-over line, an extended
    # regular expression); the second then serves a new file, which is taken.
    rows=0
    while IFS='|' read -r how said; do
      first_base=$base/first/apnic
      case $how in
        refused) first_base=http://127.0.0.1:$closed/apnic ;;
        error)
          publish_first "$other_apnic"
          echo 503 >"$first_file.md5.behave"
          ;;
        badsig)
          publish_first "$other_apnic"
          cp "$www/arin/delegated-arin-extended-latest.asc" "$first_file.asc"
          ;;
        md5)
          publish_first "$other_apnic"
          echo 0123456789abcdef0123456789abcdef >"$first_file.md5"
          ;;
        older) publish_first "$older_apnic" ;;
      esac
      rows=$((rows + 1))
      if [ $((rows % 2)) = 1 ]; then good=$changed_apnic; else good=$examples/delegated-apnic-extended-latest; fi
      serve_file apnic "$good"
      if [ "$how" = environment ]; then
        # The same through the variable, two addresses apart by spaces.
        apnic_urls=()
        wrap=(env "ZELVAN_APNIC_URL=http://127.0.0.1:$closed/apnic  $base/apnic/")
      else
        apnic_urls=("$first_base" "$base/apnic/")
      fi
      run_refresh --verbose --metrics "$prom" "${codes[@]}"
      wrap=()
      expect_status 0
      expect_stderr
      cmp -s "$cache/delegated-apnic-extended-latest" "$good" || fail "$how: the cache does not hold the file of the second address"
      grep -Eqx "$said; trying the next address, $base/apnic/" "$work/stdout" ||
        fail "$how: the verbose run does not say why the first address is passed over: $(cat "$work/stdout")"
      grep -qxF "apnic: fetched $apnic_url, signature (key $fpr), MD5 sum and record counts checked" "$work/stdout" ||
        fail "$how: the verbose run does not name the address that served: $(cat "$work/stdout")"
      grep -qxF "zelvan_refresh_registry_file_url{registry=\"apnic\",url=\"$apnic_url\"} 2" "$prom" ||
        fail "$how: the metrics do not name the second address: $(grep registry_file_url "$prom")"
      grep -qxF "zelvan_refresh_registry_file_url{registry=\"arin\",url=\"$base/arin/delegated-arin-extended-latest\"} 1" "$prom" ||
        fail "$how: the metrics do not name arin's only address: $(grep registry_file_url "$prom")"
      expect_lists_like_zelvan_deny "${codes[@]}"
      rm -f "$first_file.md5.behave"
    done <<ROWS
refused|apnic: cannot fetch http://127\.0\.0\.1:$closed/apnic/delegated-apnic-extended-latest\.md5: curl: \(7\) .*
error|apnic: cannot fetch $first_url\.md5: curl: \(22\) .*503.*
badsig|apnic: $first_url: the signature $first_url\.asc does not match it \(key $(key_id "$sign_key")\)
md5|apnic: $first_url does not match its \.md5 \(MD5 sum [0-9a-f]{32}, the \.md5 says 0123456789abcdef0123456789abcdef\)
older|apnic: $first_url: the serial 20261230 in the header is older than 20261231 of the last good copy
environment|apnic: cannot fetch http://127\.0\.0\.1:$closed/apnic/delegated-apnic-extended-latest\.md5: curl: \(7\) .*
ROWS
    ;;
  fleet)
    # Host A (the first run above) fetched from the registries and checked
    # their signatures; a real nginx, with the server block of
    # docs/servers.md (its first nginx block), serves its cache as the
    # fleet's mirror. Host B fetches from it first, then from the registries.
    nginx=$(command -v nginx || echo /usr/sbin/nginx)
    [ -x "$nginx" ] || { echo "FAIL: no nginx" >&2; exit 1; }
    guide=$(dirname "$refresh")/../docs/servers.md
    prefix=$work/nginx
    mkdir -p "$prefix/logs"
    port=$(free_port)
    awk '/^```nginx$/ { inside = 1; next } inside && /^```$/ { exit } inside' "$guide" >"$prefix/guide.conf"
    if ! grep -q 'listen 8080;' "$prefix/guide.conf" || ! grep -q '/var/lib/zelvan' "$prefix/guide.conf"; then
      echo "FAIL: the first nginx block of $guide does not listen on 8080 and serve /var/lib/zelvan: $(cat "$prefix/guide.conf")" >&2
      exit 1
    fi
    sed -e "s|listen 8080;|listen 127.0.0.1:$port;|" -e "s|/var/lib/zelvan|$cache|g" "$prefix/guide.conf" >"$prefix/mirror.conf"
    cat >"$prefix/nginx.conf" <<CONF
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/error.log warn;
events { worker_connections 16; }
http {
    access_log $prefix/access.log;
    include $prefix/mirror.conf;
}
CONF
    at_exit stop_nginx
    # nginx's workers (nobody, under root) reach the cache as the package
    # makes /var/lib/zelvan: others may pass through, not list.
    chmod 711 "$work"
    chmod 751 "$cache"
    "$nginx" -p "$prefix/" -e "$prefix/error.log" -c "$prefix/nginx.conf" || { echo "FAIL: nginx does not start: $(cat "$prefix/error.log")" >&2; exit 1; }
    mirror=http://127.0.0.1:$port
    # shellcheck disable=SC2016 # eval expands it
    wait_for "nginx to serve" eval '[ "$(curl -s -o /dev/null -w "%{http_code}" "$mirror/delegated-apnic-extended-latest.md5")" = 200 ]'
    # Only the registries' files, not the folder, the lock, a note or the
    # lists (in the package's layout, a folder of the cache).
    mkdir "$cache/lists"
    cp "$out/_CN.deny" "$cache/lists/"
    date >"$cache/last-success"
    for path in "" .refresh-lists.lock last-success lists/ lists/_CN.deny; do
      code=$(curl -s -o /dev/null -w '%{http_code}' "$mirror/$path")
      [ "$code" = 404 ] || fail "the mirror answers $code for /$path, not 404"
    done
    rm -r "$cache/lists" "$cache/last-success"

    # Host B: the mirror first, then the registries, as in the guide.
    cache_b=$work/cache-b out_b=$work/lists-b
    mkdir -p "$out_b" "$work/metrics-b"
    prom_b=$work/metrics-b/zelvan.prom
    run_b() {
      local reg upper addresses=()
      for reg in "${registries[@]}"; do
        upper=${reg^^}
        addresses+=("ZELVAN_${upper}_URL=$mirror $base/$reg")
      done
      status=0
      env "${addresses[@]}" "$refresh" --cache "$cache_b" --out "$out_b" --zelvan-deny "$deny" --retries 0 \
        --timeout 20 --keyring "$keyring" --splay 1 --verbose --metrics "$prom_b" "${codes[@]}" \
        </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
    }
    # same_lists: B's lists are A's, but for the comments of when.
    same_lists() {
      without_provenance "$out" "$work/a-lines"
      without_provenance "$out_b" "$work/b-lines"
      diff -r "$work/a-lines" "$work/b-lines" >&2 || fail "$1: host B's lists differ from host A's"
    }
    fpr=$(fingerprint "$sign_key")
    : >"$notes"
    run_b
    expect_status 0
    expect_stderr
    same_lists "the first night"
    [ ! -s "$notes" ] || fail "host B asked the registries: $(cat "$notes")"
    for reg in "${registries[@]}"; do
      name=delegated-$reg-extended-latest
      for kept in "$name" "$name.md5" "$name.asc"; do
        cmp -s "$cache_b/$kept" "$cache/$kept" || fail "host B's $kept is not host A's"
        grep -q "\"GET /$kept HTTP/1\.1\" 200 " "$prefix/access.log" || fail "nginx did not serve /$kept"
      done
      grep -qxF "$reg: fetched $mirror/$name, signature (key $fpr), MD5 sum and record counts checked" "$work/stdout" ||
        fail "host B does not say that the mirror served the $reg file: $(cat "$work/stdout")"
      grep -qxF "zelvan_refresh_registry_file_url{registry=\"$reg\",url=\"$mirror/$name\"} 1" "$prom_b" ||
        fail "host B's metrics do not name the mirror for $reg: $(grep registry_file_url "$prom_b")"
    done

    # A new night: the registry publishes, host A takes it, host B takes it
    # from the mirror.
    serve_file apnic "$changed_apnic"
    run_refresh "${codes[@]}"
    expect_status 0
    : >"$notes"
    run_b
    expect_status 0
    expect_stderr
    [ ! -s "$notes" ] || fail "host B asked the registries for the new file: $(cat "$notes")"
    cmp -s "$cache_b/delegated-apnic-extended-latest" "$changed_apnic" || fail "host B does not hold the new apnic file"
    grep -q '1\.4\.1\.0/24' "$out_b/_CN.deny" || fail "host B's _CN.deny lacks the new record"
    same_lists "the second night"

    # The mirror changes a file (and its .md5 to match): host B passes it
    # over for the registry, whose file is the one it holds.
    mirror_apnic=$cache/delegated-apnic-extended-latest
    sed -i 's/^apnic|CN|ipv4|1\.4\.1\.0|/apnic|US|ipv4|1.4.1.0|/' "$mirror_apnic"
    grep -q '^apnic|US|ipv4|1\.4\.1\.0|' "$mirror_apnic" || fail "the mirror's apnic file is not changed"
    md5sum <"$mirror_apnic" | cut -d ' ' -f 1 >"$mirror_apnic.md5"
    run_b
    expect_status 0
    expect_stderr
    grep -qxF "apnic: $mirror/delegated-apnic-extended-latest: the signature $mirror/delegated-apnic-extended-latest.asc does not match it (key $(key_id "$sign_key")); trying the next address, $base/apnic" "$work/stdout" ||
      fail "host B does not say that it passed over the mirror's changed file: $(cat "$work/stdout")"
    cmp -s "$cache_b/delegated-apnic-extended-latest" "$changed_apnic" || fail "host B took the mirror's changed file"
    grep -q '1\.4\.1\.0/24' "$out_b/_CN.deny" || fail "host B's _CN.deny lost the record the mirror moved"
    grep -qxF "zelvan_refresh_registry_file_url{registry=\"apnic\",url=\"$apnic_url\"} 2" "$prom_b" ||
      fail "host B's metrics do not tell that the registry served apnic: $(grep registry_file_url "$prom_b")"

    # The mirror is down: every file from the registries.
    stop_nginx
    # shellcheck disable=SC2016 # eval expands it
    wait_for "nginx to stop" eval '[ "$(curl -s -o /dev/null -w "%{http_code}" "$mirror/" || true)" = 000 ]'
    run_b
    expect_status 0
    expect_stderr
    for reg in "${registries[@]}"; do
      grep -qxF "zelvan_refresh_registry_file_url{registry=\"$reg\",url=\"$base/$reg/delegated-$reg-extended-latest\"} 2" "$prom_b" ||
        fail "with the mirror down, host B's metrics do not name the registry for $reg: $(grep registry_file_url "$prom_b")"
    done
    same_lists "the night the mirror was down"
    ;;
  full)
    # An endless body into a cache on a small file system of its own: a
    # tmpfs in a private mount namespace, never the machine's own disks.
    if ! unshare -m true 2>/dev/null; then
      [ "${CI:-}" != true ] || { echo "FAIL: CI=true, but no private mount namespace (unshare -m) here" >&2; exit 1; }
      echo "SKIP: needs a private mount namespace (unshare -m, as root)"
      exit 77
    fi
    keep_state
    serve_file apnic "$changed_apnic"
    echo endless >"$www/apnic/delegated-apnic-extended-latest.behave"
    small=$work/small after=$work/small-after
    mkdir -p "$small" "$after"
    refresh_line --cache "$small" "${codes[@]}"
    status=0
    # Inside: the tmpfs over the folder, the last good copies on it, the run,
    # then what the run left there, copied out for the checks below.
    ZELVAN_LACNIC_URL=$base/lacnic timeout 120 unshare -m --propagation private sh -c '
      small=$1 cache=$2 after=$3
      shift 3
      mount -t tmpfs -o size=8m zelvan-test "$small" && cp -a "$cache"/. "$small"/ || exit 99
      status=0
      "$@" || status=$?
      df -k "$small" | awk "NR == 2 { print \$3 }" >"$after/.used-kib"
      cp -a "$small"/. "$after"/
      exit "$status"' sh "$small" "$cache" "$after" "${line[@]}" </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
    [ "$status" -ne 99 ] || { echo "FAIL: cannot mount a tmpfs in the namespace" >&2; exit 1; }
    expect_status 1
    grep -Eq "^refresh-lists: apnic: cannot fetch $apnic_url: .*(\(23\)|exit status 23)" "$work/stderr" ||
      fail "standard error does not say that the cache's file system was full: $(cat "$work/stderr")"
    grep -q "no list written" "$work/stderr" || fail "standard error does not say that no list was written"
    for reg in "${registries[@]}"; do
      cmp -s "$after/delegated-$reg-extended-latest" "$work/kept-cache/delegated-$reg-extended-latest" ||
        fail "the last good copy of $reg on the full file system changed"
    done
    if find "$after" -mindepth 1 -name '.refresh.*' | grep -q .; then fail "the partial download is left in the cache"; fi
    # The part downloaded is gone: the file system is as empty as before.
    [ "$(cat "$after/.used-kib")" -lt 1024 ] || fail "$(cat "$after/.used-kib") KiB stay used on the small file system"
    expect_state_kept
    rm "$www/apnic/delegated-apnic-extended-latest.behave"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "ok: $case_name"
