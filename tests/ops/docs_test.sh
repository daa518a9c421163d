#!/usr/bin/env bash
# The docs against the programs they describe:
# - every option that `zelvan-deny --help` prints, and every form of its
#   --format, is in zelvan-deny's manual page and in README.md or a doc that
#   README.md links to;
# - the same for `zelvan-refresh-lists --help` (the installed, stamped job)
#   and its manual page;
# - every relative link of README.md, CONTRIBUTING.md, docs/*.md,
#   bench/README.md and bench/runs/*.md names a file that exists, and a link
#   with #heading a heading of it.
# Each finding is one line; the test fails at the end if there was any.
#
#   docs_test.sh SOURCE_DIR ZELVAN_DENY ZELVAN_DENY_MANUAL REFRESH_LISTS REFRESH_LISTS_MANUAL
set -Eeuo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 SOURCE_DIR ZELVAN_DENY ZELVAN_DENY_MANUAL REFRESH_LISTS REFRESH_LISTS_MANUAL" >&2
  exit 2
fi
root=$1
deny=$2
deny_manual=$3
refresh=$4
refresh_manual=$5

command -v groff >/dev/null || {
  echo "FAIL: no groff to read the manual pages with (groff-base, DOCS_TEST_PACKAGES in scripts/common.sh)" >&2
  exit 1
}
[ -x "$deny" ] || { echo "FAIL: no program $deny" >&2; exit 1; }
for file in "$refresh" "$deny_manual" "$refresh_manual" "$root/README.md"; do
  [ -f "$file" ] || { echo "FAIL: no file $file" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings=0
finding() {
  echo "FAIL: $*" >&2
  findings=$((findings + 1))
}

# A manual page as its reader sees it: rendered, in ASCII, on lines long
# enough that no word is broken.
render() {
  LC_ALL=C groff -man -Tascii -rLL=10000n -P-cbou "$1" 2>"$work/groff.err" || {
    echo "FAIL: groff cannot render $1: $(cat "$work/groff.err")" >&2
    exit 1
  }
}

# The Markdown of a file outside its fenced code blocks.
prose() {
  awk '/^[[:space:]]*```/ { fenced = !fenced; next } !fenced' "$1"
}

# links FILE: each link target of FILE outside code (fenced blocks and
# inline code spans), one a line.
links() {
  # shellcheck disable=SC2016 # the backquotes of Markdown, not the shell's
  prose "$1" | sed 's/`[^`]*`//g' | grep -o '\]([^)[:space:]]*)' | sed 's/^](//; s/)$//' || true
}

# slugs FILE: the anchors of FILE's headings, as GitHub makes them: lower
# case, punctuation dropped, spaces as hyphens, "-1", "-2" for repeats; in
# bytes, so that mawk and gawk, in any locale, keep the same letters.
slugs() {
  prose "$1" | LC_ALL=C awk '
    /^#+[[:space:]]/ {
      text = $0
      sub(/^#+[[:space:]]+/, "", text)
      sub(/[[:space:]]+#*[[:space:]]*$/, "", text)
      slug = tolower(text)
      gsub(/`/, "", slug)
      gsub(/[^a-z0-9 _\200-\377-]/, "", slug)
      gsub(/ /, "-", slug)
      if (slug in seen) { seen[slug]++; print slug "-" seen[slug] } else { seen[slug] = 0; print slug }
    }'
}

# has WORD FILE...: whether WORD (an option or a form) stands in one of the
# files as a word of its own, not as part of a longer one.
has() {
  local word=$1
  shift
  grep -qE -- "(^|[^A-Za-z0-9_-])${word}([^A-Za-z0-9_-]|$)" "$@"
}

# The README and the docs it links to, where a user looks for an option.
readme_docs=("$root/README.md")
while IFS= read -r target; do
  case $target in
    *://* | mailto:* | '#'*) continue ;;
  esac
  path=$root/${target%%#*}
  case $path in
    *.md) [ -f "$path" ] && readme_docs+=("$path") ;;
  esac
done < <(links "$root/README.md")

# options_of HELP: the options that a --help text names, in its usage lines
# (up to the first empty line) and at the head of its option lines.
options_of() {
  {
    awk 'NR == 1, /^$/' "$1" | grep -oE '(^|[^A-Za-z0-9-])--?[A-Za-z][A-Za-z0-9-]*' || true
    grep -E '^  -' "$1" | sed -E 's/^  (-{1,2}[A-Za-z][A-Za-z0-9-]*)(, (--[A-Za-z][A-Za-z0-9-]*))?.*/\1 \3/' |
      tr ' ' '\n'
  } | sed -E 's/^[^-]+//' | grep -E '^--?[A-Za-z]' | sort -u
}

# check_options NAME HELP MANUAL: every option of HELP in the manual page and
# in the README's docs.
check_options() {
  local name=$1 help=$2 manual=$3 option count=0
  while IFS= read -r option; do
    count=$((count + 1))
    has "$option" "$manual" || finding "$name's option $option is not in its manual page"
    has "$option" "${readme_docs[@]}" || finding "$name's option $option is in no doc of the README's"
  done < <(options_of "$help")
  # A help text whose options could not be read would check nothing.
  [ "$count" -ge 10 ] || finding "read only $count options from $name --help"
}

# check_forms NAME MANUAL FORM...: every form in the manual page and in the
# README's docs.
check_forms() {
  local name=$1 manual=$2 form
  shift 2
  for form in "$@"; do
    has "$form" "$manual" || finding "$name's form $form is not in its manual page"
    has "$form" "${readme_docs[@]}" || finding "$name's form $form is in no doc of the README's"
  done
}

"$deny" --help >"$work/deny.help"
render "$deny_manual" >"$work/deny.man"
check_options zelvan-deny "$work/deny.help" "$work/deny.man"

# The forms of zelvan-deny: the lines under "--format FORMAT" indented as its
# first one, each starting with the form's name.
mapfile -t forms < <(awk '
  /^  --format / { inside = 1; next }
  inside {
    match($0, /^ */)
    if (indent == "") indent = RLENGTH
    if (RLENGTH < indent) exit
    if (RLENGTH == indent && match($0, /^ *[a-z0-9][a-z0-9-]* /)) { name = $0; sub(/^ */, "", name); sub(/ .*/, "", name); print name }
  }' "$work/deny.help")
[ "${#forms[@]}" -ge 5 ] || finding "read only ${#forms[@]} forms from zelvan-deny --help: ${forms[*]}"
check_forms zelvan-deny "$work/deny.man" "${forms[@]}"

# The stamped job is installed executable; in the build folder it is run by
# its interpreter.
sh "$refresh" --help >"$work/refresh.help"
render "$refresh_manual" >"$work/refresh.man"
check_options zelvan-refresh-lists "$work/refresh.help" "$work/refresh.man"

# The forms the job's --format names, as a list "a, b, ... or z" up to its
# first parenthesis; each must be one of zelvan-deny's.
listed=$(awk '
  /^  --format / { inside = 1; sub(/^  --format [A-Z]+ +/, "") ; print; next }
  inside && /^  -/ { exit }
  inside { print }' "$work/refresh.help" | tr '\n' ' ' | sed 's/(.*//; s/  */ /g; s/ *$//')
if printf '%s\n' "$listed" | grep -qE '^([a-z0-9-]+, )*[a-z0-9-]+ or [a-z0-9-]+$'; then
  mapfile -t job_forms < <(printf '%s\n' "$listed" | sed 's/ or /, /' | tr ',' '\n' | tr -d ' ')
  for form in "${job_forms[@]}"; do
    printf '%s\n' "${forms[@]}" | grep -qx -- "$form" ||
      finding "zelvan-refresh-lists --help names the form $form, which zelvan-deny --help does not"
  done
  check_forms zelvan-refresh-lists "$work/refresh.man" "${job_forms[@]}"
else
  echo "note: zelvan-refresh-lists --help names its forms as no list ('$listed'); they are not checked"
fi

# Every relative link names a file that is there, and a heading of it.
docs=("$root/README.md" "$root/CONTRIBUTING.md" "$root"/docs/*.md "$root/bench/README.md")
for file in "$root"/bench/runs/*.md; do
  [ -f "$file" ] && docs+=("$file")
done
checked=0
for doc in "${docs[@]}"; do
  [ -f "$doc" ] || { finding "no file ${doc#"$root"/}"; continue; }
  while IFS= read -r target; do
    case $target in
      *://* | mailto:*) continue ;;
    esac
    checked=$((checked + 1))
    path=${target%%#*}
    anchor=
    case $target in
      *'#'*) anchor=${target#*#} ;;
    esac
    if [ -z "$path" ]; then
      file=$doc
    else
      file=$(dirname "$doc")/$path
    fi
    if [ ! -e "$file" ]; then
      finding "${doc#"$root"/} links to $target: no such file"
    elif [ -n "$anchor" ] && [ -f "$file" ] && ! slugs "$file" | grep -qx -- "$anchor"; then
      finding "${doc#"$root"/} links to $target: no such heading"
    fi
  done < <(links "$doc")
done
[ "$checked" -ge 20 ] || finding "found only $checked relative links in the docs"

if [ "$findings" -gt 0 ]; then
  echo "$findings findings" >&2
  exit 1
fi
echo "ok: ${#forms[@]} forms and the options of both programs documented; $checked links resolve"
