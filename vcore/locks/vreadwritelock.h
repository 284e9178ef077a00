#pragma once
// Many readers or one writer, by polling every 1 ms (the core has no condition variables).
// A read hold holds no mutex; a write hold keeps the inner mutex until it is released.
#include <cstdint>

#include "vcore/locks/vlockannotations.h"
#include "vcore/locks/vmutex.h"

namespace VGE {

// clang-format off
class VReadWriteLock {
public:
							VReadWriteLock();
							~VReadWriteLock();

	bool					LockRead();      // waits while a writer holds or waits; keep a VReadLock to release
	void					LockWrite();     // keeps new readers out and waits until none is active; keep a VWriteLock
	void					UnlockRead();
	void					UnlockWrite();

	int64_t					GetReaderCount(); // active read holds
	bool					IsWriterPending(); // a writer holds the lock or waits for it

private:
	VMutex					lock;
	uint8_t					writeFlag;
	int64_t					readers;
};

// Scoped read hold. A thread holding one must not ask for the write side of the same lock.
class VReadLock {
public:
	explicit				VReadLock( VReadWriteLock &lock );
							~VReadLock();
							VReadLock( const VReadLock & ) = delete;
	VReadLock &				operator=( const VReadLock & ) = delete;
	void					Release();       // a second release does nothing

private:
	VReadWriteLock *		lock;
};

// Scoped write hold. Nested write holds on one thread are allowed; a read hold inside one is not.
class VWriteLock {
public:
	explicit				VWriteLock( VReadWriteLock &lock );
							~VWriteLock();
							VWriteLock( const VWriteLock & ) = delete;
	VWriteLock &			operator=( const VWriteLock & ) = delete;
	void					Release();       // a second release does nothing

private:
	VReadWriteLock *		lock;
};
// clang-format on

// Inline: without the sanitizer it is the destructor the compiler would write.
inline VReadWriteLock::~VReadWriteLock() {
	VELMOR_LOCK_DESTROYED( &writeFlag );
}

} // namespace VGE
