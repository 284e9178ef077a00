// Collision geometries and the cooked meshes they refer to.
#pragma once

#include "PxFoundation.h"

namespace physx {

// Describes collision shapes as small value objects carrying a type tag, and declares the
// interfaces of the meshes some of them point to. Each concrete geometry sets its tag in its
// constructor, so code holding a PxGeometry can read getType() and cast to the matching class.
// Constructors accept any values; isValid() is the separate check to make before use. PxMeshScale
// belongs to the geometry, not the mesh, so one mesh can serve at several sizes.
struct PxGeometryType {
	enum Enum {
		eSPHERE,
		ePLANE,
		eCAPSULE,
		eBOX,
		eCONVEXMESH,
		eTRIANGLEMESH,
		eHEIGHTFIELD,
		// Equals the number of real types, 7, because they count up from 0; a new type has to go
		// before it.
		eGEOMETRY_COUNT,
		eINVALID = -1
	};
};

class PxGeometry {
public:
	PxGeometryType::Enum getType() const { return mType; }

protected:
	explicit PxGeometry( PxGeometryType::Enum type ) : mType( type ) {}
	// Copying a derived geometry into a plain PxGeometry keeps this tag but loses the dimensions,
	// so pass geometries by reference or pointer.
	PxGeometryType::Enum mType;
};

class PxSphereGeometry : public PxGeometry {
public:
	PxReal radius;

	PxSphereGeometry() : PxGeometry( PxGeometryType::eSPHERE ), radius( 0 ) {}
	explicit PxSphereGeometry( PxReal r ) : PxGeometry( PxGeometryType::eSPHERE ), radius( r ) {}
	// The tag test catches an object cast to the wrong class. The finite test is needed because
	// infinity would pass radius > 0.
	bool isValid() const { return mType == PxGeometryType::eSPHERE && std::isfinite( radius ) && radius > 0; }
};

class PxBoxGeometry : public PxGeometry {
public:
	PxVec3 halfExtents;

	// The extents start at zero, so the box is not valid until they are set.
	PxBoxGeometry() : PxGeometry( PxGeometryType::eBOX ) {}
	PxBoxGeometry( PxReal hx, PxReal hy, PxReal hz ) : PxGeometry( PxGeometryType::eBOX ), halfExtents( hx, hy, hz ) {}
	explicit PxBoxGeometry( const PxVec3 &h ) : PxGeometry( PxGeometryType::eBOX ), halfExtents( h ) {}
	bool isValid() const {
		return mType == PxGeometryType::eBOX && halfExtents.isFinite() && halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0;
	}
};

// A capsule along the shape's X axis: a segment of 2 x halfHeight swept by a sphere of radius.
class PxCapsuleGeometry : public PxGeometry {
public:
	PxReal radius;
	PxReal halfHeight;

	PxCapsuleGeometry() : PxGeometry( PxGeometryType::eCAPSULE ), radius( 0 ), halfHeight( 0 ) {}
	PxCapsuleGeometry( PxReal r, PxReal hh ) : PxGeometry( PxGeometryType::eCAPSULE ), radius( r ), halfHeight( hh ) {}
	bool isValid() const {
		// A halfHeight of 0 is allowed and leaves a sphere. The full length is 2 x (halfHeight +
		// radius): radius 0.5 and halfHeight 1 give 3.
		return mType == PxGeometryType::eCAPSULE && std::isfinite( radius ) && std::isfinite( halfHeight ) && radius > 0 && halfHeight >= 0;
	}
};

// Scale applied to a mesh's vertices in the frame given by rotation.
class PxMeshScale {
public:
	PxVec3 scale;
	PxQuat rotation;

	PxMeshScale() : scale( 1.0f ) {}
	explicit PxMeshScale( PxReal s ) : scale( s ) {}
	PxMeshScale( const PxVec3 &s, const PxQuat &r ) : scale( s ), rotation( r ) {}
	// Exact test. A scale of 1 with some other rotation answers false, although apply() then
	// changes nothing beyond rounding.
	bool isIdentity() const { return scale == PxVec3( 1.0f ) && rotation == PxQuat(); }
	// Turns v into the scale's frame, scales along its axes and turns it back. With scale (2, 1,
	// 1) and a quarter turn about Z, (0, 1, 0) becomes (-1, 0, 0), then (-2, 0, 0), then (0, 2,
	// 0): the stretch falls on the mesh's Y axis.
	PxVec3 apply( const PxVec3 &v ) const { return rotation.rotateInv( rotation.rotate( v ).multiply( scale ) ); }
};

// Meshes are reference counted: shapes hold them, release() drops the creator's reference.
// clang-format off
class PxConvexMesh {
public:
	virtual void          release() = 0;
	virtual PxU32         getNbVertices() const = 0;       // hull vertices
	virtual const PxVec3* getVertices() const = 0;
	virtual PxU32         getNbPolygons() const = 0;       // hull triangles
	virtual PxReal        getSkinWidth() const = 0;        // the cooking skin width, used as the contact margin
	virtual PxU32         getReferenceCount() const = 0;
protected:
	virtual ~PxConvexMesh() {}
};

class PxTriangleMesh {
public:
	virtual void          release() = 0;
	virtual PxU32         getNbVertices() const = 0;
	virtual const PxVec3* getVertices() const = 0;
	virtual PxU32         getNbTriangles() const = 0;
	// Holds 3 x getNbTriangles() entries, each an index into getVertices().
	virtual const PxU32*  getTriangles() const = 0;        // 3 indices per triangle
	virtual PxU32         getReferenceCount() const = 0;
protected:
	virtual ~PxTriangleMesh() {}
};
// clang-format on

class PxConvexMeshGeometry : public PxGeometry {
public:
	PxMeshScale scale;
	// A plain pointer: making or copying the geometry takes no reference, so the mesh must be kept
	// alive by another holder while this is in use.
	PxConvexMesh *convexMesh;

	PxConvexMeshGeometry() : PxGeometry( PxGeometryType::eCONVEXMESH ), convexMesh( nullptr ) {}
	PxConvexMeshGeometry( PxConvexMesh *mesh, const PxMeshScale &s = PxMeshScale() )
		: PxGeometry( PxGeometryType::eCONVEXMESH ), scale( s ), convexMesh( mesh ) {}
	// Every scale component must be above zero, so mirrored hulls are refused, unlike in
	// PxTriangleMeshGeometry.
	bool isValid() const {
		return mType == PxGeometryType::eCONVEXMESH && convexMesh && scale.scale.isFinite() && scale.rotation.isUnit() &&
			   scale.scale.x > 0 && scale.scale.y > 0 && scale.scale.z > 0;
	}
};

struct PxMeshGeometryFlag {
	enum Enum {
		eDOUBLE_SIDED = ( 1 << 1 )
	};
};
typedef PxFlags<PxMeshGeometryFlag::Enum, PxU8> PxMeshGeometryFlags;

class PxTriangleMeshGeometry : public PxGeometry {
public:
	PxMeshScale scale;
	PxMeshGeometryFlags meshFlags;
	PxTriangleMesh *triangleMesh;

	PxTriangleMeshGeometry() : PxGeometry( PxGeometryType::eTRIANGLEMESH ), triangleMesh( nullptr ) {}
	PxTriangleMeshGeometry( PxTriangleMesh *mesh, const PxMeshScale &s = PxMeshScale(), PxMeshGeometryFlags flags = PxMeshGeometryFlags() )
		: PxGeometry( PxGeometryType::eTRIANGLEMESH ), scale( s ), meshFlags( flags ), triangleMesh( mesh ) {}
	// Only a zero component is refused, as it would flatten the mesh. Negative ones pass: (-1, 1,
	// 1) mirrors the mesh, and an odd number of negative components reverses the triangles'
	// winding.
	bool isValid() const {
		return mType == PxGeometryType::eTRIANGLEMESH && triangleMesh && scale.scale.isFinite() && scale.rotation.isUnit() &&
			   scale.scale.x != 0 && scale.scale.y != 0 && scale.scale.z != 0;
	}
};

} // namespace physx
