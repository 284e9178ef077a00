/*
 * Counts nested holds: the outermost Acquire locks a disk file, and the Release that brings the
 * depth back to 0 unlocks every file gathered since. Scope ties one such pair to a block.
 */
#include "vcore/files/vpackwritelock.h"

#include "vcore/files/vffile.h"

namespace VGE {

bool VPackWriteLock::Acquire( const VStrongRef<VFile> &file ) {
	if ( depth > 0 ) {
		++depth;
		return true;
	}
	VFFile *disk = takes ? dynamic_cast<VFFile *>( file.Get() ) : nullptr;
	if ( disk && !disk->LockFile( kWaitMs ) )
		return false;
	// A pack that is not a disk file still raises the depth, so its Release stays balanced.
	if ( disk )
		held.push_back( file );
	depth = 1;
	return true;
}

void VPackWriteLock::SetTaken( bool taken ) {
	takes = taken;
}

void VPackWriteLock::Keep( const VStrongRef<VFile> &file ) {
	if ( depth > 0 && takes && dynamic_cast<VFFile *>( file.Get() ) )
		held.push_back( file );
}

void VPackWriteLock::Release() {
	if ( depth == 0 || --depth > 0 )
		return;
	for ( const VStrongRef<VFile> &file : held )
		static_cast<VFFile *>( file.Get() )->UnlockFile();
	held.clear();
}

VPackWriteLock::Scope::Scope( VPackWriteLock &lock, const VStrongRef<VFile> &file ) : owner( lock ), held( lock.Acquire( file ) ) {
}

VPackWriteLock::Scope::~Scope() {
	if ( held )
		owner.Release();
}

bool VPackWriteLock::Scope::IsHeld() const {
	return held;
}

} // namespace VGE
