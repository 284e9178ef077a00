#pragma once
// Engine text to and from the GUI toolkit's strings: the one place where the two meet.
#include <wx/string.h>

#include "vcore/strings/vstring.h"

namespace VGE {

// clang-format off
wxString					ToWxString( const VString &text );
VString						FromWxString( const wxString &text );
// clang-format on

} // namespace VGE
