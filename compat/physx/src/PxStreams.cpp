// Memory streams.
#include "PxInternal.h"

#include <cstring>

namespace physx {

PxDefaultMemoryOutputStream::PxDefaultMemoryOutputStream( PxAllocatorCallback &allocator )
	: mAllocator( allocator ), mData( nullptr ), mSize( 0 ), mCapacity( 0 ) {
}

PxDefaultMemoryOutputStream::~PxDefaultMemoryOutputStream() {
	if ( mData )
		mAllocator.deallocate( mData );
}

PxU32 PxDefaultMemoryOutputStream::write( const void *src, PxU32 count ) {
	if ( count == 0 )
		return 0;
	// Keeps the 32-bit size from wrapping: with 0xFFFFFFF0 bytes stored, 15 more fit and 16 are
	// refused.
	if ( !src || count > 0xFFFFFFFFu - mSize )
		return 0;
	const PxU32 needed = mSize + count;
	if ( needed > mCapacity ) {
		PxU32 capacity = mCapacity ? mCapacity : 4096;
		// Doubles from 4096, so 5000 bytes into an empty stream allocate 8192. Past 0x7FFFFFFF
		// doubling would wrap, so the capacity jumps to the maximum and the loop still ends.
		while ( capacity < needed )
			capacity = capacity > 0x7FFFFFFFu ? 0xFFFFFFFFu : capacity * 2;
		PxU8 *grown = static_cast<PxU8 *>( mAllocator.allocate( capacity, "PxDefaultMemoryOutputStream", __FILE_NAME__, __LINE__ ) );
		if ( !grown ) {
			internal::report( PxErrorCode::eOUT_OF_MEMORY, __FILE_NAME__, __LINE__,
				"PxDefaultMemoryOutputStream::write: cannot grow the buffer to %u bytes", unsigned( capacity ) );
			// Buffer and size are untouched, so earlier data survives.
			return 0;
		}
		if ( mData ) {
			std::memcpy( grown, mData, mSize );
			mAllocator.deallocate( mData );
		}
		mData = grown;
		mCapacity = capacity;
	}
	std::memcpy( mData + mSize, src, count );
	mSize = needed;
	return count;
}

PxDefaultMemoryInputData::PxDefaultMemoryInputData( PxU8 *data, PxU32 length ) : mData( data ), mSize( data ? length : 0 ), mPos( 0 ) {
}

PxU32 PxDefaultMemoryInputData::read( void *dest, PxU32 count ) {
	// mPos never passes mSize, so the subtraction cannot wrap. With 10 bytes and mPos at 7, asking
	// for 5 gives 3.
	const PxU32 n = count < mSize - mPos ? count : mSize - mPos;
	if ( n && dest )
		std::memcpy( dest, mData + mPos, n );
	else if ( !dest )
		return 0;
	mPos += n;
	return n;
}

void PxDefaultMemoryInputData::seek( PxU32 offset ) {
	// An offset past the end lands on the end, where read returns 0.
	mPos = offset < mSize ? offset : mSize;
}

} // namespace physx
