/*
 * Writes and reads the progress text under textLock, so a reader copies a whole string.
 */
#include "engine/geometry/vpathfindingprogress.h"

#include "vcore/vmutexlock.h"

namespace VGE {

void VPathfindingProgress::SetText( const VString &value ) {
	VMutexLock hold( textLock );
	text = value;
}

VString VPathfindingProgress::GetText() {
	VMutexLock hold( textLock );
	return text;
}

} // namespace VGE
