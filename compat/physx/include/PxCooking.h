// Mesh descriptors, byte streams and cooking. The cooked format is the layer's own: it only has
// to travel from cook*Mesh through a stream to PxPhysics::create*Mesh.
#pragma once

#include "PxGeometry.h"

namespace physx {

// clang-format off
class PxOutputStream {
public:
	virtual ~PxOutputStream() {}
	virtual PxU32 write(const void* src, PxU32 count) = 0;     // bytes written
};

class PxInputStream {
public:
	virtual ~PxInputStream() {}
	virtual PxU32 read(void* dest, PxU32 count) = 0;           // bytes read; fewer at the end
};
// clang-format on

class PxInputData : public PxInputStream {
public:
	virtual PxU32 getLength() const = 0;
	virtual void seek( PxU32 offset ) = 0;
	virtual PxU32 tell() const = 0;
};

// Growing memory buffer; its blocks come from the given allocator.
class PxDefaultMemoryOutputStream : public PxOutputStream {
public:
	PxDefaultMemoryOutputStream( PxAllocatorCallback &allocator = PxGetFoundation().getAllocatorCallback() );
	~PxDefaultMemoryOutputStream() override;
	PxDefaultMemoryOutputStream( const PxDefaultMemoryOutputStream & ) = delete;
	PxDefaultMemoryOutputStream &operator=( const PxDefaultMemoryOutputStream & ) = delete;

	PxU32 write( const void *src, PxU32 count ) override; // 0 when the buffer cannot grow
	PxU32 getSize() const { return mSize; }
	PxU8 *getData() const { return mData; }

	// clang-format off
private:
	PxAllocatorCallback& mAllocator;
	PxU8*                mData;
	PxU32                mSize;
	PxU32                mCapacity;
};
// clang-format on

// Reads a caller-owned block; does not copy it.
class PxDefaultMemoryInputData : public PxInputData {
public:
	PxDefaultMemoryInputData( PxU8 *data, PxU32 length );

	PxU32 read( void *dest, PxU32 count ) override;
	PxU32 getLength() const override { return mSize; }
	void seek( PxU32 offset ) override; // clamped to the length
	PxU32 tell() const override { return mPos; }

	// clang-format off
private:
	const PxU8* mData;
	PxU32       mSize;
	PxU32       mPos;
};
// clang-format on

// ---------------------------------------------------------------------------------------------
struct PxBoundedData {
	PxU32 count;
	PxU32 stride;
	const void *data;

	PxBoundedData() : count( 0 ), stride( 0 ), data( nullptr ) {}
};

struct PxConvexFlag {
	enum Enum {
		e16_BIT_INDICES = ( 1 << 0 ),
		eCOMPUTE_CONVEX = ( 1 << 1 ),
		eINFLATE_CONVEX = ( 1 << 2 ),
	};
};
typedef PxFlags<PxConvexFlag::Enum, PxU16> PxConvexFlags;

// The hull is always computed from the points; triangles and polygons, when given, are checked
// for valid indices and otherwise ignored.
class PxConvexMeshDesc {
public:
	PxBoundedData points;
	PxBoundedData triangles;
	PxBoundedData polygons;
	PxConvexFlags flags;

	PxConvexMeshDesc() {}
	bool isValid() const;
};

struct PxMeshFlag {
	enum Enum {
		eFLIPNORMALS = ( 1 << 0 ),
		e16_BIT_INDICES = ( 1 << 1 ),
	};
};
typedef PxFlags<PxMeshFlag::Enum, PxU16> PxMeshFlags;

typedef PxU16 PxMaterialTableIndex;

class PxTriangleMeshDesc {
public:
	PxBoundedData points;
	PxBoundedData triangles;
	PxMeshFlags flags;
	PxBoundedData materialIndices;
	PxReal convexEdgeThreshold;

	PxTriangleMeshDesc() : convexEdgeThreshold( 0.001f ) {}
	bool isValid() const;
};

struct PxPlatform {
	enum Enum {
		ePC = 0,
		eXENON = 1,
		ePLAYSTATION3 = 2,
		eARM = 3
	};
};

struct PxCookingParams {
	PxPlatform::Enum targetPlatform;
	PxReal skinWidth;
	bool suppressTriangleMeshRemapTable;
	bool buildTriangleAdjacencies;

	PxCookingParams()
		: targetPlatform( PxPlatform::ePC ), skinWidth( 0.025f ), suppressTriangleMeshRemapTable( false ),
		  buildTriangleAdjacencies( false ) {}
};

class PxCooking {
public:
	virtual void release() = 0;
	virtual void setParams( const PxCookingParams &params ) = 0;
	virtual const PxCookingParams &getParams() = 0;
	// Both return false (after an eINVALID_PARAMETER report) for input that makes no mesh.
	virtual bool cookConvexMesh( const PxConvexMeshDesc &desc, PxOutputStream &stream ) = 0;
	virtual bool cookTriangleMesh( const PxTriangleMeshDesc &desc, PxOutputStream &stream ) = 0;

protected:
	virtual ~PxCooking() {}
};

PxCooking *PxCreateCooking( PxU32 version, PxFoundation &foundation, const PxCookingParams &params );

} // namespace physx
