#!/usr/bin/env bash
# Times whole processes over the same generated files and prints each figure as
# a ratio against cat of those files, measured in the same hyperfine run (these
# machines are noisy: only ratios within one run mean anything):
#
#   - warm page cache, all the CPUs the process may use: zelvan-deny for one
#     code (IPv4, and both families in the nginx form), --all into an empty
#     folder, --replace --all, and a naive grep and awk pipeline;
#   - the same pinned to one CPU, with cat pinned too;
#   - cold page cache: the five files dropped from the cache before each run,
#     and the device reads one cold run of each issues;
#   - a shell loop of one --replace run per code against --replace --all;
#   - peak memory of one code and of --all;
#   - beside the goals of one CPU and of --replace, the least that any program
#     pays here for the same reads and writes (io_floor: the files read as cat
#     reads them, and files of the lists' sizes written, with nothing between).
#
#   bench/compare.sh [BUILD_DIR]
#
# BUILD_DIR (default build/bench-release) is configured as a Release build and
# zelvan-deny, gen_delegated and io_floor are built there when missing or out of date.
# Environment: RUNS (default 20) and WARMUP (default 3) for the warm runs,
# COLD_RUNS (default RUNS) for the cold ones, LOOP_RUNS (default 3) for the
# loop; QUICK=1 lowers the defaults to 5, 1, 5 and 1. TMPDIR chooses where the
# files go, and so which device the cold runs read.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

BUILD_DIR=${1:-$ROOT/build/bench-release}
if [ "${QUICK:-0}" = 1 ]; then
  RUNS=${RUNS:-5} WARMUP=${WARMUP:-1} LOOP_RUNS=${LOOP_RUNS:-1}
fi
RUNS=${RUNS:-20}
WARMUP=${WARMUP:-3}
COLD_RUNS=${COLD_RUNS:-$RUNS}
LOOP_RUNS=${LOOP_RUNS:-3}
# The all-cores figures are for the default worker count.
unset ZELVAN_THREADS

ensure_packages "${BENCH_PACKAGES[@]}"

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZELVAN_BUILD_WINDOW=OFF -DBUILD_TESTING=OFF >/dev/null
fi
# Ninja prints compiler errors on standard output: show them only on failure.
if ! build_log=$(cmake --build "$BUILD_DIR" -j "$JOBS" --target zelvan-deny gen_delegated io_floor 2>&1); then
  printf '%s\n' "$build_log" >&2
  exit 1
fi
ZELVAN_DENY=$BUILD_DIR/app/cli/zelvan-deny
GEN=$BUILD_DIR/bench/gen_delegated
FLOOR=$BUILD_DIR/bench/io_floor

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zelvan-compare-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
DATA=$WORK/data
mkdir "$DATA"
"$GEN" "$DATA" >/dev/null
FILES=()
for registry in afrinic apnic arin lacnic ripencc; do
  FILES+=("$DATA/delegated-$registry-extended-latest")
done
# Dirty pages cannot be dropped: write the new files out before any cold run.
sync -- "${FILES[@]}"
TOTAL=$(cat "${FILES[@]}" | wc -c)
LIST=$(printf '%q ' "${FILES[@]}")

# The block device under DIR as its name in /sys/class/block (vda, sda1,
# dm-0), or nothing for tmpfs, overlay and the like.
block_device() {
  local src name
  src=$(findmnt -no SOURCE --target "$1" 2>/dev/null | head -n 1) || src=
  [ -n "$src" ] || src=$(df --output=source "$1" 2>/dev/null | tail -n 1) || src=
  src=${src%%\[*} # btrfs subvolumes and bind mounts: /dev/sda2[/sub]
  [ -b "$src" ] || return 0
  name=$(basename "$(readlink -f "$src")")
  [ -r "/sys/class/block/$name/stat" ] && echo "$name"
  return 0
}
DEVICE=$(block_device "$DATA")
FSTYPE=$(findmnt -no FSTYPE --target "$DATA" 2>/dev/null | head -n 1) || FSTYPE=
DEVICE_NOTE="${FSTYPE:-unknown file system}, no block device found"
if [ -n "$DEVICE" ]; then
  DEVICE_NOTE="$FSTYPE on $DEVICE"
  for ra in "/sys/class/block/$DEVICE/queue/read_ahead_kb" \
    "/sys/class/block/$DEVICE/../queue/read_ahead_kb"; do
    if [ -r "$ra" ]; then
      DEVICE_NOTE="$DEVICE_NOTE, read-ahead $(cat "$ra") KiB"
      break
    fi
  done
fi

# One CPU for the pinned runs: CPU 0 unless the process may not use it.
CPUS_ALLOWED=$(awk '/^Cpus_allowed_list:/ { print $2 }' /proc/self/status)
ONE_CPU=${CPUS_ALLOWED%%[-,]*}
ONE_CPU=${ONE_CPU:-0}
PIN="taskset -c $ONE_CPU"

# Drops only the benchmark's five files from the page cache (posix_fadvise
# DONTNEED per file), never the machine's whole cache.
DROP_CMD="for f in $LIST; do dd if=\"\$f\" iflag=nocache count=0 status=none; done"

# shellcheck disable=SC2016 # awk's own fields, not the shell's
AWK_PROGRAM='{ printf "    Deny from %s/%d\n", $4, 32-int(log($5)/log(2)) }'
AWK_IMPL=$(readlink -f "$(command -v awk)")
CAT_CMD="cat $LIST> /dev/null"
NAIVE_CMD="grep -h -F '|CN|ipv4|' $LIST| awk -F'|' '$AWK_PROGRAM' > $WORK/naive.out"
ZELVAN_CMD="$ZELVAN_DENY --dir $DATA CN > /dev/null"
BOTH_CMD="$ZELVAN_DENY --dir $DATA --family both --format nginx CN > /dev/null"
mkdir "$WORK/all" "$WORK/replaced" "$WORK/loop" "$WORK/lists-all" "$WORK/lists-cn" \
  "$WORK/floor" "$WORK/floor-durable"
# The lists whose sizes io_floor writes, into FOLDER under WORK; the notices
# of long lists are shown only when the run fails.
make_lists() {
  local folder=$1
  shift
  if ! "$ZELVAN_DENY" --dir "$DATA" --out "$WORK/$folder" "$@" >/dev/null 2>"$WORK/lists.err"; then
    cat "$WORK/lists.err" >&2
    exit 1
  fi
}
make_lists lists-all --all
make_lists lists-cn CN
FLOOR_CN_CMD="$FLOOR --lists $WORK/lists-cn --out $WORK/floor $LIST"
FLOOR_ALL_CMD="$FLOOR --lists $WORK/lists-all --out $WORK/floor $LIST"
# Replaced files are there from the first run on, as for --replace --all.
FLOOR_DURABLE_CMD="$FLOOR --threads $(nproc) --durable --lists $WORK/lists-all --out $WORK/floor-durable $LIST"
# --all appends: each run starts from an empty folder, as a first run does.
ALL_CMD="$ZELVAN_DENY --dir $DATA --out $WORK/all --all > /dev/null"
REPLACE_CMD="$ZELVAN_DENY --dir $DATA --out $WORK/replaced --replace --all > /dev/null"
CLEAN_CMD="rm -f $DATA/_CN.deny $WORK/all/*.deny $WORK/floor/*.deny"
CODES=$(cut -d'|' -f2,3 "${FILES[@]}" | grep '|ipv4$' | cut -d'|' -f1 | grep -E '^[A-Za-z0-9]+$' | sort -u | tr '\n' ' ')
LOOP_CMD="for c in $CODES; do $ZELVAN_DENY --dir $DATA --out $WORK/loop --replace \$c > /dev/null; done"
EXTRA=()
# Debian's default awk is mawk until gawk is installed; time the faster one too.
if command -v mawk >/dev/null && [ "$AWK_IMPL" != "$(readlink -f "$(command -v mawk)")" ]; then
  EXTRA=(-n grep+mawk "grep -h -F '|CN|ipv4|' $LIST| mawk -F'|' '$AWK_PROGRAM' > $WORK/naive.out")
fi

echo "Files: ${#FILES[@]}, $TOTAL bytes in $DATA: $DEVICE_NOTE"
echo "CPUs this process may use: $(nproc) (list $CPUS_ALLOWED); one-core runs on CPU $ONE_CPU"
echo "awk is $AWK_IMPL; runs: $RUNS warm, $COLD_RUNS cold, $LOOP_RUNS of the loop"

# Warm: every run reads the files from the page cache; the pinned runs share
# the run so that they compare with a pinned cat of the same moment.
hyperfine --warmup "$WARMUP" --runs "$RUNS" --export-csv "$WORK/warm.csv" \
  --prepare "$CLEAN_CMD" \
  -n cat "$CAT_CMD" \
  -n grep+awk "$NAIVE_CMD" \
  -n "zelvan-deny CN" "$ZELVAN_CMD" \
  -n "zelvan-deny both nginx" "$BOTH_CMD" \
  -n "zelvan-deny --all" "$ALL_CMD" \
  -n "zelvan-deny --replace --all" "$REPLACE_CMD" \
  -n "least: --replace --all" "$FLOOR_DURABLE_CMD" \
  -n "1 CPU: cat" "$PIN $CAT_CMD" \
  -n "1 CPU: zelvan-deny CN" "$PIN $ZELVAN_CMD" \
  -n "1 CPU: zelvan-deny --all" "$PIN $ALL_CMD" \
  -n "1 CPU: least: CN" "$PIN $FLOOR_CN_CMD" \
  -n "1 CPU: least: --all" "$PIN $FLOOR_ALL_CMD" \
  "${EXTRA[@]}"

# The loop takes one run per code: a few runs are enough to compare, with
# --replace --all beside it, as both replace every file.
hyperfine --warmup 1 --runs "$LOOP_RUNS" --export-csv "$WORK/loop.csv" \
  -n "loop: --replace per code" "$LOOP_CMD" \
  -n "loop: --replace --all" "$REPLACE_CMD"

# Cold: a filesystem that keeps files in memory only (tmpfs) cannot drop them,
# and then the cold figures are warm ones.
COLD_NOTE=
if command -v fincore >/dev/null; then
  sh -c "$DROP_CMD"
  resident=$(fincore -nb -o RES "${FILES[@]}" | awk '{ s += $1 } END { print s + 0 }')
  if [ "$resident" -gt $((TOTAL / 2)) ]; then
    COLD_NOTE="the files stayed in memory after the drop: the cold figures are warm ones"
    echo "Warning: $COLD_NOTE" >&2
  fi
fi
hyperfine --warmup 1 --runs "$COLD_RUNS" --export-csv "$WORK/cold.csv" \
  --prepare "$CLEAN_CMD; $DROP_CMD" \
  -n "cold: cat" "$CAT_CMD" \
  -n "cold: zelvan-deny CN" "$ZELVAN_CMD" \
  -n "cold: zelvan-deny --all" "$ALL_CMD"

# Reads completed (field 1) and sectors read (field 3) on the device, over one
# cold run of COMMAND; other processes' reads count too, so it is a rough figure.
device_reads() {
  local reads0 sectors0 reads1 sectors1
  if [ -z "$DEVICE" ]; then
    echo "n/a"
    return 0
  fi
  sh -c "$CLEAN_CMD; $DROP_CMD"
  read -r reads0 _ sectors0 _ <"/sys/class/block/$DEVICE/stat"
  sh -c "$1"
  read -r reads1 _ sectors1 _ <"/sys/class/block/$DEVICE/stat"
  echo "$((reads1 - reads0)) reads, $(((sectors1 - sectors0) * 512 / 1048576)) MiB"
}
READS_CAT=$(device_reads "$CAT_CMD")
READS_CN=$(device_reads "$ZELVAN_CMD")
READS_ALL=$(device_reads "$ALL_CMD")

sh -c "$CLEAN_CMD"
PEAK_KB=$(/usr/bin/time -f %M "$ZELVAN_DENY" --dir "$DATA" CN 2>&1 >/dev/null | tail -n 1)
ALL_PEAK_KB=$(/usr/bin/time -f %M "$ZELVAN_DENY" --dir "$DATA" --out "$WORK/all" \
  --all 2>&1 >/dev/null | tail -n 1)
REPLACE_PEAK_KB=$(/usr/bin/time -f %M "$ZELVAN_DENY" --dir "$DATA" --out "$WORK/replaced" \
  --replace --all 2>&1 >/dev/null | tail -n 1)
DENY_LINES=$(grep -c '^    Deny from ' "$DATA/_CN.deny")

awk -F, -v total="$TOTAL" -v peak="$PEAK_KB" -v allpeak="$ALL_PEAK_KB" \
  -v replacepeak="$REPLACE_PEAK_KB" -v lines="$DENY_LINES" -v codes="$(wc -w <<<"$CODES")" \
  -v reads_cat="$READS_CAT" -v reads_cn="$READS_CN" -v reads_all="$READS_ALL" \
  -v device="${DEVICE:-n/a}" -v cold_note="$COLD_NOTE" '
  FNR == 1 { next }
  { if (!($1 in mean)) order[n++] = $1; mean[$1] = $2 }
  # One goal line: the ratio of two means and whether it is at most (or at
  # least) the goal; with `least`, also the ratio that its reads and writes
  # alone give, which no program making the same files goes below.
  function goal(label, a, b, most, limit, least,   r, want, floor) {
    want = sprintf("(goal: %s %s)", most ? "at most" : "at least", limit)
    if (!(a in mean) || !(b in mean) || mean[b] <= 0) {
      printf "%-40s %7s   %-30s MISSED (not measured)\n", label, "-", want
      return
    }
    r = mean[a] / mean[b]
    floor = least in mean ? sprintf("   (reads and writes alone: %.2f)", mean[least] / mean[b]) : ""
    printf "%-40s %7.2f   %-30s %s%s\n", label, r, want, (most ? r <= limit : r >= limit) ? "met" : "MISSED", floor
  }
  END {
    printf "\n%-40s %10s\n", "command", "mean ms"
    for (i = 0; i < n; i++) printf "%-40s %10.2f\n", order[i], mean[order[i]] * 1000
    print ""
    goal("CN / cat", "zelvan-deny CN", "cat", 1, 0.5)
    goal("--all / cat", "zelvan-deny --all", "cat", 1, 1.5)
    goal("--replace --all / --all", "zelvan-deny --replace --all", "zelvan-deny --all", 1, 2, "least: --replace --all")
    goal("grep+awk / CN", "grep+awk", "zelvan-deny CN", 0, 3)
    goal("both nginx / IPv4 CN", "zelvan-deny both nginx", "zelvan-deny CN", 1, 2)
    goal("1 CPU: CN / cat", "1 CPU: zelvan-deny CN", "1 CPU: cat", 1, 1.3, "1 CPU: least: CN")
    goal("1 CPU: --all / cat", "1 CPU: zelvan-deny --all", "1 CPU: cat", 1, 3, "1 CPU: least: --all")
    goal("cold: CN / cat", "cold: zelvan-deny CN", "cold: cat", 1, 1.3)
    goal("cold: --all / cat", "cold: zelvan-deny --all", "cold: cat", 1, 1.3)
    if (cold_note != "") printf "  (%s)\n", cold_note
    mib = 1048576
    limit = 21 * mib
    printf "%-40s %7.1f   %-30s %s\n", "peak memory, one code, MiB", peak * 1024 / mib,
      sprintf("(goal: under %.1f MiB)", limit / mib), (peak * 1024 < limit ? "met" : "MISSED")
    # The total size of the five files plus 32 MiB.
    limit = total + 32 * mib
    printf "%-40s %7.1f   %-30s %s\n", "peak memory, --all, MiB", allpeak * 1024 / mib,
      sprintf("(goal: under %.1f MiB)", limit / mib), (allpeak * 1024 < limit ? "met" : "MISSED")
    printf "%-40s %7.1f\n", "peak memory, --replace --all, MiB", replacepeak * 1024 / mib
    l = mean["loop: --replace per code"]; r = mean["loop: --replace --all"]
    if (r > 0) printf "%-40s %7.1f\n", sprintf("loop of %d --replace / --replace --all", codes), l / r
    if ("grep+mawk" in mean) printf "%-40s %7.2f\n", "grep+mawk / CN", mean["grep+mawk"] / mean["zelvan-deny CN"]
    printf "%-40s cat %s; CN %s; --all %s\n", "device reads (" device "), one cold run", reads_cat, reads_cn, reads_all
    printf "%-40s %7d\n", "deny lines written (CN)", lines
  }' "$WORK/warm.csv" "$WORK/loop.csv" "$WORK/cold.csv"
