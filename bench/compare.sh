#!/usr/bin/env bash
# Times, in one run over the same generated files: cat of the five files, a naive
# grep and awk pipeline that prints Deny lines, zelvan-deny for one code (IPv4,
# and both families in the nginx form), zelvan-deny --all (appending into an
# empty folder, and replacing), and a shell loop of
# one zelvan-deny run per code; prints the ratios and zelvan-deny's peak memory
# against the files' total size.
#
#   bench/compare.sh [BUILD_DIR]
#
# BUILD_DIR (default build/bench-release) is configured as a Release build and
# zelvan-deny and gen_delegated are built there when missing or out of date.
# Environment: RUNS (default 20) and WARMUP (default 3) for hyperfine.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

BUILD_DIR=${1:-$ROOT/build/bench-release}
RUNS=${RUNS:-20}
WARMUP=${WARMUP:-3}

ensure_packages "${BENCH_PACKAGES[@]}"

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZELVAN_BUILD_WINDOW=OFF -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target zelvan-deny gen_delegated >/dev/null
ZELVAN_DENY=$BUILD_DIR/app/cli/zelvan-deny
GEN=$BUILD_DIR/bench/gen_delegated

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zelvan-compare-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
DATA=$WORK/data
mkdir "$DATA"
"$GEN" "$DATA" >/dev/null
FILES=()
for registry in afrinic apnic arin lacnic ripencc; do
  FILES+=("$DATA/delegated-$registry-extended-latest")
done
TOTAL=$(cat "${FILES[@]}" | wc -c)
LIST=$(printf '%q ' "${FILES[@]}")

AWK_PROGRAM='{ printf "    Deny from %s/%d\n", $4, 32-int(log($5)/log(2)) }'
AWK_IMPL=$(readlink -f "$(command -v awk)")
CAT_CMD="cat $LIST> /dev/null"
NAIVE_CMD="grep -h -F '|CN|ipv4|' $LIST| awk -F'|' '$AWK_PROGRAM' > $WORK/naive.out"
ZELVAN_CMD="$ZELVAN_DENY --dir $DATA CN > /dev/null"
BOTH_CMD="$ZELVAN_DENY --dir $DATA --family both --format nginx CN > /dev/null"
mkdir "$WORK/all" "$WORK/replaced" "$WORK/loop"
# --all appends: each run starts from an empty folder, as a first run does.
ALL_CMD="$ZELVAN_DENY --dir $DATA --out $WORK/all --all > /dev/null"
REPLACE_CMD="$ZELVAN_DENY --dir $DATA --out $WORK/replaced --replace --all > /dev/null"
CODES=$(cut -d'|' -f2,3 "${FILES[@]}" | grep '|ipv4$' | cut -d'|' -f1 | grep -E '^[A-Za-z0-9]+$' | sort -u | tr '\n' ' ')
LOOP_CMD="for c in $CODES; do $ZELVAN_DENY --dir $DATA --out $WORK/loop --replace \$c > /dev/null; done"
EXTRA=()
# Debian's default awk is mawk until gawk is installed; time the faster one too.
if command -v mawk >/dev/null && [ "$AWK_IMPL" != "$(readlink -f "$(command -v mawk)")" ]; then
  EXTRA=(-n grep+mawk "grep -h -F '|CN|ipv4|' $LIST| mawk -F'|' '$AWK_PROGRAM' > $WORK/naive.out")
fi

echo "Files: ${#FILES[@]}, $TOTAL bytes; awk is $AWK_IMPL; $(nproc) CPUs"
hyperfine --warmup "$WARMUP" --runs "$RUNS" --export-csv "$WORK/times.csv" \
  --prepare "rm -f $DATA/_CN.deny $WORK/all/*.deny" \
  -n cat "$CAT_CMD" \
  -n grep+awk "$NAIVE_CMD" \
  -n zelvan-deny "$ZELVAN_CMD" \
  -n "zelvan-deny both nginx" "$BOTH_CMD" \
  -n "zelvan-deny --all" "$ALL_CMD" \
  -n "zelvan-deny --replace --all" "$REPLACE_CMD" \
  "${EXTRA[@]}"
# The loop takes one run per code: a few runs are enough to compare.
hyperfine --warmup 1 --runs 3 --export-csv "$WORK/loop.csv" -n "loop per code" "$LOOP_CMD"
tail -n +2 "$WORK/loop.csv" >> "$WORK/times.csv"

rm -f "$DATA/_CN.deny"
PEAK_KB=$(/usr/bin/time -f %M "$ZELVAN_DENY" --dir "$DATA" CN 2>&1 >/dev/null | tail -n 1)
ALL_PEAK_KB=$(/usr/bin/time -f %M "$ZELVAN_DENY" --dir "$DATA" --out "$WORK/all" --replace \
  --all 2>&1 >/dev/null | tail -n 1)
DENY_LINES=$(grep -c '^    Deny from ' "$DATA/_CN.deny")

awk -F, -v total="$TOTAL" -v peak="$PEAK_KB" -v allpeak="$ALL_PEAK_KB" -v lines="$DENY_LINES" \
  -v codes="$(wc -w <<<"$CODES")" '
  NR > 1 { mean[$1] = $2 }
  END {
    z = mean["zelvan-deny"]; c = mean["cat"]; n = mean["grep+awk"]
    printf "\n%-28s %10s\n", "command", "mean ms"
    for (name in mean) printf "%-28s %10.2f\n", name, mean[name] * 1000
    printf "\nzelvan-deny / cat       %6.2f   (goal: at most 2)    %s\n", z / c, (z / c <= 2 ? "met" : "MISSED")
    printf "grep+awk / zelvan-deny  %6.2f   (goal: at least 3)   %s\n", n / z, (n / z >= 3 ? "met" : "MISSED")
    b = mean["zelvan-deny both nginx"]; a = mean["zelvan-deny --all"]; l = mean["loop per code"]
    printf "both nginx / IPv4 run   %6.2f   (goal: at most 2)    %s\n", b / z, (b / z <= 2 ? "met" : "MISSED")
    printf "--all / cat             %6.2f   (goal: at most 3)    %s\n", a / c, (a / c <= 3 ? "met" : "MISSED")
    printf "--replace --all / cat   %6.2f   (each file stored on disk before it replaces the old)\n", mean["zelvan-deny --replace --all"] / c
    printf "loop of %d runs / --all %6.1f\n", codes, l / a
    if ("grep+mawk" in mean) printf "grep+mawk / zelvan-deny %6.2f\n", mean["grep+mawk"] / z
    limit = total * 1.10 + 32 * 1048576
    printf "peak memory, one code   %6.1f MB of %.1f MB files; limit %.1f MB   %s\n",
      peak * 1024 / 1e6, total / 1e6, limit / 1e6, (peak * 1024 <= limit ? "met" : "MISSED")
    printf "peak memory, --all      %6.1f MB; limit %.1f MB   %s\n",
      allpeak * 1024 / 1e6, limit / 1e6, (allpeak * 1024 <= limit ? "met" : "MISSED")
    printf "deny lines written      %d\n", lines
  }' "$WORK/times.csv"
