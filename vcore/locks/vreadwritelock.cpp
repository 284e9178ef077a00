#include "vcore/locks/vreadwritelock.h"

#include "compat/win32/win32_time.h"

namespace VGE {

VReadWriteLock::VReadWriteLock() : writeFlag( 0 ), readers( 0 ) {
}

// The sanitizer knows this lock by the address of the write flag (the inner mutex has the
// object's own). The flag and the count change only between the notes of a hold or a release,
// where the sanitizer does not look, so its notes never race with them. Between the notes the
// inner mutex's own holds give no order either; the notes on this lock give it instead.
bool VReadWriteLock::LockRead() {
	VELMOR_LOCK_TAKING( &writeFlag, VELMOR_LOCK_READ );
	for ( ;; ) {
		lock.Lock();
		const bool taken = writeFlag == 0;
		if ( taken ) {
			++readers;
		}
		lock.Unlock();
		if ( taken ) {
			VELMOR_LOCK_TAKEN( &writeFlag, VELMOR_LOCK_READ );
			return true;
		}
		Sleep( 1 );
	}
}

// The flag stays set between polls, so a steady stream of readers cannot starve the writer.
void VReadWriteLock::LockWrite() {
	VELMOR_LOCK_TAKING( &writeFlag, 0 );
	for ( ;; ) {
		lock.Lock();
		writeFlag = 1;
		if ( readers == 0 ) {
			VELMOR_LOCK_TAKEN( &writeFlag, 0 );
			return;
		}
		lock.Unlock();
		Sleep( 1 );
	}
}

void VReadWriteLock::UnlockRead() {
	VELMOR_LOCK_RELEASING( &writeFlag, VELMOR_LOCK_READ );
	lock.Lock();
	--readers;
	lock.Unlock();
	VELMOR_LOCK_RELEASED( &writeFlag, VELMOR_LOCK_READ );
}

void VReadWriteLock::UnlockWrite() {
	VELMOR_LOCK_RELEASING( &writeFlag, 0 );
	writeFlag = 0;
	lock.Unlock();
	VELMOR_LOCK_RELEASED( &writeFlag, 0 );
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
