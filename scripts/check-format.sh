#!/usr/bin/env bash
# Checks the C++ sources that follow the root .clang-format and lists every file that does not;
# the exit status is 1 when there is one. Only the paths named in CHECKED are checked: the rest
# of the tree is not formatted yet (a folder joins in a commit that formats it and nothing
# else), the compat/ layers keep the layout they were written in, and the vcore headers keep
# their hand-aligned tables of contents, which the formatter would realign block by block.
#
#     scripts/check-format.sh            # the check
#     scripts/check-format.sh --fix      # formats the offending files in place
set -euo pipefail
cd "$(dirname "$0")/.."

CHECKED=(
  'vcore/*.cpp'
  'tests/vcore/*.cpp' 'tests/vcore/*.h'
  'tests/vcore_files/*.cpp' 'tests/vcore_files/*.h'
  'tests/vcore_runtime/*.cpp' 'tests/vcore_runtime/*.h'
)

formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
  echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

bad=()
while IFS= read -r -d '' file; do
  if ! "$formatter" --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
    bad+=("$file")
  fi
done < <(git ls-files -z -- "${CHECKED[@]}")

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
echo "check-format: ${CHECKED[*]} follow .clang-format"
