/*
 * Starts the PhysX SDK, hands out scenes and bodies bound to it, and frees it again. The
 * constructor fills a shared VPhysXSdk step by step through a table of calls; scenes and bodies
 * receive that object and work under its lock. The interface is also the foundation's allocator
 * and error callback, so it must outlive the foundation. Teardown therefore releases scenes and
 * bodies first, then the SDK's parts, and the foundation last. The mesh reader at the end copies a
 * geometry object's mesh for cooking.
 */
#include "physics/vphysxinterface.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "engine/geometry/vgeometryobj.h"
#include "engine/scene/vtransformobj.h"
#include "physics/vphysxlog.h"
#include "physics/vphysxobj.h"
#include "physics/vphysxscene.h"
#include "vcore/locks/vmutexlock.h"

namespace VPhysX {

using namespace physx;

namespace {

const char *const PhysxInterfaceSource = "physics_interface";

// clang-format off
struct ErrorKind {
	PxErrorCode::Enum		code;
	const char16_t *		text;
	// Passed on to LogWrite as the log level; a code without an entry is logged at 3.
	uint8_t					level;
};
// clang-format on

const ErrorKind ErrorKinds[] = {
	{ PxErrorCode::eDEBUG_INFO, u"Info", 1 },
	{ PxErrorCode::eDEBUG_WARNING, u"Warning", 2 },
	{ PxErrorCode::eINVALID_PARAMETER, u"Invalid parameter", 3 },
	{ PxErrorCode::eINVALID_OPERATION, u"Invalid operation", 3 },
	{ PxErrorCode::eOUT_OF_MEMORY, u"Out of memory", 3 },
};

} // namespace

VPhysXSdkCalls VPhysXSdkCalls::Layer() {
	VPhysXSdkCalls calls;
	calls.createFoundation = &PxCreateFoundation;
	calls.createCpuDispatcher = &PxDefaultCpuDispatcherCreate;
	calls.createCudaContextManager = &PxCreateCudaContextManager;
	calls.createBasePhysics = &PxCreateBasePhysics;
	calls.initExtensions = &PxInitExtensions;
	calls.createCooking = &PxCreateCooking;
	return calls;
}

// Without a foundation or a physics object the back end makes nothing; the other parts are
// optional and their absence only logged.
VPhysXInterface::VPhysXInterface( const VPhysXSdkCalls &calls ) {
	// If this allocation fails the interface still exists, but MakeImpl refuses every scene and
	// body.
	sdk.Reset( new ( std::nothrow ) VPhysXSdk() );
	if ( !sdk.IsValid() ) {
		return;
	}
	VGE::VMutexLock hold( sdk->lock );
	// Set before the first step that can fail, so the reader is installed even when the SDK does
	// not start.
	sdk->meshReader = &ReadGeometryMesh;
	// The foundation keeps both callbacks and may allocate during this call; that works because
	// the body of this class's own constructor already dispatches to its overrides.
	sdk->foundation = calls.createFoundation( PX_PHYSICS_VERSION, *this, *this );
	if ( sdk->foundation == nullptr ) {
		VPHYSX_LOG( 3, PhysxInterfaceSource, "Failed to create PhysX Foundation!" );
		return;
	}
	// Two worker threads, with no affinity masks to pin them to cores.
	sdk->cpuDispatcher = calls.createCpuDispatcher( 2, nullptr );
	if ( sdk->cpuDispatcher == nullptr ) {
		VPHYSX_LOG( 3, PhysxInterfaceSource, "PxDefaultCpuDispatcherCreate failed!" );
	}
	const PxCudaContextManagerDesc cudaDesc;
	sdk->cudaContextManager = calls.createCudaContextManager( *sdk->foundation, cudaDesc, sdk->profileZoneManager );
	if ( sdk->cudaContextManager == nullptr ) {
		VPHYSX_LOG( 3, PhysxInterfaceSource, "createCudaContextManager failed!" );
	}
	sdk->physics = calls.createBasePhysics( PX_PHYSICS_VERSION, *sdk->foundation, PxTolerancesScale(), false, sdk->profileZoneManager );
	// The parts made so far stay in the SDK object; FreeSdk releases them when the interface is
	// destroyed.
	if ( sdk->physics == nullptr ) {
		VPHYSX_LOG( 3, PhysxInterfaceSource, "Failed to initialize PhysX SDK!" );
		return;
	}
	// The base physics comes without these optional features, so they are registered here, before
	// any scene can be made.
	PxRegisterArticulations( *sdk->physics );
	PxRegisterHeightFields( *sdk->physics );
	if ( !calls.initExtensions( *sdk->physics ) ) {
		VPHYSX_LOG( 3, PhysxInterfaceSource, "PxInitExtensions failed!" );
	}
	sdk->cooking = calls.createCooking( PX_PHYSICS_VERSION, *sdk->foundation, PxCookingParams() );
	if ( sdk->cooking == nullptr ) {
		VPHYSX_LOG( 3, PhysxInterfaceSource, "PxCreateCooking failed!" );
	}
	VPHYSX_LOG( 0, PhysxInterfaceSource, "PhysX SDK version %d.%d.%d created!", 3, 2, 1 );
}

// The base's later ReleaseAll finds empty lists.
VPhysXInterface::~VPhysXInterface() {
	// Must come before FreeSdk: a body releases its actor and material through the SDK, which has
	// to be still running.
	ReleaseAll();
	if ( sdk.IsValid() ) {
		FreeSdk();
	}
	// Drops only this interface's reference; another holder keeps the object, but finds its parts
	// null.
	sdk.Release();
}

void VPhysXInterface::FreeSdk() {
	VGE::VMutexLock hold( sdk->lock );
	if ( sdk->foundation == nullptr ) {
		return;
	}
	// Extensions and cooking are set up only once physics exists, so they are undone only in this
	// branch, ahead of the physics object.
	if ( sdk->physics != nullptr ) {
		PxCloseExtensions();
		if ( sdk->cooking != nullptr ) {
			sdk->cooking->release();
			sdk->cooking = nullptr;
		}
		sdk->physics->release();
		sdk->physics = nullptr;
	}
	if ( sdk->cudaContextManager != nullptr ) {
		sdk->cudaContextManager->release();
		sdk->cudaContextManager = nullptr;
	}
	if ( sdk->cpuDispatcher != nullptr ) {
		sdk->cpuDispatcher->release();
		sdk->cpuDispatcher = nullptr;
	}
	if ( sdk->profileZoneManager != nullptr ) {
		sdk->profileZoneManager->release();
		sdk->profileZoneManager = nullptr;
	}
	// Last, because the foundation carries the allocator and error callbacks that the other parts
	// work with.
	sdk->foundation->release();
	sdk->foundation = nullptr;
}

// A scene or body for the running SDK, made under the SDK lock; empty without a physics
// object. Its building comes after the hold: a body reads its object and data first.
template <typename Impl, typename Base>
bool VPhysXInterface::MakeImpl( VGE::VStrongRef<Base> &out ) {
	// Emptied first, so every failure below leaves the caller with an empty reference.
	out.Release();
	if ( !sdk.IsValid() ) {
		return false;
	}
	VGE::VMutexLock hold( sdk->lock );
	// Tested under the lock, because FreeSdk clears the pointer under the same lock.
	if ( sdk->physics == nullptr ) {
		return false;
	}
	out.Reset( new ( std::nothrow ) Impl( sdk ) );
	return out.IsValid();
}

VGE::VStrongRef<VGE::VIPhysicsScene> &VPhysXInterface::CreateScene( VGE::VStrongRef<VGE::VIPhysicsScene> &out, VGE::VPhysicsScene *scene ) {
	// A null scene still yields a usable implementation, only without its gravity set.
	if ( MakeImpl<VPhysXScene>( out ) && scene != nullptr ) {
		out->UpdateGravity( scene );
	}
	return out;
}

VGE::VStrongRef<VGE::VIPhysicsObj> &VPhysXInterface::CreatePhysicsObj(
	VGE::VStrongRef<VGE::VIPhysicsObj> &out, VGE::VPhysicsObj *physics ) {
	if ( MakeImpl<VPhysXObj>( out ) && physics != nullptr ) {
		// A cross-cast from the physics data to the transform object it belongs to; the result is
		// null when there is none, which Create accepts.
		out->Create( dynamic_cast<VGE::VTransformObj *>( physics ), physics );
	}
	return out;
}

void *VPhysXInterface::allocate( size_t size, const char *, const char *, int ) {
	void *block = nullptr;
	// Size 0 becomes 16 so that success does not depend on how the platform treats an empty
	// request. On failure the block's value is not relied on and null is returned.
	return posix_memalign( &block, 16, size != 0 ? size : 16 ) == 0 ? block : nullptr;
}

void VPhysXInterface::deallocate( void *block ) {
	// Matches posix_memalign, whose blocks are released with free.
	free( block );
}

// The SDK's texts are 8-bit; they carry file paths, so they are read as UTF-8.
void VPhysXInterface::reportError( PxErrorCode::Enum code, const char *message, const char *file, int line ) {
	const VGE::VString fileText = VGE::VString::FromUtf8( file != nullptr ? file : "" );
	const VGE::VString messageText = VGE::VString::FromUtf8( message != nullptr ? message : "" );
	VGE::VString text;
	for ( const ErrorKind &kind : ErrorKinds ) {
		if ( kind.code == code ) {
			text.FormatWide( u"PhysX: %s(%d) : %s : %s", fileText.GetData(), line, kind.text, messageText.GetData() );
			VGE::LogWrite( kind.level, text );
			return;
		}
	}
	// No entry matched, so the numeric code goes into the line to keep the error identifiable.
	text.FormatWide(
		u"PhysX: %s(%d) : %s - %d : %s", fileText.GetData(), line, u"Unknown Error", static_cast<int>( code ), messageText.GetData() );
	VGE::LogWrite( 3, text );
}

// The counts and the arrays belong together, so all are taken under the mesh's lock; the arrays
// are never resized in place, and only their first count elements are read.
bool ReadGeometryMesh( const VGE::VStrongRef<VGE::VBasicObj> &object, std::vector<float> &positions, std::vector<uint32_t> &triangles ) {
	// Both outputs are cleared up front, so a false result leaves them empty.
	positions.clear();
	triangles.clear();
	const VGE::VStrongRef<VGE::VGeometryObj> geometry( object );
	if ( !geometry.IsValid() ) {
		return false;
	}
	VGE::VMutexLock hold( geometry->GetMeshLock() );
	const uint64_t vertices = geometry->GetVertexCount();
	const VGE::VMeshObj::FloatArray points = geometry->GetPositions();
	const VGE::VMeshObj::IndexArray indices = geometry->GetTriangles();
	const bool indexed = indices.IsValid() && geometry->GetTriangleCount() != 0;
	// Without indices every three vertices make a triangle: 7 vertices give 2, and the seventh is
	// copied but unused.
	const uint64_t count = indexed ? geometry->GetTriangleCount() : vertices / 3;
	// Indices and counts are 32-bit further on. Dividing the limit by 3 keeps count * 3 in range:
	// 1431655765 triangles give 4294967295 indices, the largest that fits.
	if ( !points.IsValid() || vertices == 0 || count == 0 || vertices > std::numeric_limits<uint32_t>::max() ||
		 count > std::numeric_limits<uint32_t>::max() / 3 ) {
		return false;
	}
	positions.assign( points.Get(), points.Get() + vertices * 3 );
	if ( !indexed ) {
		// vertices 3t, 3t+1 and 3t+2 form triangle t
		triangles.resize( count * 3 );
		for ( uint32_t i = 0; i < triangles.size(); ++i ) {
			triangles[i] = i;
		}
		return true;
	}
	triangles.assign( indices.Get(), indices.Get() + count * 3 );
	// The cooking looks up positions by these indices, so one bad index rejects the whole mesh.
	// With 4 vertices, 3 is the last valid index and 4 already lies past the end.
	for ( const uint32_t index : triangles ) {
		if ( index >= vertices ) {
			positions.clear();
			triangles.clear();
			return false;
		}
	}
	return true;
}

} // namespace VPhysX
