#pragma once
// The editor's bitmap table: every icon the editor shows (log levels, tree items, tool-bar
// buttons and their disabled forms), loaded once by the editor frame from the application
// directory's "/bin/UI/Editor/" and looked up by id afterwards. Entry 0 is the fallback.
//
// wxGTK makes a mask only from a 1-bit bitmap, so masks are kept at depth 1: white where the
// picture shows. A missing or unreadable file gives an empty bitmap of the entry's size (and an
// all-showing mask); loading logs nothing. The frame empties the table when it goes, so no
// toolkit object outlives the toolkit.
#include <cstdint>

#include <wx/bitmap.h>

#include "vcore/strings/vstring.h"

namespace VGE {

// clang-format off
struct EditorBitmap {
	int32_t					id;
	int32_t					width;          // used when the file cannot be loaded
	int32_t					height;
	const char *			file;           // "" when the entry has no picture
	wxBitmap				bitmap;
	const char *			maskFile;       // "" when the entry has no mask of its own
	wxBitmap				mask;

	void					Load( const VString &folder );   // never fails as a whole
	void					Clear();                         // both bitmaps empty again
};

inline constexpr int32_t	kEditorBitmapCount = 63;

EditorBitmap &				GetEditorBitmapEntry( int32_t id );  // entry 0 for an id without an entry
const wxBitmap &			GetEditorBitmap( int32_t id );       // the entry's bitmap, else entry 0's
VString						GetEditorBitmapFolder( const VString &appDirectory ); // <app>/bin/UI/Editor/
void						LoadEditorBitmaps( const VString &folder );           // every entry, in id order
void						ClearEditorBitmaps();
// clang-format on

} // namespace VGE
