#!/usr/bin/env bash
# zelvan-deny on one processor starts no thread: not with --threads 1, not with
# ZELVAN_THREADS=1, not under `taskset -c 0`; and every thread count writes the
# same lists. Threads are seen as the clone calls that strace reports.
# Usage: threads_test.sh ZELVAN_DENY EXAMPLES_DIR
# shellcheck source=../support/strict.sh source-path=SCRIPTDIR
source "$(dirname "$0")/../support/strict.sh"
deny=$1 examples=$2

if ! command -v strace >/dev/null || ! command -v taskset >/dev/null; then
  [ "${CI:-}" = true ] && { echo "threads: strace or taskset missing" >&2; exit 1; }
  echo "threads: strace or taskset missing; skipped"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvan-threads.XXXXXX")
at_exit 'rm -rf "$work"'
failed=0

# threads NAME EXPECTED(none|some) COMMAND...: runs the command under strace
# with its lists in $work/NAME.
threads() {
  local name=$1 expected=$2 clones
  shift 2
  mkdir "$work/$name"
  strace -f -qq -e trace=clone,clone3 -o "$work/$name.trace" "$@" --out "$work/$name" \
    --dir "$examples" --all >/dev/null
  clones=$(count_lines 'clone' "$work/$name.trace")
  if { [ "$expected" = none ] && [ "$clones" -ne 0 ]; } ||
    { [ "$expected" = some ] && [ "$clones" -eq 0 ]; }; then
    echo "threads: $name started $clones threads, expected $expected" >&2
    failed=1
  fi
}

threads option none "$deny" --threads 1
threads variable none env ZELVAN_THREADS=1 "$deny"
threads taskset none taskset -c 0 "$deny"
# The probe sees threads where there are some.
threads four some "$deny" --threads 4
for name in variable taskset four; do
  diff -r "$work/option" "$work/$name" >/dev/null || {
    echo "threads: the lists of $name differ from those of one thread" >&2
    failed=1
  }
done
[ "$failed" -eq 0 ] && echo "threads: one processor, no thread; the same lists on four"
exit "$failed"
