#!/usr/bin/env bash
# scripts/check-layers.sh on copies of the layered folders: the tree as it is passes, and each
# planted fault (an include up the layers, a folder without a rank, a box past the modal seam)
# fails with a line that names it. A fault is a few files written into a fresh
# copy: "path|line" pairs, each line appended to its file.
# Usage: check_layers_test.sh <source folder>
set -uo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pristine=$work/pristine
mkdir -p "$pristine/scripts"
cp "$source_dir/scripts/check-layers.sh" "$pristine/scripts/"
for folder in compat vcore engine physics renderer app editor; do
	cp -r "$source_dir/$folder" "$pristine/"
done

failures=0
# name, expected exit status, a pattern the output must hold, then the planted "path|line"s
plant() {
	local name=$1 status=$2 pattern=$3
	shift 3
	local copy=$work/$name
	cp -r "$pristine" "$copy"
	git -C "$copy" init -q
	local entry
	for entry in "$@"; do
		mkdir -p "$(dirname "$copy/${entry%%|*}")"
		printf '%s\n' "${entry#*|}" >>"$copy/${entry%%|*}"
	done
	local output got
	output=$(bash "$copy/scripts/check-layers.sh" 2>&1)
	got=$?
	if [ "$got" != "$status" ] || ! grep -qE -- "$pattern" <<<"$output"; then
		printf 'FAILED %s: exit %s (expected %s), output:\n%s\n' "$name" "$got" "$status" "$output"
		failures=$((failures + 1))
	else
		printf 'ok %s\n' "$name"
	fi
	rm -rf "$copy"
}

plant the_tree_as_it_is 0 'every include between top-level folders points down'
# a new editor folder whose header names a page, reached from the shell
plant editor_folder_without_rank 1 '^check-layers: editor/dialogs/: a folder with no rank' \
	'editor/dialogs/vfinddialog.h|#include "editor/map/vmapeditorpane.h"' \
	'editor/shell/veditorwnd.cpp|#include "editor/dialogs/vfinddialog.h"'
plant vcore_folder_without_rank 1 '^check-layers: vcore/net/: a folder with no rank' \
	'vcore/net/vsocket.h|#include "vcore/locks/vmutex.h"'
plant engine_folder_without_rank 1 '^check-layers: engine/audio/: a folder with no rank' \
	'engine/audio/vsound.h|#include "engine/base/vmsghandler.h"'
plant compat_folder_without_rank 1 '^check-layers: compat/openal/: a folder with no rank' \
	'compat/openal/include/al.h|// nothing yet'
plant top_level_folder_without_rank 1 '^check-layers: net/: a top-level folder' \
	'net/vsocket.cpp|#include "vcore/locks/vmutex.h"'
plant source_directly_in_engine 1 '^check-layers: engine/vloose.cpp: a source directly in engine/' \
	'engine/vloose.cpp|#include "engine/base/vmsghandler.h"'
# includes up the orders of ranked folders
plant vcore_include_upward 1 'vcore/locks includes vcore/files/vfile.h' \
	'vcore/locks/vmutex.cpp|#include "vcore/files/vfile.h"'
plant engine_include_upward 1 'engine/base includes engine/scene/vworldmap.h' \
	'engine/base/vmsghandler.h|#include "engine/scene/vworldmap.h"'
plant editor_page_includes_page 1 'editor page material includes page editor/map/vmapeditorpane.h' \
	'editor/material/vmaterialeditorpane.h|#include "editor/map/vmapeditorpane.h"'
plant engine_includes_app 1 'engine includes app/velmorcoreapp.h' \
	'engine/world/vworld.cpp|#include "app/velmorcoreapp.h"'
# message boxes and modal windows that bypass the modal seam; a comment that names them is no fault
plant message_box_past_the_seam 1 '^check-layers: editor/map/vmapeditorpane.cpp:[0-9]+: .*wxMessageBox.*outside the modal seam' \
	'editor/map/vmapeditorpane.cpp|void Tell() { wxMessageBox( "Done", "Message", wxOK ); } // not VMessageBox'
plant message_dialog_past_the_seam 1 '^check-layers: app/vconfiguration.cpp:[0-9]+: .*wxGenericMessageDialog.*outside the modal seam' \
	'app/vconfiguration.cpp|static int Ask() { wxGenericMessageDialog box( nullptr, "Sure?" ); return VShowModal( box ); }'
plant show_modal_past_the_seam 1 '^check-layers: editor/shell/veditorwnd.cpp:[0-9]+: .*ShowModal.*outside the modal seam' \
	'editor/shell/veditorwnd.cpp|static int Run( wxDialog *dialog ) { return dialog->ShowModal(); }'
plant seam_named_in_comments 0 'every message box and modal window opens through the modal seam' \
	'editor/shell/veditorwnd.cpp|// not wxMessageBox( text ), nor dialog.ShowModal(): VMessageBox and VShowModal'

# outside a git work tree the files come from the folders themselves
rm -rf "$pristine/.git"
if ! output=$(bash "$pristine/scripts/check-layers.sh" 2>&1); then
	printf 'FAILED the_tree_outside_git:\n%s\n' "$output"
	failures=$((failures + 1))
fi
exit $((failures > 0))
