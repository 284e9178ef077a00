#pragma once
// The editor's only way to ask the user for a file: the system file dialog opens in a folder
// below the installation root, and the answer is the chosen file's path relative to the root
// ("/data/Maps/Default.vmap"), because every asset path the engine stores is joined to the root
// when used. A file outside the start folder is refused with the empty string; a cancelled
// dialog gives the cancel marker "$$". A file whose path holds a '\' is refused with a box that
// names it and the refusal marker: the engine reads '\' as a folder separator, and would use
// another file.
//
// Callers react with CheckPickedFile: false for the marker ("User canceled." at level 0) and
// for a refused file ("Bad file picked." at level 3 and a box that names the data folder on disk).
#include <wx/string.h>
#include <wx/window.h>

#include "app/vmodalseam.h"
#include "app/vwxstring.h"
#include "editor/shell/vsavefailure.h"
#include "engine/world/vworld.h"
#include "vcore/logs/vlog.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// clang-format off
const VString &				GetPickCancelMarker();          // "$$", made once for the whole run
const VString &				GetPickRefusedMarker();         // "$\" (a dollar and a backslash), for a chosen path the engine would read as another file
bool						HoldsBackslash( const VString &path );        // the engine would cut such a path at the backslash

// The decision behind the dialog: the root-relative path with exactly one leading '/', the
// empty string when the chosen path is not below root joined with folder, or the refusal marker
// when it holds a '\'.
VString						DecidePickedFile( const VString &chosen, const VString &root, const VString &folder );

VString						PickDataFile( wxWindow *parent, const VString &root, const VString &folder, const wxString &defaultName,
										  const wxString &message, const wxString &wildcard, bool save );

// The folder on disk a picked file must lie below: root joined with folder, ending in '/'.
VString						PickFolderOnDisk( const VString &root, const VString &folder );

// The callers' common reaction; true when picked holds a usable path. The records carry the
// caller's place; the refusal names the folder on disk (PickFolderOnDisk of the pick's root and folder).
// The refusal marker ends the command without more: the pick told the user.
bool						CheckPickedFile( const VString &picked, const VString &folderOnDisk, const char *file, uint32_t line, const char *function );

// A handler's place for the records written on its behalf.
struct VHandlerPlace {
	const char *			file;
	uint32_t				line;
	VLogFunctionName		function;
};

// The texts of a "New ... Package" command's save dialog and of its failure.
struct VNewPackTexts {
	const char *			defaultName;   // "Default.mtp"
	const char *			title;
	const char *			wildcard;
	const char *			failure;       // the record's and the box's text, without the system's reason and the closing mark
};

// A pack tree's "New ... Package": the file picked in a save dialog that starts in the tree's
// selected folder below "/data/" becomes a new pack, listed in the tree at once (its item keeps
// the pack loaded until the world's add event finds the item). A pack the world has open is
// never created again over itself: that, like a creation that fails, writes the failure text at
// level 3 under the handler's place and shows it in a box.
template <typename Pack, typename Tree>
void						CreatePickedPack( wxWindow &pane, const VStrongRef<VWorld> &world, Tree *tree, const VNewPackTexts &texts,
											  VStrongRef<Pack> ( VWorld::*create )( const VString &, uint32_t, typename VWorld_Object<Pack>::Completion ),
											  const VHandlerPlace &place );
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename Pack, typename Tree>
void CreatePickedPack( wxWindow &pane, const VStrongRef<VWorld> &world, Tree *tree, const VNewPackTexts &texts,
	VStrongRef<Pack> ( VWorld::*create )( const VString &, uint32_t, typename VWorld_Object<Pack>::Completion ),
	const VHandlerPlace &place ) {
	const wxString folder = tree != nullptr ? tree->GetSelectedFolderPath() : wxString();
	const VString path = PickDataFile(
		&pane, world->GetRootDirectory(), FromWxString( "/data/" + folder ), texts.defaultName, texts.title, texts.wildcard, true );
	if ( !CheckPickedFile( path, PickFolderOnDisk( world->GetRootDirectory(), FromWxString( "/data/" + folder ) ), place.file, place.line,
			 place.function.text ) ) {
		return;
	}
	VStrongRef<Pack> pack;
	if ( !world->template GetRegistry<Pack>().FindLoaded( path ).IsValid() ) {
		pack = ( ( *world ).*create )( path, 0, typename VWorld_Object<Pack>::Completion() );
	}
	if ( !pack.IsValid() ) {
		const VString reason = SaveFailureReason( world->GetRootDirectory(), path );
		LogWrite( 3, FormatLogLine( u"%s:%d %s %S%s.", place.file, place.line, place.function.text, texts.failure, reason ) );
		VMessageBox( texts.failure + ToWxString( reason ) + ".", "Message", kFailureBoxStyle, nullptr );
		return;
	}
	if ( tree != nullptr ) {
		tree->AddPackItem( path, pack );
	}
}

} // namespace VGE

#define VEDITOR_CHECK_PICKED( picked, folderOnDisk ) \
	::VGE::CheckPickedFile( \
		( picked ), ( folderOnDisk ), ::VGE::LogSourceName( __FILE__ ), __LINE__, ::VGE::LogFunctionName( __PRETTY_FUNCTION__ ).text )
#define VEDITOR_HANDLER_PLACE() \
	::VGE::VHandlerPlace { \
		::VGE::LogSourceName( __FILE__ ), __LINE__, ::VGE::LogFunctionName( __PRETTY_FUNCTION__ ) \
	}
