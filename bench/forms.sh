#!/usr/bin/env bash
# Times, in one run over the same generated files: zelvan-deny CN in every
# form against the cidr form (goal: within 10 %), written afresh and, apart,
# replacing the list (which waits for the disk), and the load of the set
# forms by the kernel's own loaders, nft -f and ipset restore, for CN and for
# every code at once, each in a network namespace of its own (never the
# machine's firewall), against sets made by hand from the cidr lists; needs
# root for the namespaces.
#
#   bench/forms.sh [BUILD_DIR]
#
# BUILD_DIR (default build/bench-release) as for compare.sh. Environment:
# RUNS (default 10) and WARMUP (default 2) for hyperfine's loads, FORM_RUNS
# (default 40) for the writes of CN, which take milliseconds and move by a
# tenth between a few runs.
set -euo pipefail
# shellcheck source=../scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

BUILD_DIR=${1:-$ROOT/build/bench-release}
RUNS=${RUNS:-10}
WARMUP=${WARMUP:-2}
FORM_RUNS=${FORM_RUNS:-40}
ensure_packages "${BENCH_PACKAGES[@]}"
ensure_packages_unstarted "${FIREWALL_TEST_PACKAGES[@]}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZELVAN_BUILD_WINDOW=OFF -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target zelvan-deny gen_delegated >/dev/null
DENY=$BUILD_DIR/app/cli/zelvan-deny
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zelvan-forms-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
DATA=$WORK/data
mkdir "$DATA" "$WORK/lists" "$WORK/all-nft" "$WORK/all-ipset"
"$BUILD_DIR/bench/gen_delegated" "$DATA" >/dev/null
echo "Files: $(cat "$DATA"/delegated-* | wc -c) bytes; $(nproc) CPUs"

# Each form twice: written into an empty folder, which is what the form
# itself costs, and replacing the list, which also waits until the disk holds
# it, so a longer file costs its bytes there.
mkdir "$WORK/fresh"
args=()
replaced=()
# Every form that --help lists, cidr first: the one the others are held against.
mapfile -t forms < <("$DENY" --help | awk '/^  --format/ { on = 1; next }
  on && /^  --/ { exit }
  on && /^                     [a-z]/ && $1 != "cidr" { print $1 }')
for form in cidr "${forms[@]}"; do
  args+=(-n "$form" "$DENY --dir $DATA --out $WORK/fresh --family both --format $form CN")
  replaced+=(-n "$form" "$DENY --dir $DATA --out $WORK/lists --replace --family both --format $form CN")
done
hyperfine -N --warmup "$WARMUP" --runs "$FORM_RUNS" --export-csv "$WORK/forms.csv" \
  --prepare "rm -f $WORK/fresh/_CN.*" "${args[@]}" >/dev/null
hyperfine -N --warmup "$WARMUP" --runs "$FORM_RUNS" --export-csv "$WORK/replaced.csv" \
  "${replaced[@]}" >/dev/null

"$DENY" --dir "$DATA" --out "$WORK/all-nft" --replace --family both --format nft --all >/dev/null 2>&1
"$DENY" --dir "$DATA" --out "$WORK/all-ipset" --replace --family both --format ipset --all >/dev/null 2>&1
cat "$WORK"/all-nft/_*.nft >"$WORK/all.nft"
cat "$WORK"/all-ipset/_*.ipset >"$WORK/all.ipset"
# The baseline: the sets an operator makes by hand from the plain lists, one
# set per code and family, as nft needs them (auto-merge, for blocks of two
# registries that overlap) and as ipset takes them (-exist, for the same);
# and the same nft sets flushed first, as a load that replaces them must.
mkdir "$WORK/all-cidr"
"$DENY" --dir "$DATA" --out "$WORK/all-cidr" --replace --family both --format cidr --all >/dev/null 2>&1
for list in "$WORK"/all-cidr/_*.deny; do
  code=${list##*/_}
  code=${code%.deny}
  awk -v code="$code" -v nft="$WORK/hand.nft" -v flushed="$WORK/hand-flushed.nft" -v ipset="$WORK/hand.ipset" '
    /^#/ || NF == 0 { next }
    { family = index($1, ":") ? "v6" : "v4"; blocks[family] = blocks[family] (blocks[family] == "" ? "" : ", ") $1
      print "add " code "_" family " " $1 > (ipset ".add") }
    END {
      for (family in blocks) {
        type = family == "v6" ? "ipv6_addr" : "ipv4_addr"
        print "add table inet hand" >> nft
        print "add set inet hand " code "_" family " { type " type "; flags interval; auto-merge; }" >> nft
        print "add element inet hand " code "_" family " { " blocks[family] " }" >> nft
        print "add table inet hand" >> flushed
        print "add set inet hand " code "_" family " { type " type "; flags interval; auto-merge; }" >> flushed
        print "flush set inet hand " code "_" family >> flushed
        print "add element inet hand " code "_" family " { " blocks[family] " }" >> flushed
        print "create " code "_" family " hash:net family " (family == "v6" ? "inet6" : "inet") " maxelem 1048576" >> ipset
      }
    }' "$list"
  cat "$WORK/hand.ipset.add" >>"$WORK/hand.ipset"
  rm -f "$WORK/hand.ipset.add"
done
if unshare -n true 2>/dev/null; then
  hyperfine -N --warmup 1 --runs "$RUNS" --export-csv "$WORK/loads.csv" \
    -n "namespace alone" "unshare -n true" \
    -n "nft -f CN" "unshare -n nft -f $WORK/lists/_CN.nft" \
    -n "ipset restore CN" "unshare -n sh -c 'ipset restore < $WORK/lists/_CN.ipset'" \
    -n "nft -f every code" "unshare -n nft -f $WORK/all.nft" \
    -n "ipset restore every code" "unshare -n sh -c 'ipset restore < $WORK/all.ipset'" \
    -n "nft -f every code by hand" "unshare -n nft -f $WORK/hand.nft" \
    -n "nft -f every code by hand and flushed" "unshare -n nft -f $WORK/hand-flushed.nft" \
    -n "ipset restore every code by hand" "unshare -n sh -c 'ipset -exist restore < $WORK/hand.ipset'" >/dev/null
else
  echo "no network namespace (run as root): the loads are not timed"
  : >"$WORK/loads.csv"
fi

awk -F, -v cn="$(grep -vc '^#' "$WORK/lists/_CN.deny")" \
  -v sets="$(grep -c '^create .*-new' "$WORK/all.ipset")" '
  FNR == 1 { next }
  FILENAME ~ /forms\.csv$/ { form[$1] = $2 }
  FILENAME ~ /replaced\.csv$/ { replaced[$1] = $2 }
  FILENAME ~ /loads\.csv$/ { load[$1] = $2 }
  END {
    c = form["cidr"]
    r = replaced["cidr"]
    printf "\nCN in each form (%d blocks), mean ms and against cidr (goal: within 10 %%)\n", cn
    printf "%-10s %8s %12s   %8s %12s\n", "form", "written", "x cidr", "replaced", "x cidr"
    for (f in form)
      printf "%-10s %8.2f %6.2f %-6s %8.2f %6.2f\n", f, form[f] * 1000, form[f] / c,
        (form[f] <= c * 1.10 ? "met" : "MISSED"), replaced[f] * 1000, replaced[f] / r
    if (length(load) > 0) {
      base = load["namespace alone"]
      printf "\nloads in a fresh namespace, mean ms less the namespace alone (%.1f ms); %d sets for every code\n", base * 1000, sets
      for (l in load) if (l != "namespace alone") printf "%-26s %8.1f\n", l, (load[l] - base) * 1000
    }
  }' "$WORK/forms.csv" "$WORK/replaced.csv" "$WORK/loads.csv"
