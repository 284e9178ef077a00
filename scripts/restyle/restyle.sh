#!/usr/bin/env bash
# A one-off change of form, run once on a clean tree at the top of the branch to restyle; each
# step is a commit of its own, and none changes what the code does:
#
#   1. vcore's files move into folders by what they hold (move.py vcore), every include and
#      source list follows, docs/architecture.md says the folders' order;
#   2. with --with-world only, engine/base/vworld_* move beside the world in engine/world/: the
#      engine is a unity build over a sorted list of its sources, so two sources leaving base/
#      shift every later batch, and sources whose file-local names clash (vshaderobj.cpp and
#      vshaderobjpack.cpp, vitga.cpp and its neighbour) then meet in one unit and fail to build;
#      those names must be made distinct first;
#   3. the house style is written down in .clang-format and the hand-laid tables of contents
#      are put between clang-format off/on lines (regions.py);
#   4. each C++ folder is formatted, one commit per folder (compat vcore engine physics
#      renderer app editor tools tests bench);
#   5. scripts/check-format.sh checks every one of them.
#
#     bash scripts/restyle/restyle.sh [--with-world]
#
# It works on whatever files the tree holds. Then build, run the tests and
# scripts/check-layers.sh; scripts/restyle/ can be deleted afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$(git -C "$here" rev-parse --show-toplevel)"

skip_world=1
for arg in "$@"; do
  case "$arg" in
    --with-world) skip_world=0 ;;
    *) echo "restyle: unknown option $arg" >&2; exit 2 ;;
  esac
done

formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ] || ! "$formatter" --version | grep -q 'version 14\.'; then
  echo "restyle: needs clang-format 14 (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "restyle: the tree has uncommitted changes; commit or put them aside first" >&2
  exit 2
fi
# the step's own files are read from a copy, since the steps rewrite the tree they live in
tools=$(mktemp -d)
trap 'rm -rf "$tools"' EXIT
cp "$here"/move.py "$here"/regions.py "$here"/docs.py "$here"/clang-format "$here"/check-format.sh "$tools"/

FOLDERS=(compat vcore engine physics renderer app editor tools tests bench)
jobs=$(nproc 2>/dev/null || echo 2)

commit() {  # message: commits what the step changed, if anything
  git add -A -- .
  if git diff --cached --quiet; then
    echo "restyle: nothing to commit for: $1"
  else
    git commit -q -m "$1"
    echo "restyle: $(git log -1 --format='%h %s')"
  fi
}

sources() {  # the C++ sources of the given folders, NUL-separated
  local patterns=()
  for folder in "$@"; do patterns+=("$folder/*.h" "$folder/*.cpp"); done
  git ls-files -z -- "${patterns[@]}"
}

# 1. vcore in folders
if [ -n "$(find vcore -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) -print -quit)" ]; then
  python3 "$tools"/move.py vcore
  python3 "$tools"/docs.py vcore
  commit "vcore: its files in folders by what they hold, each including only the folders below it (locks, refs, delegates, strings, containers, logs, events, tasks, maths, files, geometry)"
fi

# 2. one home for the world's files
if [ "$skip_world" = 0 ]; then
  python3 "$tools"/move.py world
  python3 "$tools"/docs.py world
  commit "Engine: the world's vworld_* files live with the world in engine/world/ and rank with base, which every folder may include"
fi

# 3. the style written down, the tables of contents kept as laid out
cp "$tools"/clang-format .clang-format
sources "${FOLDERS[@]}" | xargs -0 -r python3 "$tools"/regions.py
commit "Format: the house style written down for clang-format; the tables of contents it cannot lay out stand between clang-format off and on lines"

# 4. one commit per folder; a second pass settles the few lines the first leaves unsettled
for folder in "${FOLDERS[@]}"; do
  [ -d "$folder" ] || continue
  for pass in 1 2 3; do
    sources "$folder" | xargs -0 -r -n 16 -P "$jobs" "$formatter" --style=file -i
    if sources "$folder" | xargs -0 -r -n 16 -P "$jobs" "$formatter" --style=file --dry-run --Werror >/dev/null 2>&1; then
      break
    fi
  done
  commit "$folder: laid out in the house style by clang-format, form only"
done

# 5. the check covers every folder
cp "$tools"/check-format.sh scripts/check-format.sh
python3 "$tools"/docs.py format
commit "Format check: covers every C++ folder"

bash scripts/check-format.sh
bash scripts/check-layers.sh
