#include "app/vprogramicon.h"

#include <wx/icon.h>
#include <wx/log.h>

#include "app/vwxstring.h"
#include "vcore/files/vpath.h"

namespace VGE {

void SetProgramIcon( wxTopLevelWindow &frame, const VString &root ) {
	wxLogNull quiet;
	const VStringBuffer iconPath = JoinPath( VStringBuffer().Append( root ), VStringBuffer().AppendAscii( "/bin/Velmor.ico" ) );
	wxIcon icon;
	if ( icon.LoadFile( ToWxString( VString::FromBuffer( iconPath ) ), wxBITMAP_TYPE_ICO ) && icon.IsOk() ) {
		frame.SetIcon( icon );
	}
}

} // namespace VGE
