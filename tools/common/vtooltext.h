#pragma once
// Engine text as the tools print it: UTF-8, whole and readable. A name read from a file may hold
// a NUL, which would end the printed text there, or a lone surrogate, which has no UTF-8 form:
// such units are printed escaped (VString::ToDisplayText). Header only: each tool is one program.
#include <string>

#include "vcore/strings/vstring.h"

namespace VGE::Tools {

inline std::string ShownText( const VString &text ) {
	const VSharedArray<char> bytes = text.ToDisplayText().ToUtf8();
	return bytes.Get() != nullptr ? std::string( bytes.Get() ) : std::string();
}

} // namespace VGE::Tools
