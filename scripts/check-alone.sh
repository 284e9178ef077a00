#!/usr/bin/env bash
# Checks that every source of a unity build compiles on its own, as the build docs/developing.md
# gives compiles it: in a unity batch a source also sees what the sources before it included and
# declared, so a missing include there compiles in CI and fails every developer's own build.
#
#   bash scripts/check-alone.sh BUILD_DIR          the sources changed since the last full check
#   bash scripts/check-alone.sh BUILD_DIR --all    every source; on success it records HEAD in
#                                                  .ci/compiled-alone as the last full check
#
# BUILD_DIR is a configured and built unity build (its compile_commands.json and generated
# files). Each source is compiled with -fsyntax-only and its batch's flags, less the test
# framework's precompiled header. The first source of a batch, and a source left out of the unity
# build, already compiled alone in the build itself and is not compiled again.
#
# A full check costs about one compile of each source (several minutes on two cores), so the test
# command checks what changed since the commit .ci/compiled-alone names: the sources changed, and
# every source that includes a changed header directly or through other headers of ours (matched
# by file name, so a header of the same name elsewhere only adds sources). A marker that names no
# commit of this history means a full check.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: check-alone.sh BUILD_DIR [--all]}
all=0
[ "${2:-}" = "--all" ] && all=1
marker=.ci/compiled-alone
commands=$build/compile_commands.json
[ -f "$commands" ] || { echo "check-alone: $commands is missing (configure $build first)" >&2; exit 2; }

base=""
if [ $all = 0 ] && [ -f $marker ]; then
  base=$(tr -d '[:space:]' < $marker)
  if ! git cat-file -e "$base^{commit}" 2>/dev/null; then
    echo "check-alone: $marker names no commit of this history; checking every source"
    base=""
  fi
fi
[ -z "$base" ] && all=1

# What changed since the last full check: committed, staged, unstaged and new files.
declare -A changed=()
if [ $all = 0 ]; then
  while IFS= read -r f; do [ -n "$f" ] && changed[$PWD/$f]=1; done < <(
    git diff --name-only "$base" -- ; git ls-files --others --exclude-standard)
  # A changed header reaches the sources that include it, through any chain of our headers.
  mapfile -t frontier < <(for f in "${!changed[@]}"; do [[ $f == *.h ]] && basename "$f"; done | sort -u)
  declare -A seen=()
  while (( ${#frontier[@]} )); do
    pattern=$(printf '%s\n' "${frontier[@]}" | sed 's/[.]/[.]/g; s/^/#[[:space:]]*include[[:space:]]*"([^"]*\/)?/; s/$/"/' | paste -sd'|')
    for name in "${frontier[@]}"; do seen[$name]=1; done
    frontier=()
    while IFS= read -r f; do
      changed[$PWD/$f]=1
      name=$(basename "$f")
      [[ $f == *.h ]] && [ -z "${seen[$name]:-}" ] && frontier+=("$name")
    done < <(git ls-files '*.h' '*.cpp' '*.cxx' | xargs grep -lE "$pattern" 2>/dev/null || true)
  done
fi

# One line per source to check: the directory, then the batch's command with the source in the
# unity file's place.
jobs_file=$(mktemp)
trap 'rm -f "$jobs_file"' EXIT
checked=0
skipped=0
while IFS=$'\t' read -r dir command unity; do
  first=1
  while IFS= read -r source; do
    if [ $first = 1 ]; then first=0; continue; fi
    if [ $all = 0 ] && [ -z "${changed[$source]:-}" ]; then skipped=$((skipped + 1)); continue; fi
    alone=$(printf '%s' "$command" | sed -E 's# -include [^ ]*cmake_pch[.]hxx##; s# -Winvalid-pch##; s# -o [^ ]+# -fsyntax-only#; s# -c [^ ]+$##')
    printf '%s\t%s %q\n' "$dir" "$alone" "$source" >> "$jobs_file"
    checked=$((checked + 1))
  done < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$unity")
done < <(awk '
  /"directory":/ { d = $0; sub(/^[^:]*: "/, "", d); sub(/",?$/, "", d) }
  /"command":/ { c = $0; sub(/^[^:]*: "/, "", c); sub(/",?$/, "", c); gsub(/\\\\/, "\001", c); gsub(/\\"/, "\"", c); gsub(/\001/, "\\", c) }
  /"file":/ { f = $0; sub(/^[^:]*: "/, "", f); sub(/",?$/, "", f)
              if (f ~ /\/Unity\/unity_[0-9]+_cxx[.]cxx$/) print d "\t" c "\t" f }' "$commands")

echo "check-alone: compiling $checked sources alone ($skipped unchanged since the last full check${base:+, $base})"
failed=0
if [ $checked -gt 0 ]; then
  # Each line: cd to its directory and compile; a failure prints the compiler's words and fails.
  if ! tr '\n' '\0' < "$jobs_file" | xargs -0 -P "$(nproc)" -n 1 bash -c '
      dir=${1%%$'"'"'\t'"'"'*}; cmd=${1#*$'"'"'\t'"'"'}
      cd "$dir" && eval "$cmd" 2>&1 || { echo "check-alone: does not compile alone: ${cmd##* }"; exit 1; }' _; then
    failed=1
  fi
fi
if [ $failed = 1 ]; then
  echo "check-alone: a source does not compile on its own (its includes rely on another source's)" >&2
  exit 1
fi
if [ "${2:-}" = "--all" ]; then
  # Only a check of HEAD's own sources may speak for HEAD.
  if [ -n "$(git status --porcelain --untracked-files=no -- . ":!$marker")" ]; then
    echo "check-alone: every source compiles alone; the tree has uncommitted changes, so $marker is left as it is"
    exit 0
  fi
  git rev-parse HEAD > $marker
  echo "check-alone: every source compiles alone; $marker now names $(cat $marker)"
fi
