// Cooking: checks mesh descriptors, builds convex hulls and writes the layer's cooked format,
// which PxPhysics reads back into meshes.
//
// Cooked layout (native byte order): magic, u16 version, u16 kind, u32 vertex count,
// u32 triangle count, f32 skin width, the vertices (3 x f32), the triangles (3 x u32), and an
// FNV-1a checksum of everything before it.
#include "PxInternal.h"

#include <LinearMath/btConvexHullComputer.h>

#include <cstring>

namespace physx {
namespace internal {
namespace {

// clang-format off
const PxU32 kMagic = 0x4D585056;   // "VPXM"
// clang-format on
const PxU16 kVersion = 1;
// The kind is stored in the header, so data cooked for one sort of mesh is refused when read as
// the other.
const PxU16 kKindConvex = 1;
const PxU16 kKindTriangles = 2;
// Far above any mesh the engine cooks; keeps a corrupt count from asking for gigabytes.
const PxU32 kMaxVertices = 1u << 22;
// At 12 bytes per triangle this limit means about 50 MB of indices, and the index count of
// 12,582,912 still fits an int, as Bullet needs.
const PxU32 kMaxTriangles = 1u << 22;
const PxU32 kConvexVertexWarning = 256;

// Written and read as raw memory. The fields add up to 20 bytes without padding, so no undefined
// bytes reach the file or the checksum. A change of layout needs a new kVersion, or old data would
// be misread.
struct Header {
	PxU32 magic;
	PxU16 version;
	PxU16 kind;
	PxU32 vertexCount;
	PxU32 triangleCount;
	PxReal skinWidth;
};

// The hash runs byte by byte, so it depends on the order of the bytes and not on how they are
// divided among calls to add.
class Checksum {
public:
	void add( const void *data, size_t n ) {
		const PxU8 *p = static_cast<const PxU8 *>( data );
		for ( size_t i = 0; i < n; ++i )
			mHash = ( mHash ^ p[i] ) * 16777619u;
	}
	PxU32 value() const { return mHash; }

private:
	PxU32 mHash = 2166136261u;
};

bool writeAll( PxOutputStream &stream, Checksum &sum, const void *data, size_t n ) {
	sum.add( data, n );
	// A short write counts as failure and is not continued, unlike a short read in readAll.
	return stream.write( data, PxU32( n ) ) == n;
}

bool writeCooked( PxOutputStream &stream, PxU16 kind, const std::vector<PxVec3> &vertices, const std::vector<PxU32> &triangles,
	PxReal skinWidth, const char *who ) {
	Header h{ kMagic, kVersion, kind, PxU32( vertices.size() ), PxU32( triangles.size() / 3 ), skinWidth };
	Checksum sum;
	// The first failing part stops the rest. What was already written stays in the stream, so
	// after a false result the caller has to discard the output.
	bool ok = writeAll( stream, sum, &h, sizeof h ) && writeAll( stream, sum, vertices.data(), vertices.size() * sizeof( PxVec3 ) ) &&
			  writeAll( stream, sum, triangles.data(), triangles.size() * sizeof( PxU32 ) );
	// Taken before the checksum is written, as it does not cover itself.
	const PxU32 check = sum.value();
	ok = ok && stream.write( &check, sizeof check ) == sizeof check;
	if ( !ok )
		PXL_REPORT( eINVALID_OPERATION, "%s: the output stream did not take the cooked data", who );
	return ok;
}

// Reads exactly n bytes, however the stream splits them.
bool readAll( PxInputStream &stream, Checksum *sum, void *dest, size_t n ) {
	PxU8 *p = static_cast<PxU8 *>( dest );
	size_t done = 0;
	while ( done < n ) {
		const PxU32 got = stream.read( p + done, PxU32( n - done ) );
		// Zero bytes means the stream has ended; without this test a truncated stream would loop
		// forever.
		if ( got == 0 )
			return false;
		done += got;
	}
	// Added once the whole block is in. The stored checksum is read with a null sum, since it must
	// not count towards the value it is compared with.
	if ( sum )
		sum->add( dest, n );
	return true;
}

// Reads and checks one cooked mesh of the given kind.
bool readCooked(
	PxInputStream &stream, PxU16 kind, std::vector<PxVec3> &vertices, std::vector<PxU32> &triangles, PxReal &skinWidth, const char *who ) {
	Checksum sum;
	Header h;
	if ( !readAll( stream, &sum, &h, sizeof h ) || h.magic != kMagic ) {
		PXL_REPORT( eINVALID_PARAMETER, "%s: the stream does not hold cooked mesh data", who );
		return false;
	}
	if ( h.version != kVersion || h.kind != kind ) {
		PXL_REPORT( eINVALID_PARAMETER, "%s: cooked data of version %u, kind %u cannot make this mesh", who, unsigned( h.version ),
			unsigned( h.kind ) );
		return false;
	}
	// These limits come before any size is computed or allocated from the counts. A hull needs 4
	// vertices but may come without triangles, while a triangle mesh needs at least one.
	if ( h.vertexCount == 0 || h.vertexCount > kMaxVertices || h.triangleCount > kMaxTriangles ||
		 ( kind == kKindTriangles && h.triangleCount == 0 ) || ( kind == kKindConvex && h.vertexCount < 4 ) ||
		 !std::isfinite( h.skinWidth ) || h.skinWidth < 0 ) {
		PXL_REPORT( eINVALID_PARAMETER, "%s: corrupt cooked header (%u vertices, %u triangles)", who, unsigned( h.vertexCount ),
			unsigned( h.triangleCount ) );
		return false;
	}
	// When the stream knows its length, a count it cannot hold is refused before allocating.
	const size_t payload = size_t( h.vertexCount ) * sizeof( PxVec3 ) + size_t( h.triangleCount ) * 3 * sizeof( PxU32 ) + sizeof( PxU32 );
	// For a cube of 8 vertices and 12 triangles the payload is 96 + 144 + 4 = 244 bytes. Other
	// kinds of stream pass here, and readAll notices if they end early.
	if ( const auto *data = dynamic_cast<const PxInputData *>( &stream ); data && data->getLength() - data->tell() < payload ) {
		PXL_REPORT( eINVALID_PARAMETER, "%s: the cooked data is truncated", who );
		return false;
	}
	vertices.resize( h.vertexCount );
	triangles.resize( size_t( h.triangleCount ) * 3 );
	PxU32 check = 0;
	if ( !readAll( stream, &sum, vertices.data(), vertices.size() * sizeof( PxVec3 ) ) ||
		 !readAll( stream, &sum, triangles.data(), triangles.size() * sizeof( PxU32 ) ) ||
		 !readAll( stream, nullptr, &check, sizeof check ) ) {
		PXL_REPORT( eINVALID_PARAMETER, "%s: the cooked data is truncated", who );
		return false;
	}
	if ( check != sum.value() ) {
		PXL_REPORT( eINVALID_PARAMETER, "%s: the cooked data is corrupt (checksum mismatch)", who );
		return false;
	}
	// A matching checksum says just that the bytes are the ones written, not that the values make
	// sense, so vertices and indices are still checked: Bullet will later fetch vertices through
	// these indices.
	for ( const PxVec3 &v : vertices )
		if ( !v.isFinite() ) {
			PXL_REPORT( eINVALID_PARAMETER, "%s: the cooked data holds a non-finite vertex", who );
			return false;
		}
	for ( PxU32 i : triangles )
		if ( i >= h.vertexCount ) {
			PXL_REPORT( eINVALID_PARAMETER, "%s: the cooked data holds an index out of range", who );
			return false;
		}
	// Set on success alone. After a failure the two vectors may be partly filled, and the callers
	// drop the mesh that holds them.
	skinWidth = h.skinWidth;
	return true;
}

// Copies a descriptor's points, refusing missing data, short strides and non-finite values.
bool gatherPoints( const PxBoundedData &points, PxU32 minCount, std::vector<PxVec3> &out, const char *who ) {
	if ( points.count < minCount || points.count > kMaxVertices || !points.data || points.stride < sizeof( PxVec3 ) ) {
		PXL_REPORT( eINVALID_PARAMETER, "%s: need %u to %u points with a stride of at least 12 (got %u, stride %u)", who,
			unsigned( minCount ), unsigned( kMaxVertices ), unsigned( points.count ), unsigned( points.stride ) );
		return false;
	}
	out.resize( points.count );
	const PxU8 *p = static_cast<const PxU8 *>( points.data );
	for ( PxU32 i = 0; i < points.count; ++i ) {
		// Copied bytewise because the stride may leave points unaligned. With a stride of 32, as
		// in an interleaved vertex, point 2 is read from byte 64.
		std::memcpy( &out[i], p + size_t( i ) * points.stride, sizeof( PxVec3 ) );
		if ( !out[i].isFinite() ) {
			PXL_REPORT( eINVALID_PARAMETER, "%s: point %u is not finite", who, unsigned( i ) );
			return false;
		}
	}
	return true;
}

// Copies triangles as 32-bit indices, refusing indices past the vertex count.
bool gatherTriangles( const PxBoundedData &tris, bool sixteenBit, bool flip, PxU32 vertexCount, std::vector<PxU32> &out, const char *who ) {
	const PxU32 indexSize = sixteenBit ? 2 : 4;
	if ( tris.count > kMaxTriangles || !tris.data || tris.stride < 3 * indexSize ) {
		PXL_REPORT( eINVALID_PARAMETER, "%s: triangles need data and a stride of at least %u (got %u triangles, stride %u)", who,
			unsigned( 3 * indexSize ), unsigned( tris.count ), unsigned( tris.stride ) );
		return false;
	}
	out.resize( size_t( tris.count ) * 3 );
	const PxU8 *p = static_cast<const PxU8 *>( tris.data );
	for ( PxU32 t = 0; t < tris.count; ++t ) {
		const PxU8 *row = p + size_t( t ) * tris.stride;
		for ( PxU32 k = 0; k < 3; ++k ) {
			PxU32 index;
			if ( sixteenBit ) {
				PxU16 i16;
				std::memcpy( &i16, row + k * 2, 2 );
				index = i16;
			} else {
				std::memcpy( &index, row + k * 4, 4 );
			}
			if ( index >= vertexCount ) {
				PXL_REPORT( eINVALID_PARAMETER, "%s: triangle %u uses vertex %u of %u", who, unsigned( t ), unsigned( index ),
					unsigned( vertexCount ) );
				return false;
			}
			// Flipping keeps the first corner and swaps the other two, k = 1 going to 2 and 2 to
			// 1: (7, 8, 9) is stored as (7, 9, 8), which reverses the winding.
			out[size_t( t ) * 3 + ( flip && k ? 3 - k : k )] = index;
		}
	}
	return true;
}

// The hull of the points as vertices and a triangulated, consistently wound face list.
// False when the points span no volume.
bool buildHull( const std::vector<PxVec3> &points, std::vector<PxVec3> &vertices, std::vector<PxU32> &triangles ) {
	btConvexHullComputer hull;
	if ( hull.compute( &points[0].x, sizeof( PxVec3 ), int( points.size() ), 0, 0 ) < 0 || hull.vertices.size() < 4 ||
		 hull.faces.size() < 4 )
		return false;
	vertices.resize( hull.vertices.size() );
	for ( int i = 0; i < hull.vertices.size(); ++i )
		vertices[i] = toPx( hull.vertices[i] );
	triangles.clear();
	for ( int f = 0; f < hull.faces.size(); ++f ) {
		// Cuts each face into a fan around its first corner. For a face a, b, c, d the walk starts
		// at edge b-c and gives (a, b, c), then (a, c, d), and stops at the edge that returns to
		// a.
		const btConvexHullComputer::Edge *first = &hull.edges[hull.faces[f]];
		const int a = first->getSourceVertex();
		const btConvexHullComputer::Edge *e = first->getNextEdgeOfFace();
		while ( e->getTargetVertex() != a ) {
			triangles.push_back( PxU32( a ) );
			triangles.push_back( PxU32( e->getSourceVertex() ) );
			triangles.push_back( PxU32( e->getTargetVertex() ) );
			e = e->getNextEdgeOfFace();
		}
	}
	// A flat point set can still come back with faces; insist on a real volume.
	PxReal volume6 = 0;
	// Adds up six times the signed volume of the tetrahedra between the origin and each triangle.
	// This works wherever the origin lies, provided the triangles are wound alike.
	for ( size_t t = 0; t < triangles.size(); t += 3 )
		volume6 += vertices[triangles[t]].dot( vertices[triangles[t + 1]].cross( vertices[triangles[t + 2]] ) );
	PxVec3 lo = vertices[0], hi = vertices[0];
	for ( const PxVec3 &v : vertices )
		for ( unsigned k = 0; k < 3; ++k ) {
			lo[k] = std::min( lo[k], v[k] );
			hi[k] = std::max( hi[k], v[k] );
		}
	const PxVec3 extent = hi - lo;
	const PxReal box = extent.x * extent.y * extent.z;
	// The volume is measured against the bounding box, so small meshes are not refused for their
	// size. A cube of side 2 sums to 48, giving 8 against a box of 8. The second test catches a
	// box of no thickness, where rounding alone could pass the first.
	return std::fabs( volume6 ) / 6.0f > 1e-6f * box && box > 0;
}

class CookingImpl final : public PxCooking {
public:
	// Holds the foundation for as long as this object lives; the destructor gives it back.
	explicit CookingImpl( const PxCookingParams &params ) : mParams( params ) { retainFoundation(); }
	~CookingImpl() override { releaseFoundation(); }

	void release() override { delete this; }
	void setParams( const PxCookingParams &params ) override { mParams = params; }
	const PxCookingParams &getParams() override { return mParams; }

	bool cookConvexMesh( const PxConvexMeshDesc &desc, PxOutputStream &stream ) override {
		const char *who = "PxCooking::cookConvexMesh";
		// setParams stores its values unchecked, so the test is made here. Such a width in the
		// file would make readCooked refuse the mesh.
		if ( !std::isfinite( mParams.skinWidth ) || mParams.skinWidth < 0 ) {
			PXL_REPORT( eINVALID_PARAMETER, "%s: the skin width must be finite and >= 0", who );
			return false;
		}
		std::vector<PxVec3> points;
		std::vector<PxU32> given;
		if ( !gatherPoints( desc.points, 4, points, who ) )
			return false;
		// Triangles supplied by the caller are checked and then dropped: the faces written are
		// those of the computed hull.
		if ( desc.triangles.count &&
			 !gatherTriangles( desc.triangles, desc.flags.isSet( PxConvexFlag::e16_BIT_INDICES ), false, desc.points.count, given, who ) )
			return false;
		if ( points.size() > kConvexVertexWarning )
			PXL_REPORT( eDEBUG_WARNING, "%s: %u points (more than %u); the hull is built from all of them", who, unsigned( points.size() ),
				unsigned( kConvexVertexWarning ) );
		std::vector<PxVec3> vertices;
		std::vector<PxU32> triangles;
		if ( !buildHull( points, vertices, triangles ) ) {
			PXL_REPORT( eINVALID_PARAMETER, "%s: the points span no volume", who );
			return false;
		}
		return writeCooked( stream, kKindConvex, vertices, triangles, mParams.skinWidth, who );
	}

	bool cookTriangleMesh( const PxTriangleMeshDesc &desc, PxOutputStream &stream ) override {
		const char *who = "PxCooking::cookTriangleMesh";
		std::vector<PxVec3> vertices;
		std::vector<PxU32> triangles;
		if ( !gatherPoints( desc.points, 3, vertices, who ) )
			return false;
		// gatherTriangles accepts a count of zero, so an empty mesh has to be refused here.
		if ( desc.triangles.count == 0 ) {
			PXL_REPORT( eINVALID_PARAMETER, "%s: the mesh has no triangles", who );
			return false;
		}
		if ( !gatherTriangles( desc.triangles, desc.flags.isSet( PxMeshFlag::e16_BIT_INDICES ),
				 desc.flags.isSet( PxMeshFlag::eFLIPNORMALS ), desc.points.count, triangles, who ) )
			return false;
		return writeCooked( stream, kKindTriangles, vertices, triangles, mParams.skinWidth, who );
	}

private:
	PxCookingParams mParams;
};

} // namespace

ConvexMeshImpl *readConvexMesh( PxInputStream &stream ) {
	auto mesh = std::make_unique<ConvexMeshImpl>();
	if ( !readCooked( stream, kKindConvex, mesh->vertices, mesh->triangles, mesh->skinWidth, "PxPhysics::createConvexMesh" ) )
		return nullptr;
	// Until this point the unique_ptr frees a half-read mesh on failure; from here the caller owns
	// it.
	return mesh.release();
}

TriangleMeshImpl *readTriangleMesh( PxInputStream &stream ) {
	auto mesh = std::make_unique<TriangleMeshImpl>();
	// The width is part of the common layout and has to be read, but triangle meshes do not keep
	// it.
	PxReal skin = 0;
	if ( !readCooked( stream, kKindTriangles, mesh->vertices, mesh->triangles, skin, "PxPhysics::createTriangleMesh" ) )
		return nullptr;
	mesh->buildCollision();
	return mesh.release();
}

void TriangleMeshImpl::buildCollision() {
	static_assert( sizeof( PxVec3 ) == 3 * sizeof( btScalar ), "vertices are handed to Bullet in place" );
	// Bullet keeps pointers into both vectors, so they must not be resized or freed while the
	// shape exists. Reading the indices as int is possible because they lie below the vertex
	// count, itself limited to kMaxVertices.
	array = std::make_unique<btTriangleIndexVertexArray>( int( triangles.size() / 3 ), reinterpret_cast<int *>( triangles.data() ),
		int( 3 * sizeof( PxU32 ) ), int( vertices.size() ), &vertices[0].x, int( sizeof( PxVec3 ) ) );
	shape = std::make_unique<btBvhTriangleMeshShape>( array.get(), true, true );
}

} // namespace internal

// A quick look at the descriptor alone. Cooking checks more: the upper count limit, finite values
// and whether the points enclose a volume.
bool PxConvexMeshDesc::isValid() const {
	return points.count >= 4 && points.data && points.stride >= sizeof( PxVec3 );
}

// Does not look at the triangle stride or at the indices; gatherTriangles does that while cooking.
bool PxTriangleMeshDesc::isValid() const {
	return points.count >= 3 && points.data && points.stride >= sizeof( PxVec3 ) && triangles.count > 0 && triangles.data;
}

PxCooking *PxCreateCooking( PxU32 version, PxFoundation &, const PxCookingParams &params ) {
	if ( version != PX_PHYSICS_VERSION ) {
		PXL_REPORT( eINVALID_PARAMETER, "PxCreateCooking: version mismatch (0x%08x asked)", unsigned( version ) );
		return nullptr;
	}
	return new internal::CookingImpl( params );
}

} // namespace physx
