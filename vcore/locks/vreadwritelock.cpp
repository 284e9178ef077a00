#include "vcore/locks/vreadwritelock.h"

#include "compat/win32/win32_time.h"

namespace VGE {

VReadWriteLock::VReadWriteLock() : writeFlag( 0 ), readers( 0 ) {
}

bool VReadWriteLock::LockRead() {
	for ( ;; ) {
		lock.Lock();
		const bool taken = writeFlag == 0;
		if ( taken ) {
			++readers;
		}
		lock.Unlock();
		if ( taken ) {
			return true;
		}
		Sleep( 1 );
	}
}

// The flag stays set between polls, so a steady stream of readers cannot starve the writer.
void VReadWriteLock::LockWrite() {
	for ( ;; ) {
		lock.Lock();
		writeFlag = 1;
		if ( readers == 0 ) {
			return;
		}
		lock.Unlock();
		Sleep( 1 );
	}
}

void VReadWriteLock::UnlockRead() {
	lock.Lock();
	--readers;
	lock.Unlock();
}

void VReadWriteLock::UnlockWrite() {
	writeFlag = 0;
	lock.Unlock();
}

int64_t VReadWriteLock::GetReaderCount() {
	lock.Lock();
	const int64_t count = readers;
	lock.Unlock();
	return count;
}

bool VReadWriteLock::IsWriterPending() {
	lock.Lock();
	const bool pending = writeFlag != 0;
	lock.Unlock();
	return pending;
}

VReadLock::VReadLock( VReadWriteLock &lock ) : lock( &lock ) {
	lock.LockRead();
}

VReadLock::~VReadLock() {
	Release();
}

void VReadLock::Release() {
	if ( lock != nullptr ) {
		lock->UnlockRead();
		lock = nullptr;
	}
}

VWriteLock::VWriteLock( VReadWriteLock &lock ) : lock( &lock ) {
	lock.LockWrite();
}

VWriteLock::~VWriteLock() {
	Release();
}

void VWriteLock::Release() {
	if ( lock != nullptr ) {
		lock->UnlockWrite();
		lock = nullptr;
	}
}

} // namespace VGE
