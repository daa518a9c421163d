# Sourced first by every shell test: a test ends, failed, at the first command
# that fails where no if, while, !, && or || tests it, and at the first
# expansion that fails (an arithmetic error in $(( )), an unset variable);
# so a test that says "ok" at its end has run to its end.
#
#   source "$(dirname "$0")/../support/strict.sh"
#
# Bash abandons a top-level command whose expansion fails and goes on with the
# next one, set -e or not: a case could stop halfway and still say ok. A
# subshell ends on such an error instead, so the test runs in one, which
# sources the script again, and this shell passes on its exit status. In the
# test $$ is this shell's number: its children's parent is $BASHPID.
if [ "${zelvan_strict_shell:-}" != "$$" ]; then
  zelvan_strict_shell=$$
  case $0 in
    */*) zelvan_strict_script=$0 ;;
    *) zelvan_strict_script=./$0 ;;
  esac
  # 77 is a skip; any other failure is said once more at the end, as bash
  # alone names an expansion that failed: by the first test, not again by one
  # that it runs (a test that starts itself again in a namespace).
  zelvan_strict_says=${ZELVAN_STRICT_NESTED:-yes}
  export ZELVAN_STRICT_NESTED=no
  # Not in an if, || or &&, which would turn set -e off in the test.
  # shellcheck disable=SC1090 # the test that sources this file
  (source "$zelvan_strict_script" "$@")
  zelvan_strict_status=$?
  case $zelvan_strict_says:$zelvan_strict_status in
    *:0 | *:77 | no:*) ;;
    *) echo "FAIL: ${zelvan_strict_script##*/} ended with exit status $zelvan_strict_status" >&2 ;;
  esac
  exit "$zelvan_strict_status"
fi

set -Eeuo pipefail
shopt -s inherit_errexit

# strict_failed STATUS LINE COMMAND: the failing command, where it is (the
# functions it ran in, with the lines they were called from), and the end of
# the test. Never with the command's own status: 77 would be a skip. A
# subshell (a substitution, a part of a pipeline) is only ended by set -e,
# with the command's status: the test's own shell says what failed, when that
# fails it (the status of a process substitution, <(...), does not count).
strict_shell=$BASHPID
strict_failed() {
  [ "$BASHPID" = "$strict_shell" ] || return 0
  local where=${BASH_SOURCE[1]##*/}:$2 i
  for ((i = 1; i < ${#FUNCNAME[@]}; i++)); do
    [ "${FUNCNAME[i]}" != source ] || break
    where+=" in ${FUNCNAME[i]}, called at line ${BASH_LINENO[i]}"
  done
  printf "FAIL: %s: '%s' ended with exit status %s\n" "$where" "$3" "$1" >&2
  exit 1
}
trap 'strict_failed "$?" "$LINENO" "$BASH_COMMAND"' ERR

# count_lines GREP_ARGUMENTS...: how many lines grep -c finds, none included,
# which grep tells by failing: only a file it cannot read fails.
count_lines() { grep -c "$@" || [ $? -eq 1 ]; }

# fail MESSAGE: one failure more, said with what the case is at (fail_context,
# when a test sets it); a test that checks its cases ends failed when
# $failures is not 0.
failures=0
fail_context=
fail() {
  echo "FAIL: ${fail_context:+$fail_context: }$*" >&2
  failures=$((failures + 1))
}

# wait_for WHAT COMMAND...: waits, within a generous bound, until COMMAND
# succeeds; a bound, not a measure of time.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  fail "gave up waiting for $what"
  return 1
}

# at_exit COMMAND: COMMAND (a shell command, run by eval) when the test ends,
# however it ends, before those given earlier: what stops a server goes before
# what removes its folder. Each runs whether or not the one before failed, and
# none changes the test's exit status.
strict_cleanups=()
at_exit() { strict_cleanups=("$1" "${strict_cleanups[@]}"); }
strict_exit() {
  local status=$? cleanup
  trap - ERR
  set +eu
  for cleanup in "${strict_cleanups[@]}"; do eval "$cleanup"; done
  exit "$status"
}
trap strict_exit EXIT
