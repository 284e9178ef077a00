#include "app/vwxstring.h"

namespace VGE {

wxString ToWxString( const VString &text ) {
	const VSharedArray<char> utf8 = text.ToUtf8();
	if ( utf8.Get() == nullptr ) {
		return wxString();
	}
	return wxString::FromUTF8( utf8.Get() );
}

VString FromWxString( const wxString &text ) {
	return VString::FromUtf8( text.utf8_str() );
}

} // namespace VGE
