// The foundation singleton and the layer's error channel.
#include "PxInternal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace physx {
namespace {

// Keeps references to the caller's two callbacks and copies neither, so both have to outlive the
// object. One created by PxCreateFoundation lives on the heap and ends in release().
class FoundationImpl final : public PxFoundation {
public:
	FoundationImpl( PxAllocatorCallback &allocator, PxErrorCallback &errors ) : mAllocator( allocator ), mErrors( errors ) {}
	void release() override;
	PxErrorCallback &getErrorCallback() override { return mErrors; }
	PxAllocatorCallback &getAllocatorCallback() override { return mAllocator; }
	~FoundationImpl() override {}

private:
	PxAllocatorCallback &mAllocator;
	PxErrorCallback &mErrors;
};

std::mutex gFoundationMutex;
std::atomic<FoundationImpl *> gFoundation{ nullptr };
// Counted up by retainFoundation() and down by releaseFoundation(); release() refuses to delete
// the foundation until this is zero.
std::atomic<int> gDependents{ 0 };

// Stands in when PxGetFoundation is called with no foundation alive, so that a caller's default
// stream still gets a working allocator instead of a dangling reference.
class FallbackAllocator final : public PxAllocatorCallback {
public:
	void *allocate( size_t size, const char *, const char *, int ) override {
		void *p = nullptr;
		// A zero-byte request becomes 16 bytes, so success yields a real block; failure gives
		// null. Memory from posix_memalign may go to std::free, which deallocate() relies on.
		return posix_memalign( &p, 16, size ? size : 16 ) == 0 ? p : nullptr;
	}
	void deallocate( void *ptr ) override { std::free( ptr ); }
};
class SilentErrors final : public PxErrorCallback {
public:
	void reportError( PxErrorCode::Enum, const char *, const char *, int ) override {}
};
FallbackAllocator gFallbackAllocator;
SilentErrors gSilentErrors;
// Must follow the two objects it refers to, since globals in one source file are constructed in
// order of definition.
FoundationImpl gFallbackFoundation( gFallbackAllocator, gSilentErrors );

void FoundationImpl::release() {
	{
		std::lock_guard<std::mutex> lock( gFoundationMutex );
		// The fallback has static storage and must never reach the delete below, so releasing it
		// does nothing.
		if ( this == &gFallbackFoundation )
			return;
		if ( gDependents.load() == 0 ) {
			// The pointer is cleared before the delete, so later lookups get the fallback. The
			// lock outlives this object because the mutex is global.
			gFoundation.store( nullptr );
			delete this;
			return;
		}
	}
	// Reported after the lock's scope has closed, so an error callback that calls back into create
	// or release does not block on the mutex.
	PXL_REPORT( eINVALID_OPERATION, "PxFoundation::release: a physics or cooking object still uses the foundation" );
}

} // namespace

PxFoundation *PxCreateFoundation( PxU32 version, PxAllocatorCallback &allocator, PxErrorCallback &errorCallback ) {
	if ( version != PX_PHYSICS_VERSION ) {
		char message[128];
		std::snprintf( message, sizeof message, "PxCreateFoundation: version mismatch (0x%08x asked, 0x%08x offered)", unsigned( version ),
			unsigned( PX_PHYSICS_VERSION ) );
		// Goes straight to the caller's callback because report() only reaches a foundation that
		// is already alive.
		errorCallback.reportError( PxErrorCode::eINVALID_PARAMETER, message, __FILE_NAME__, __LINE__ );
		return nullptr;
	}
	std::lock_guard<std::mutex> lock( gFoundationMutex );
	if ( gFoundation.load() ) {
		errorCallback.reportError(
			PxErrorCode::eINVALID_OPERATION, "PxCreateFoundation: a foundation already exists", __FILE_NAME__, __LINE__ );
		return nullptr;
	}
	FoundationImpl *f = new FoundationImpl( allocator, errorCallback );
	gFoundation.store( f );
	return f;
}

PxFoundation &PxGetFoundation() {
	FoundationImpl *f = gFoundation.load();
	return f ? *f : gFallbackFoundation;
}

namespace internal {

void report( PxErrorCode::Enum code, const char *file, int line, const char *format, ... ) {
	// Reads the live pointer and not PxGetFoundation(), which would hand back the fallback and
	// never null.
	FoundationImpl *f = gFoundation.load();
	if ( !f )
		return;
	char message[512];
	va_list args;
	va_start( args, format );
	// Text beyond 511 characters is cut off, and the result is still terminated.
	std::vsnprintf( message, sizeof message, format, args );
	va_end( args );
	f->getErrorCallback().reportError( code, message, file, line );
}

bool foundationExists() {
	return gFoundation.load() != nullptr;
}
void retainFoundation() {
	gDependents.fetch_add( 1 );
}
void releaseFoundation() {
	gDependents.fetch_sub( 1 );
}

} // namespace internal
} // namespace physx
