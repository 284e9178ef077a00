#pragma once
// The editor's only way to ask the user for a file: the system file dialog opens in a folder
// below the installation root, and the answer is the chosen file's path relative to the root
// ("/data/Maps/Default.vmap"), because every asset path the engine stores is joined to the root
// when used. A file outside the start folder is refused with the empty string; a cancelled
// dialog gives the cancel marker "$$".
//
// Callers react with CheckPickedFile: false for the marker ("User canceled." at level 0) and
// for a refused file ("Bad file picked." at level 3 and a box that names the data folder).
#include <wx/string.h>
#include <wx/window.h>

#include "vcore/vlog.h"
#include "vcore/vstring.h"

namespace VGE {

const VString &				GetPickCancelMarker();          // "$$", made once for the whole run

// The decision behind the dialog: the root-relative path with exactly one leading '/', or the
// empty string when the chosen path is not below root joined with folder.
VString						DecidePickedFile( const VString &chosen, const VString &root, const VString &folder );

VString						PickDataFile( wxWindow *parent, const VString &root, const VString &folder, const wxString &defaultName,
										  const wxString &message, const wxString &wildcard, bool save );

// The callers' common reaction; true when picked holds a usable path. The records carry the
// caller's place.
bool						CheckPickedFile( const VString &picked, const char *file, uint32_t line, const char *function );

} // namespace VGE

#define VEDITOR_CHECK_PICKED( picked ) \
	::VGE::CheckPickedFile( ( picked ), ::VGE::LogSourceName( __FILE__ ), __LINE__, ::VGE::LogFunctionName( __PRETTY_FUNCTION__ ).text )
