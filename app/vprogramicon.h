#pragma once
// The program's icon on its top-level frames.
#include <wx/toplevel.h>

#include "vcore/strings/vstring.h"

namespace VGE {

// Gives the frame "<root>/bin/Velmor.ico". A missing or unreadable icon leaves the toolkit's
// default quietly: it is not worth a line per start, and the staged root always has one.
// clang-format off
void						SetProgramIcon( wxTopLevelWindow &frame, const VString &root );
// clang-format on

} // namespace VGE
