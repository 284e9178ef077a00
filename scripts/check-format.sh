#!/usr/bin/env bash
# Checks every C++ source of the product folders against the root .clang-format and lists each
# file that does not follow it; the exit status is 1 when there is one. The declarations a
# header lays out by hand as a table of contents stand between "// clang-format off" and
# "// clang-format on" lines, which the formatter leaves as they are.
#
# Such a fence holds tables only: a header's aligned member declarations, an aligned constant
# or data array. Whatever the formatter can lay out is its own, so the check also fails, naming
# file:line, on each fenced line that is a statement or part of a function body, and on a fence
# that does not close (scripts/check-fences.awk reads them). A fenced line is a statement when
#
#   - it starts (after blanks) with if, for, while, do, switch, return, break, continue, case
#     or goto;
#   - it holds code inside the braces of a body: a function's, a lambda's or a control
#     statement's, so an inline definition such as "bool IsEmpty() const { return x; }" is one,
#     while "Name() {}" or "= default;" are not;
#   - it holds a body's brace whose match is on another line.
#
# A brace opens a body when what comes before it ends with ")" (and const, noexcept, override,
# final, mutable, & or &&, or a "-> type"), with else, do or try, with a label's ":", or with a
# lambda's "[...]"; or when it opens a block inside a body. Any other brace (after "=", ",", a
# name, an array's "[n]", or inside such a brace; class, struct, union, enum, namespace) holds
# declarations or data. Comments, literals and preprocessor lines are not read. An inline
# definition with a statement in a table leaves the fence: the fence closes before it and opens
# again after it.
#
#     scripts/check-format.sh                # the check
#     scripts/check-format.sh --fix          # formats the offending files in place
#     scripts/check-format.sh [--fix] FILE...  # the same for the files given (tests use it)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

FOLDERS=(compat vcore engine physics renderer app editor tools tests bench)

fix=0
if [ "${1:-}" = "--fix" ]; then
  fix=1
  shift
fi
if [ $# -gt 0 ]; then
  files=("$@")
  scope="every file given"
else
  cd "$root"
  CHECKED=()
  for folder in "${FOLDERS[@]}"; do
    CHECKED+=("$folder/*.h" "$folder/*.cpp")
  done
  mapfile -t files < <(git ls-files -- "${CHECKED[@]}")
  scope="every C++ source of ${FOLDERS[*]}"
fi

formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
  echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

# one formatter per core, each given a batch of files (a formatter's start costs more than the
# files it reads); it names each file that does not follow the style in its warnings. A batch
# that fails without naming one (a file it could not read) names every file in it.
jobs=$(nproc 2>/dev/null || echo 2)
batch=$(( (${#files[@]} + jobs - 1) / jobs ))
(( batch > 128 )) && batch=128
(( batch < 1 )) && batch=1
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -r -n "$batch" -P "$jobs" sh -c '
    style=$1; shift
    out=$("$0" --style="$style" --dry-run --Werror "$@" 2>&1 >/dev/null) && exit 0
    named=$(printf "%s\n" "$out" | sed -n "s/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: code should be clang-formatted.*/\1/p" | sort -u)
    if [ -n "$named" ]; then printf "%s\n" "$named"; else printf "%s\n" "$@"; fi' \
    "$formatter" "file:$root/.clang-format" |
  sort -u)

status=0
if [ "$fix" = 1 ] && [ ${#bad[@]} -gt 0 ]; then
  "$formatter" --style="file:$root/.clang-format" -i "${bad[@]}"
  echo "check-format: formatted ${#bad[@]} file(s)"
elif [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: ${#bad[@]} file(s) do not follow .clang-format ($formatter):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  echo "check-format: see the changes with: $formatter --style=file <file> | diff <file> -" >&2
  status=1
fi

# the fences: statements inside them and fences that do not close; the formatter cannot mend
# these, so --fix leaves them to be moved by hand
if [ ${#files[@]} -gt 0 ] && ! awk -f "$root/scripts/check-fences.awk" "${files[@]}" >&2; then
  echo "check-format: the lines above stand between \"// clang-format off\" and \"// clang-format on\";" \
    "a fence holds declaration and data tables only (scripts/check-format.sh says which lines are statements)" >&2
  status=1
fi
if [ "$status" = 0 ] && [ "$fix" = 0 ]; then
  echo "check-format: $scope follows .clang-format, and no fence holds a statement"
fi
exit "$status"
