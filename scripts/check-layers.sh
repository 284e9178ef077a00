#!/usr/bin/env bash
# Lists every include between top-level folders that does not point down the layers, and fails
# when there is one. The layers, from the bottom (docs/architecture.md explains them):
#
#   compat/<layer>   each stand-in alone: it includes only itself
#   vcore/           compat
#   engine/          vcore, compat
#   physics/         engine, vcore, compat       (never the renderer)
#   renderer/        engine, vcore, compat       (never physics)
#   app/             everything above but editor
#   editor/          app and everything below it
#   app/main.cpp     the program: everything, the editor too
#
# tests/, bench/, tools/ and demo/ stand outside the layers and may include any of them.
# An include is resolved as the compiler would: a path from the repository's top, a path next
# to the including file, or a header found below one of the layered folders (the renderer's
# src/ and the stand-ins' include/ folders are on the include path); anything else is a system
# header.
#
# Inside vcore/ the folders are layered, from the bottom: locks, refs, delegates, strings,
# containers, logs, events, tasks, maths, files, geometry.
#
# Inside engine/ the folders are layered too, from the bottom: base, image, physics, script,
# anim, scene, render, resource, geometry, world; the world's files that the folders below it
# see (engine/world/vworld_*: its keeper, services, factories and object entries) rank with
# base. An include that points up either order fails the check.
#
# Inside editor/ the shared folders are layered, from the bottom: shell, trees, views, grids.
# Above them each page (map, complex, material, text, texture) includes the shared folders and
# never another page. No shared folder names a page, but for the pane makers
# (editor/shell/veditorpanes.cpp), which put every page in the frame.
#
# Every message box and modal dialog of the layered folders opens through the modal seam
# (app/vmodalseam.cpp: VMessageBox, VShowModal, VShowFileDialog, VPopupMenu), which gives Escape
# and the close box the answer that changes nothing and lets the tests answer: a toolkit box or
# a ShowModal anywhere else fails the check.
#
# The folders come from the tree, not from these lists: a top-level folder that holds C++
# sources, a folder directly below compat/, vcore/, engine/ or editor/, or a source lying
# directly in one of those four, that has no place in the orders below fails the check, so
# that a new folder is ranked before anything can include it.
set -euo pipefail
cd "$(dirname "$0")/.."

# The orders, from the bottom; the only place that names the folders.
layered="compat vcore engine physics renderer app editor"
outside="tests bench tools demo"
compat_folders="win32 d3d11 physx squirrel"
vcore_order="locks refs delegates strings containers logs events tasks maths files geometry"
engine_order="base image physics script anim scene render resource geometry world"
editor_shared="shell trees views grids"
editor_pages="map complex material text texture"

# Every file of the tree: what git tracks or would, less what was deleted (build folders and the
# like are ignored), or, outside a git work tree, every file but hidden ones and build folders.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
	tree=$(comm -23 <(git ls-files --cached --others --exclude-standard | sort -u) <(git ls-files --deleted | sort -u))
else
	tree=$(find . -type f ! -path './.*' ! -path './build*' | sed 's|^\./||' | sort)
fi
is_source='\.(h|hpp|inl|c|cpp)$'

# Folders the orders do not name fail before any include is read.
unranked=()
in_list() { [[ " $2 " == *" $1 "* ]]; }
for top in $(printf '%s\n' "$tree" | grep -E "$is_source" | grep / | cut -d/ -f1 | sort -u); do
	in_list "$top" "$layered $outside" || unranked+=("$top/: a top-level folder of C++ sources that is neither layered nor outside the layers")
done
check_below() {  # parent, the folders it may hold
	local parent=$1 allowed=$2 child
	for child in $(printf '%s\n' "$tree" | grep "^$parent/[^/]*/" | cut -d/ -f2 | sort -u); do
		in_list "$child" "$allowed" || unranked+=("$parent/$child/: a folder with no rank in $parent/'s order")
	done
	for child in $(printf '%s\n' "$tree" | grep -E "^$parent/[^/]*$" | grep -E "$is_source"); do
		unranked+=("$child: a source directly in $parent/, outside any of its ranked folders")
	done
}
check_below compat "$compat_folders"
check_below vcore "$vcore_order"
check_below engine "$engine_order"
check_below editor "$editor_shared $editor_pages"
if (( ${#unranked[@]} )); then
	printf 'check-layers: %s\n' "${unranked[@]}"
	printf 'check-layers: %d folder(s) have no place in the layers: rank each in scripts/check-layers.sh and docs/architecture.md before it is used\n' "${#unranked[@]}"
	exit 1
fi

sources=$(printf '%s\n' "$tree" | grep -E "$is_source" | grep -E "^($(echo "$layered" | tr ' ' '|'))/")

# Boxes and modal windows past the seam: the code of a line (its comment cut off) that names the
# toolkit's message box or dialogs, or shows a window modally itself.
seam=app/vmodalseam.cpp
past_seam=$(printf '%s\n' "$sources" | grep -vxF "$seam" | xargs grep -nE 'MessageBox|MessageDialog|ShowModal|wxSafeShowMessage' /dev/null |
	awk '{
		place = $0; sub(/^[^:]*:[^:]*:/, "", place); code = place
		sub(/\/\/.*$/, "", code)
		if (code ~ /(^|[^A-Za-z0-9_])wx(Generic|Rich)?MessageDialog([^A-Za-z0-9_]|$)|(^|[^A-Za-z0-9_])wxMessageBox[[:space:]]*\(|(\.|->)[[:space:]]*ShowModal[[:space:]]*\(|wxSafeShowMessage/) {
			print substr($0, 1, length($0) - length(place)) " " code
		}
	}' || true)
if [ -n "$past_seam" ]; then
	printf '%s\n' "$past_seam" | sed 's/^/check-layers: /; s/$/: a message box or modal window outside the modal seam/'
	printf 'check-layers: open boxes with VMessageBox and dialogs with VShowModal (%s)\n' "$seam"
fi

# file:line:#include text, for every source of the layered folders
includes_pass=1
printf '%s\n' "$sources" | xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' /dev/null |
awk -v sources="$sources" -v vcore_order="$vcore_order" -v engine_order="$engine_order" \
	-v editor_shared="$editor_shared" -v editor_page_list="$editor_pages" '
function folder(path,   parts) {        # the layer a repository path belongs to
	if (path == "app/main.cpp") return "program"
	split(path, parts, "/")
	if (parts[1] == "compat") return "compat/" parts[2]
	return parts[1]
}
function rank(f) {
	if (f ~ /^compat\//) return 0
	return ranks[f]
}
function normalise(path,   parts, n, i, out, k) {   # drops "." and folds ".."
	n = split(path, parts, "/"); k = 0
	for (i = 1; i <= n; i++) {
		if (parts[i] == "." || parts[i] == "") continue
		if (parts[i] == "..") { if (k > 0) k--; continue }
		out[++k] = parts[i]
	}
	path = ""
	for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
	return path
}
function resolve(file, name,   dir, candidate, path, base, candidates, n, i) {
	if (name in known) return name
	dir = file; sub(/[^\/]*$/, "", dir)
	candidate = normalise(dir name)
	if (candidate in known) return candidate
	base = name; sub(/.*\//, "", base)
	n = split(by_base[base], candidates, "\n")
	for (i = 1; i <= n; i++) {
		path = candidates[i]
		if (length(path) > length(name) && substr(path, length(path) - length(name)) == "/" name) return path
	}
	return ""
}
function engine_folder(path,   parts) {  # engine/<folder>/...: the folder
	if (path ~ /^engine\/world\/vworld_/) return "base"
	split(path, parts, "/")
	return parts[2]
}
function vcore_folder(path,   parts, n) {  # vcore/<folder>/...: the folder; empty for a file directly in vcore/
	n = split(path, parts, "/")
	return n > 2 ? parts[2] : ""
}
function editor_folder(path,   parts) {  # editor/<folder>/...: the folder
	split(path, parts, "/")
	return parts[2]
}
BEGIN {
	n = split(sources, list, "\n")
	for (i = 1; i <= n; i++) {
		known[list[i]] = 1
		base = list[i]; sub(/.*\//, "", base)
		if (base in by_base) by_base[base] = by_base[base] "\n" list[i]
		else by_base[base] = list[i]
	}
	ranks["vcore"] = 1; ranks["engine"] = 2; ranks["physics"] = 3; ranks["renderer"] = 3
	ranks["app"] = 4; ranks["editor"] = 5; ranks["program"] = 6
	n = split(engine_order, order, " ")
	for (i = 1; i <= n; i++) engine_ranks[order[i]] = i
	n = split(vcore_order, order, " ")
	for (i = 1; i <= n; i++) vcore_ranks[order[i]] = i
	n = split(editor_shared, order, " ")
	for (i = 1; i <= n; i++) editor_ranks[order[i]] = i
	n = split(editor_page_list, order, " ")
	for (i = 1; i <= n; i++) { editor_ranks[order[i]] = 100; editor_pages[order[i]] = 1 }
	pane_makers = "editor/shell/veditorpanes.cpp"
	bad = 0
}
{
	file = $0; sub(/:.*/, "", file)
	rest = substr($0, length(file) + 2)
	line = rest; sub(/:.*/, "", line)
	name = rest; sub(/^[^<"]*[<"]/, "", name); sub(/[>"].*$/, "", name)
	target = resolve(file, name)
	if (target == "") next                      # a system header
	from = folder(file); to = folder(target)
	if (from == "engine" && to == "engine") {
		from_folder = engine_folder(file); to_folder = engine_folder(target)
		if (from_folder == to_folder || !(from_folder in engine_ranks) || !(to_folder in engine_ranks)) next
		if (engine_ranks[to_folder] < engine_ranks[from_folder]) next
		printf "%s:%s: engine/%s includes %s\n", file, line, from_folder, target
		bad++
		next
	}
	if (from == "vcore" && to == "vcore") {
		from_folder = vcore_folder(file); to_folder = vcore_folder(target)
		if (from_folder == to_folder || !(from_folder in vcore_ranks) || !(to_folder in vcore_ranks)) next
		if (vcore_ranks[to_folder] < vcore_ranks[from_folder]) next
		printf "%s:%s: vcore/%s includes %s\n", file, line, from_folder, target
		bad++
		next
	}
	if (from == "editor" && to == "editor") {
		from_folder = editor_folder(file); to_folder = editor_folder(target)
		if (from_folder == to_folder || !(from_folder in editor_ranks) || !(to_folder in editor_ranks)) next
		if (file == pane_makers && to_folder in editor_pages) next
		if (from_folder in editor_pages && to_folder in editor_pages) {
			printf "%s:%s: editor page %s includes page %s\n", file, line, from_folder, target
			bad++
			next
		}
		if (editor_ranks[to_folder] < editor_ranks[from_folder]) next
		printf "%s:%s: editor/%s includes %s\n", file, line, from_folder, target
		bad++
		next
	}
	if (from == to) next
	if (from == "program" && to == "app") next
	if (to == "program" || to ~ /^compat\// && from ~ /^compat\// || rank(to) >= rank(from)) {
		printf "%s:%s: %s includes %s\n", file, line, from, target
		bad++
	}
}
END {
	if (bad > 0) {
		printf "check-layers: %d include(s) do not point down the layers (see docs/architecture.md)\n", bad
		exit 1
	}
	print "check-layers: every include between top-level folders points down the layers"
}' || includes_pass=0
if [ -n "$past_seam" ] || [ $includes_pass = 0 ]; then
	exit 1
fi
echo "check-layers: every message box and modal window opens through the modal seam"
