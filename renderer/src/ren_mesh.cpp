/*
 * Packs a mesh's separate stream arrays into one interleaved vertex buffer, pairs it with an index
 * buffer, and draws the two. Prepare reads the mesh, decides between a refill and a new layout,
 * and fills vertexData; Register then uploads it, relying on the refill flag, counts and sizes
 * Prepare left in the members, so Prepare has to come first. OnPreRegister and OnRegister run the
 * two steps under separate holds of the owner's and the mesh's locks, while OnUpdate runs both
 * under one. The order of kStreams is shared by the element table, the array subscripts and the
 * copies.
 */
#include "ren_mesh.h"

#include <cstring>
#include <new>

#include "engine/geometry/vmeshobj.h"
#include "engine/image/vimage.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/scene/vbasicobj.h"
#include "ren_deviceowner.h"
#include "vcore/locks/vmutexlock.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

// The vertex streams in buffer order; positions are always there.
// clang-format off
struct StreamLayout {
	uint32_t				flag;
	const char *			semantic;
	DXGI_FORMAT				format;
	uint32_t				size;
};
// clang-format on

constexpr StreamLayout kStreams[] = {
	{ VMeshObj::Stream_Positions, "VERTEX", DXGI_FORMAT_R32G32B32_FLOAT, 12 },
	{ VMeshObj::Stream_Normals, "NORMAL", DXGI_FORMAT_R32G32B32_FLOAT, 12 },
	{ VMeshObj::Stream_TexCoords, "TVERTEX", DXGI_FORMAT_R32G32_FLOAT, 8 },
	{ VMeshObj::Stream_Colors, "CVERTEX", DXGI_FORMAT_R32G32B32_FLOAT, 12 },
	{ VMeshObj::Stream_Tangents, "TANGENT", DXGI_FORMAT_R32G32B32_FLOAT, 12 },
	{ VMeshObj::Stream_Binormals, "BINORMAL", DXGI_FORMAT_R32G32B32_FLOAT, 12 },
	{ VMeshObj::Stream_BoneIndices, "BONE_INDICE", DXGI_FORMAT_R32G32B32A32_UINT, 16 },
	{ VMeshObj::Stream_BoneWeights, "BONE_WEIGHT", DXGI_FORMAT_R32G32B32A32_FLOAT, 16 },
};
constexpr uint32_t kStreamCount = sizeof( kStreams ) / sizeof( kStreams[0] );

// The arrays of the streams, in buffer order; an empty one is a stream the mesh lacks.
// clang-format off
struct StreamArrays {
	VMeshObj::FloatArray	floats[kStreamCount];
	VMeshObj::IndexArray	indices;                // bone indices

	// clang-format on
	explicit StreamArrays( VMeshObj &mesh ) {
		// The subscripts follow kStreams, so moving or inserting a stream there means renumbering
		// these and the 6 in Data. floats[6] stays unset because bone indices are integers and
		// live in their own array.
		floats[0] = mesh.GetPositions();
		floats[1] = mesh.GetNormals();
		floats[2] = mesh.GetTexCoords();
		floats[3] = mesh.GetColors();
		floats[4] = mesh.GetTangents();
		floats[5] = mesh.GetBinormals();
		indices = mesh.GetBoneIndices();
		floats[7] = mesh.GetBoneWeights();
	}
	const uint8_t *Data( uint32_t stream ) const {
		return stream == 6 ? reinterpret_cast<const uint8_t *>( indices.Get() ) : reinterpret_cast<const uint8_t *>( floats[stream].Get() );
	}
};

// One stream into its place in every vertex; a fixed size lets each copy be a few moves.
template <uint32_t Size>
void CopyStream( uint8_t *target, uint32_t stride, const uint8_t *source, uint64_t vertices ) {
	// Only a mesh with positions alone gets here: positions always take 12 bytes of the stride, so
	// a second stream makes the stride larger than either size.
	if ( stride == Size ) {
		std::memcpy( target, source, vertices * Size );
		return;
	}
	for ( uint64_t v = 0; v < vertices; ++v, target += stride, source += Size ) {
		std::memcpy( target, source, Size );
	}
}

// The element table describes exactly the streams the flags name, in buffer order.
bool MatchesStreams( const D3D11_INPUT_ELEMENT_DESC *elements, uint32_t elementCount, uint32_t flags ) {
	uint32_t e = 0;
	for ( const StreamLayout &stream : kStreams ) {
		if ( stream.flag != VMeshObj::Stream_Positions && ( flags & stream.flag ) == 0 ) {
			continue;
		}
		// The count is tested before the name, so an emptied table, whose semantic names are null,
		// is rejected without reading them.
		if ( e == elementCount || std::strcmp( elements[e].SemanticName, stream.semantic ) != 0 ) {
			return false;
		}
		++e;
	}
	return e == elementCount;
}

// Sizes already a multiple of 16 stay as they are: 96 gives 96, 100 gives 112.
constexpr uint64_t RoundUp16( uint64_t size ) {
	return ( size + 15 ) / 16 * 16;
}

// The scene object a mesh belongs to; null for a standalone mesh.
VBasicObj *OwnerOf( VGeneralObj *resource ) {
	return dynamic_cast<VBasicObj *>( resource );
}

// The owner's lock, then the mesh's, for the life of the hold.
// clang-format off
class MeshHold {
public:
	MeshHold( VBasicObj &owner, VMeshObj &mesh ) : ownerHold( owner.GetLock() ), meshHold( mesh.GetMeshLock() ) {}

private:
	// Members are constructed in declaration order and destroyed in reverse, so swapping these two
	// fields would swap the lock order.
	VMutexLock				ownerHold;
	VMutexLock				meshHold;
};
// clang-format on

} // namespace

DX11_Mesh::DX11_Mesh() {
	ResetElements();
}

DX11_Mesh::~DX11_Mesh() {
	ReleaseBuffers();
	vertexData.Release();
}

void DX11_Mesh::ResetElements() {
	for ( D3D11_INPUT_ELEMENT_DESC &element : elements ) {
		element = { "", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 };
	}
}

// The GPU buffers are left alone. With elementCount at zero MatchesStreams fails, so the next
// Prepare builds a new layout, and the zero counts make a Draw in between draw nothing.
void DX11_Mesh::ReleaseVertexData() {
	triangleCount = 0;
	vertexCount = 0;
	vertexDataSize = 0;
	vertexData.Release();
	stride = 0;
	elementCount = 0;
	std::memset( static_cast<void *>( elements ), 0, sizeof( elements ) );
}

void DX11_Mesh::ReleaseBuffers() {
	if ( vertexBuffer != nullptr ) {
		vertexBuffer->Release();
		vertexBuffer = nullptr;
	}
	if ( indexBuffer != nullptr ) {
		indexBuffer->Release();
		indexBuffer = nullptr;
	}
	// Zeroed so that Register cannot take a refill for buffers that no longer exist: it compares
	// these with the prepared sizes.
	createdVertexDataSize = 0;
	createdTriangleCount = 0;
}

int DX11_Mesh::OnPreRegister( ContextRef context, VGeneralObj *resource ) {
	// Preparation needs no context; this drops only the by-value copy, and OnUpdate still has its
	// own to pass on to OnRegister.
	context.Release();
	VMeshObj *mesh = dynamic_cast<VMeshObj *>( resource );
	VBasicObj *owner = OwnerOf( resource );
	if ( mesh == nullptr || owner == nullptr ) {
		return StepFailed;
	}
	MeshHold hold( *owner, *mesh );
	return Prepare( *mesh );
}

int DX11_Mesh::Prepare( VMeshObj &mesh ) {
	const uint32_t flags = mesh.GetStreamFlags();
	const uint64_t meshTriangles = mesh.GetTriangleCount();
	const uint64_t meshVertices = mesh.GetVertexCount();
	// no positions, nothing to draw
	if ( !mesh.GetPositions().IsValid() ) {
		ReleaseVertexData();
		return StepFailed;
	}
	// Bytes per vertex the mesh would need now, compared below with the size the current layout
	// was made for. Positions, normals and texture coordinates give 12 + 12 + 8 = 32.
	uint64_t presentStride = 0;
	for ( const StreamLayout &stream : kStreams ) {
		presentStride += ( stream.flag == VMeshObj::Stream_Positions || ( flags & stream.flag ) != 0 ) ? stream.size : 0;
	}

	// the same counts, streams and sizes as the buffers have, and the same kind of buffer: the
	// buffers are rewritten in place
	const bool unchanged = triangleCount == meshTriangles && ( meshTriangles == 0 || indexBuffer != nullptr ) &&
						   vertexCount == meshVertices && vertexBuffer != nullptr &&
						   ( meshVertices == 0 || meshVertices * presentStride == vertexDataSize ) &&
						   MatchesStreams( elements, elementCount, flags );
	// Compared before dynamic is overwritten: the usage is fixed when a buffer is created, so a
	// mesh that turns dynamic or stops being so needs new buffers even if its layout is the same.
	refill = unchanged && dynamic == mesh.IsDynamic();
	dynamic = mesh.IsDynamic();
	if ( refill ) {
		if ( !vertexData.IsValid() ) {
			ReleaseVertexData();
			return StepFailed;
		}
		WriteVertices( mesh );
		return StepDone;
	}

	// a new layout
	ReleaseVertexData();
	triangleCount = meshTriangles;
	vertexCount = meshVertices;
	ResetElements();
	uint64_t size = 0;
	for ( const StreamLayout &stream : kStreams ) {
		if ( stream.flag != VMeshObj::Stream_Positions && ( flags & stream.flag ) == 0 ) {
			continue;
		}
		D3D11_INPUT_ELEMENT_DESC &element = elements[elementCount++];
		element.SemanticName = stream.semantic;
		element.Format = stream.format;
		// The stride so far is the offset of this stream: positions, normals and texture
		// coordinates land at 0, 12 and 24, leaving a stride of 32.
		element.AlignedByteOffset = stride;
		stride += stream.size;
		size += vertexCount * stream.size;
	}
	vertexDataSize = size;
	// A mesh without vertices ends here too, and the limit applies to the rounded size, since that
	// is what gets allocated.
	if ( size == 0 || RoundUp16( size ) >= VImage::kMaxBytes ) {
		ReleaseVertexData();
		return StepFailed;
	}
	vertexData = VStrongRef<uint8_t[]>( new ( std::nothrow ) uint8_t[RoundUp16( size )]() );
	if ( !vertexData.IsValid() ) {
		ReleaseVertexData();
		return StepFailed;
	}
	WriteVertices( mesh );
	return StepDone;
}

// Walks the element table rather than the mesh's flags, so it serves a fresh layout and a refill
// alike. Each array must hold at least vertexCount entries, as the copies check no lengths.
void DX11_Mesh::WriteVertices( VMeshObj &mesh ) {
	const StreamArrays arrays( mesh );
	uint8_t *out = vertexData.Get();
	for ( uint32_t e = 0; e < elementCount; ++e ) {
		// the stream of this element
		uint32_t s = 0;
		while ( s < kStreamCount && std::strcmp( kStreams[s].semantic, elements[e].SemanticName ) != 0 ) {
			++s;
		}
		const uint8_t *source = s < kStreamCount ? arrays.Data( s ) : nullptr;
		if ( source == nullptr ) {
			continue; // a stream dropped since the layout was made stays zero
		}
		uint8_t *target = out + elements[e].AlignedByteOffset;
		// The size becomes a template argument here; the default covers the two 16-byte bone
		// streams.
		switch ( kStreams[s].size ) {
		case 8:
			CopyStream<8>( target, stride, source, vertexCount );
			break;
		case 12:
			CopyStream<12>( target, stride, source, vertexCount );
			break;
		default:
			CopyStream<16>( target, stride, source, vertexCount );
			break;
		}
	}
}

int DX11_Mesh::OnRegister( ContextRef context, VGeneralObj *resource ) {
	DX11_DeviceOwner *device = DX11_DeviceOf( context.Get() );
	VMeshObj *mesh = dynamic_cast<VMeshObj *>( resource );
	if ( device == nullptr || mesh == nullptr ) {
		return StepFailed;
	}
	// no buffer about to be released stays bound
	device->SetMeshBuffers( 0, nullptr, 0, nullptr, 0, 0 );
	VBasicObj *owner = OwnerOf( resource );
	if ( owner == nullptr ) {
		return StepFailed;
	}
	MeshHold hold( *owner, *mesh );
	return Register( *device, *mesh );
}

int DX11_Mesh::Register( DX11_DeviceOwner &device, VMeshObj &mesh ) {
	// Nothing prepared counts as registered, and buffers made earlier stay as they are.
	if ( vertexDataSize == 0 ) {
		return StepRegistered;
	}
	// Three 32-bit indices per triangle: 5 triangles take 60 bytes, padded to 64 for creation.
	const uint64_t indexBytes = triangleCount * 12;
	VMeshObj::IndexArray triangles = mesh.GetTriangles();
	if ( triangleCount != 0 && !triangles.IsValid() ) {
		return StepFailed;
	}
	// Prepare compares the mesh with the last prepared layout, not with the buffers. If it runs
	// twice before a registration, the second run can ask for a refill while the buffers still
	// have the older size; the created sizes catch that.
	refill = refill && createdTriangleCount == triangleCount && createdVertexDataSize == vertexDataSize;
	if ( refill ) {
		// a dynamic mesh's buffers are mapped, the others' (no CPU access) updated from memory
		const auto update = dynamic ? &DX11_DeviceOwner::UpdateBuffer : &DX11_DeviceOwner::UpdateDefaultBuffer;
		if ( triangleCount != 0 ) {
			( device.*update )( indexBuffer, indexBytes, triangles.Get() );
		}
		( device.*update )( vertexBuffer, vertexDataSize, vertexData.Get() );
		return StepRegistered;
	}
	// From here a failure leaves vertexBuffer null, which keeps the next Prepare from choosing a
	// refill.
	ReleaseBuffers();
	createdVertexDataSize = vertexDataSize;
	createdTriangleCount = triangleCount;
	const uint32_t usage = dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
	const uint32_t access = dynamic ? D3D11_CPU_ACCESS_WRITE : 0;
	if ( triangleCount != 0 ) {
		// the buffer is read to its rounded width: the triangles go through a zero-padded copy
		VStrongRef<uint8_t[]> padded( new ( std::nothrow ) uint8_t[RoundUp16( indexBytes )]() );
		if ( !padded.IsValid() ) {
			return StepFailed;
		}
		std::memcpy( padded.Get(), triangles.Get(), indexBytes );
		if ( !device.CreateBuffer( &indexBuffer, usage, D3D11_BIND_INDEX_BUFFER, access, indexBytes, padded.Get(), true ) ) {
			indexBuffer = nullptr;
			return StepFailed;
		}
	}
	if ( !device.CreateBuffer( &vertexBuffer, usage, D3D11_BIND_VERTEX_BUFFER, access, vertexDataSize, vertexData.Get(), true ) ) {
		vertexBuffer = nullptr;
		return StepFailed;
	}
	return StepRegistered;
}

void DX11_Mesh::OnUpdate( ContextRef context, VGeneralObj *resource ) {
	VMeshObj *mesh = dynamic_cast<VMeshObj *>( resource );
	VBasicObj *owner = OwnerOf( resource );
	if ( mesh == nullptr || owner == nullptr ) {
		return;
	}
	// Held across both steps so the mesh cannot change between them. Each step takes the same
	// locks again, so they must allow re-entry by the thread that holds them.
	MeshHold hold( *owner, *mesh );
	if ( OnPreRegister( context, resource ) == StepDone ) {
		OnRegister( context, resource );
	}
}

// Unbinds before releasing, as registration does; without a device the buffers and CPU data are
// still released.
void DX11_Mesh::OnUnregister( ContextRef context ) {
	if ( DX11_DeviceOwner *device = DX11_DeviceOf( context.Get() ) ) {
		device->SetMeshBuffers( 0, nullptr, 0, nullptr, 0, 0 );
	}
	ReleaseBuffers();
	ReleaseVertexData();
}

void DX11_Mesh::Draw( ContextRef context ) {
	if ( DX11_DeviceOwner *device = DX11_DeviceOf( context.Get() ) ) {
		Draw( *device );
	}
}

void DX11_Mesh::Draw( DX11_DeviceOwner &device ) {
	device.SetMeshBuffers( triangleCount, indexBuffer, vertexCount, vertexBuffer, stride, offset );
	ID3D11DeviceContext *immediate = device.GetImmediateContext();
	if ( immediate == nullptr ) {
		return;
	}
	// Asks the device what is bound after SetMeshBuffers instead of testing the member. Without an
	// index buffer the vertices are drawn in sequence.
	if ( device.GetMeshDrawState().indexBuffer != nullptr ) {
		immediate->DrawIndexed( uint32_t( triangleCount * 3 ), 0, 0 );
	} else {
		immediate->Draw( uint32_t( vertexCount ), 0 );
	}
}

} // namespace REN_NAMESPACE
