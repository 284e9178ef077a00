#!/usr/bin/env bash
# Checks every C++ source of the product folders against the root .clang-format and lists each
# file that does not follow it; the exit status is 1 when there is one. The declarations a
# header lays out by hand as a table of contents stand between "// clang-format off" and
# "// clang-format on" lines, which the formatter leaves as they are.
#
#     scripts/check-format.sh            # the check
#     scripts/check-format.sh --fix      # formats the offending files in place
set -euo pipefail
cd "$(dirname "$0")/.."

FOLDERS=(compat vcore engine physics renderer app editor tools tests bench)
CHECKED=()
for folder in "${FOLDERS[@]}"; do
  CHECKED+=("$folder/*.h" "$folder/*.cpp")
done

formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
  echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

# one formatter per core, each given a batch of files; a file that does not follow the style
# is named on the batch's output
jobs=$(nproc 2>/dev/null || echo 2)
mapfile -t bad < <(git ls-files -z -- "${CHECKED[@]}" |
  xargs -0 -r -n 16 -P "$jobs" sh -c 'for file; do "$0" --style=file --dry-run --Werror "$file" >/dev/null 2>&1 || echo "$file"; done' "$formatter" |
  sort)

if [ "${1:-}" = "--fix" ] && [ ${#bad[@]} -gt 0 ]; then
  "$formatter" --style=file -i "${bad[@]}"
  echo "check-format: formatted ${#bad[@]} file(s)"
  exit 0
fi
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: ${#bad[@]} file(s) do not follow .clang-format ($formatter):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  echo "check-format: see the changes with: $formatter --style=file <file> | diff <file> -" >&2
  exit 1
fi
echo "check-format: every C++ source of ${FOLDERS[*]} follows .clang-format"
