#pragma once
// Names made unique against a caller's taken-test: scene-object names among siblings and
// pack-entry names among the entries of one folder.
#include "vcore/delegates/vdelegate.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// The name itself when the test answers false for it; otherwise the name followed by "(n)",
// with n from one process-wide counter that every try advances, until the test answers false.
// The counter is atomic, so callers on several threads never draw the same number.
VString MakeUniqueName( const VString &name, VDelegate<bool( VString )> isTaken );

} // namespace VGE
