#include "editor/shell/vpickdatafile.h"

#include <wx/filedlg.h>

#include "app/vmodalseam.h"
#include "app/vwxstring.h"
#include "vcore/files/vpath.h"
#include "vcore/logs/vlog.h"

namespace VGE {

const VString &GetPickCancelMarker() {
	static const VString marker( "$$" );
	return marker;
}

const VString &GetPickRefusedMarker() {
	static const VString marker( "$\\" );
	return marker;
}

bool HoldsBackslash( const VString &path ) {
	return path.FindLast( u'\\' ) >= 0;
}

VString PickFolderOnDisk( const VString &root, const VString &folder ) {
	const VStringBuffer joined = JoinPath( VStringBuffer().Append( root ), VStringBuffer().Append( folder ) );
	return NormalizePath( VString::FromBuffer( joined ), true );
}

// The start folder ends with '/', so "/r/data2/x" is not below "/r/data/"; ".." parts are
// resolved before the comparison, so "/r/data/../other/x" is not either.
//
// A '\' is a folder separator to every path the engine stores or reads: a file whose name holds
// one would be saved or read as another file, so it is refused by name.
VString DecidePickedFile( const VString &chosen, const VString &root, const VString &folder ) {
	if ( HoldsBackslash( chosen ) ) {
		return GetPickRefusedMarker();
	}
	const VString start = PickFolderOnDisk( root, folder );
	const VString path = NormalizePath( chosen, false );
	if ( !start.IsEmpty() &&
		 ( path.GetLength() < start.GetLength() || path.Mid( 0, static_cast<int32_t>( start.GetLength() ) ) != start ) ) {
		return VString();
	}
	VString relative = MakeRelativePath( NormalizePath( root, false ), path );
	uint32_t skip = 0;
	while ( skip < relative.GetLength() && relative[skip] == u'/' ) {
		++skip;
	}
	return VString( "/" ).Append( relative.Mid( skip ) );
}

// Save mode asks before an existing file is chosen: Save As would overwrite it unasked, and a
// new empty map would replace it at the next Save.
VString PickDataFile( wxWindow *parent, const VString &root, const VString &folder, const wxString &defaultName, const wxString &message,
	const wxString &wildcard, bool save ) {
	const VString start = PickFolderOnDisk( root, folder );
	const long style = save ? ( wxFD_SAVE | wxFD_OVERWRITE_PROMPT ) : ( wxFD_OPEN | wxFD_FILE_MUST_EXIST );
	wxFileDialog dialog( parent, message, ToWxString( start ), defaultName, wildcard + "|All files (*.*)|*.*", style, wxDefaultPosition,
		wxDefaultSize, "filedlg" );
	wxString chosen;
	if ( VShowFileDialog( dialog, chosen ) != wxID_OK ) {
		return GetPickCancelMarker();
	}
	const VString decided = DecidePickedFile( FromWxString( chosen ), root, folder );
	if ( decided == GetPickRefusedMarker() ) {
		VLOG( 3, "Refused file %s: its name holds a '\\', which the engine reads as a folder separator.", FromWxString( chosen ) );
		VMessageBox( "The file " + chosen +
						 " cannot be used: the engine reads a '\\' in a path as a folder separator and would use another file. "
						 "Choose a name without '\\'!",
			"Message", wxOK | wxCENTRE, nullptr );
	}
	return decided;
}

// The folder is named as it is on disk: a program started from another folder has its data
// folder somewhere the user did not expect.
bool CheckPickedFile( const VString &picked, const VString &folderOnDisk, const char *file, uint32_t line, const char *function ) {
	if ( picked == GetPickCancelMarker() ) {
		LogWrite( 0, FormatLogLine( u"%s:%d %s User canceled.", file, line, function ) );
		return false;
	}
	if ( picked == GetPickRefusedMarker() ) {
		return false; // the pick said why
	}
	if ( picked.IsEmpty() ) {
		LogWrite( 3, FormatLogLine( u"%s:%d %s Bad file picked.", file, line, function ) );
		VMessageBox(
			"File is required to be in the DATA directory (" + ToWxString( folderOnDisk ) + ")!", "Message", kFailureBoxStyle, nullptr );
		return false;
	}
	return true;
}

} // namespace VGE
