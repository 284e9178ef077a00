// GPU meshes: the interleaved vertex layout of each stream set, buffers made through the
// registration steps, in-place refills of dynamic meshes, drawing, and meshes that register
// nothing.
#include "engine/geometry/vmgeometryobj.h"
#include "ren_gpu_test_util.h"

namespace VGE::RenderGpuTest {
namespace {

using GeometryTest::MakeArray;

// Values of stream s, vertex v, component c: tell every byte of the vertex buffer apart.
float Value( int s, uint64_t v, int c ) {
	return float( s * 1000 + int( v ) * 10 + c );
}

class MeshTest : public GpuFixture {
protected:
	VStrongRef<VMGeometryObj> MakeGeometry() { return VStrongRef<VMGeometryObj>( new VMGeometryObj( VWeakRef<VWorld>( world ) ) ); }
	static VMeshObj::FloatArray Stream( int s, uint64_t vertices, int components ) {
		std::vector<float> values;
		for ( uint64_t v = 0; v < vertices; ++v ) {
			for ( int c = 0; c < components; ++c ) {
				values.push_back( Value( s, v, c ) );
			}
		}
		return MakeArray( values );
	}
	static DX11_Mesh *AsMesh( const VStrongRef<VRenderingObj> &object ) { return static_cast<DX11_Mesh *>( object.Get() ); }
	static uint32_t Width( ID3D11Buffer *buffer ) {
		D3D11_BUFFER_DESC desc = {};
		buffer->GetDesc( &desc );
		return desc.ByteWidth;
	}
	// The buffer's bytes, through a staging copy.
	std::vector<uint8_t> BufferBytes( ID3D11Buffer *buffer ) {
		D3D11_BUFFER_DESC desc = {};
		buffer->GetDesc( &desc );
		desc.Usage = D3D11_USAGE_STAGING;
		desc.BindFlags = 0;
		desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
		ID3D11Buffer *staging = nullptr;
		if ( device->CreateBuffer( &desc, nullptr, &staging ) != S_OK ) {
			ADD_FAILURE() << "no staging buffer";
			return {};
		}
		immediate->CopyResource( staging, buffer );
		std::vector<uint8_t> bytes;
		D3D11_MAPPED_SUBRESOURCE mapped = {};
		if ( immediate->Map( staging, 0, D3D11_MAP_READ, 0, &mapped ) == S_OK ) {
			bytes.assign( static_cast<const uint8_t *>( mapped.pData ), static_cast<const uint8_t *>( mapped.pData ) + desc.ByteWidth );
			immediate->Unmap( staging, 0 );
		}
		staging->Release();
		return bytes;
	}
	static std::vector<std::string> Calls( const char *prefix ) {
		std::vector<std::string> out;
		for ( const std::string &call : d3dgl::CallLogForTest() ) {
			if ( call.rfind( prefix, 0 ) == 0 ) {
				out.push_back( call );
			}
		}
		return out;
	}
};

// Elements, offsets and stride by stream set, and every vertex holding its streams' values.
TEST_F( MeshTest, StreamsAreInterleavedInTheirFixedOrder ) {
	struct StreamInfo {
		VMeshObj::StreamFlag flag;
		int components;
	};
	const StreamInfo all[8] = { { VMeshObj::Stream_Positions, 3 }, { VMeshObj::Stream_Normals, 3 }, { VMeshObj::Stream_TexCoords, 2 },
		{ VMeshObj::Stream_Colors, 3 }, { VMeshObj::Stream_Tangents, 3 }, { VMeshObj::Stream_Binormals, 3 },
		{ VMeshObj::Stream_BoneIndices, 4 }, { VMeshObj::Stream_BoneWeights, 4 } };
	struct Case {
		const char *label;
		std::vector<int> streams; // indices into all
		uint64_t vertices;
		std::vector<std::string> semantics;
		std::vector<uint32_t> offsets;
		uint32_t stride;
	};
	const Case cases[] = {
		{ "positions", { 0 }, 100, { "VERTEX" }, { 0 }, 12 },
		{ "positions and UVs", { 0, 2 }, 4, { "VERTEX", "TVERTEX" }, { 0, 12 }, 20 },
		{ "normals and bones", { 0, 1, 6, 7 }, 5, { "VERTEX", "NORMAL", "BONE_INDICE", "BONE_WEIGHT" }, { 0, 12, 24, 40 }, 56 },
		{ "all eight", { 0, 1, 2, 3, 4, 5, 6, 7 }, 7,
			{ "VERTEX", "NORMAL", "TVERTEX", "CVERTEX", "TANGENT", "BINORMAL", "BONE_INDICE", "BONE_WEIGHT" },
			{ 0, 12, 24, 32, 44, 56, 68, 84 }, 100 },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.label );
		VStrongRef<VMGeometryObj> geometry = MakeGeometry();
		for ( int s : c.streams ) {
			if ( all[s].flag == VMeshObj::Stream_Positions ) {
				geometry->SetVertices( c.vertices, Stream( s, c.vertices, 3 ) );
			} else if ( all[s].flag == VMeshObj::Stream_BoneIndices ) {
				std::vector<uint32_t> indices;
				for ( uint64_t i = 0; i < c.vertices * 4; ++i ) {
					indices.push_back( uint32_t( 6000 + i ) );
				}
				ASSERT_TRUE( geometry->SetIndexStream( VMeshObj::Stream_BoneIndices, MakeArray( indices ) ) );
			} else {
				ASSERT_TRUE( geometry->SetStream( all[s].flag, Stream( s, c.vertices, all[s].components ) ) );
			}
		}
		VStrongRef<VRenderingObj> held = Register( VStrongRef<VMeshObj>( geometry ) );
		DX11_Mesh *gpu = AsMesh( held );
		ASSERT_NE( gpu, nullptr );
		ASSERT_NE( gpu->GetVertexBuffer(), nullptr );
		EXPECT_EQ( gpu->GetIndexBuffer(), nullptr );
		ASSERT_EQ( gpu->GetElementCount(), c.semantics.size() );
		EXPECT_EQ( gpu->GetStride(), c.stride );
		EXPECT_EQ( gpu->GetVertexDataSize(), c.vertices * c.stride );
		EXPECT_EQ( Width( gpu->GetVertexBuffer() ), ( c.vertices * c.stride + 15 ) / 16 * 16 );
		for ( size_t e = 0; e < c.semantics.size(); ++e ) {
			EXPECT_EQ( gpu->GetElements()[e].SemanticName, c.semantics[e] );
			EXPECT_EQ( gpu->GetElements()[e].AlignedByteOffset, c.offsets[e] );
			EXPECT_EQ( gpu->GetElements()[e].InputSlot, 0u );
			EXPECT_EQ( gpu->GetElements()[e].InputSlotClass, D3D11_INPUT_PER_VERTEX_DATA );
		}
		// every vertex holds its streams' values at the element offsets
		const uint8_t *data = gpu->GetVertexData();
		for ( uint64_t v = 0; v < c.vertices; ++v ) {
			for ( size_t e = 0; e < c.streams.size(); ++e ) {
				const int s = c.streams[e];
				for ( int k = 0; k < all[s].components; ++k ) {
					const uint8_t *at = data + v * c.stride + c.offsets[e] + k * 4;
					if ( all[s].flag == VMeshObj::Stream_BoneIndices ) {
						uint32_t index;
						std::memcpy( &index, at, 4 );
						ASSERT_EQ( index, uint32_t( 6000 + v * 4 + k ) );
					} else {
						float value;
						std::memcpy( &value, at, 4 );
						ASSERT_EQ( value, Value( s, v, k ) ) << "vertex " << v << " element " << e;
					}
				}
			}
		}
	}
}

// Sizes that are not multiples of 16 are rounded, and the device reads no byte past the mesh's
// data (clean under the address sanitizer): 101 vertices, one triangle.
TEST_F( MeshTest, RoundedBuffersReadNothingPastTheMesh ) {
	VStrongRef<VMGeometryObj> geometry = MakeGeometry();
	geometry->SetVertices( 101, Stream( 0, 101, 3 ) );
	ASSERT_TRUE( geometry->SetTriangles( 1, MakeArray<uint32_t>( { 0, 50, 100 } ) ) );
	VStrongRef<VRenderingObj> held = Register( VStrongRef<VMeshObj>( geometry ) );
	DX11_Mesh *gpu = AsMesh( held );
	ASSERT_NE( gpu->GetIndexBuffer(), nullptr );
	ASSERT_NE( gpu->GetVertexBuffer(), nullptr );
	EXPECT_EQ( Width( gpu->GetVertexBuffer() ), 1216u );
	EXPECT_EQ( Width( gpu->GetIndexBuffer() ), 16u );
	// the rounded tail is zero
	for ( uint64_t i = 1212; i < 1216; ++i ) {
		EXPECT_EQ( gpu->GetVertexData()[i], 0 );
	}
}

// Draw binds the buffers and draws the prepared counts: indexed meshes by their indices, others
// by their vertices.
TEST_F( MeshTest, DrawUsesIndicesOnlyWhenThereAreTriangles ) {
	VStrongRef<VMGeometryObj> indexed = MakeGeometry();
	GeometryTest::BuildQuad( *indexed );
	VStrongRef<VMGeometryObj> expanded = MakeGeometry();
	expanded->SetVertices( 6, Stream( 0, 6, 3 ) );
	VStrongRef<VRenderingObj> first = Register( VStrongRef<VMeshObj>( indexed ) );
	VStrongRef<VRenderingObj> second = Register( VStrongRef<VMeshObj>( expanded ) );
	d3dgl::SetCallLogForTest( true );
	AsMesh( first )->Draw( VRenderingObj::ContextRef( context ) );
	EXPECT_EQ( context->GetMeshDrawState().indexBuffer, AsMesh( first )->GetIndexBuffer() );
	EXPECT_EQ( context->GetMeshDrawState().stride, 32u );
	AsMesh( second )->Draw( VRenderingObj::ContextRef( context ) );
	EXPECT_EQ( context->GetMeshDrawState().indexBuffer, nullptr );
	EXPECT_EQ( context->GetMeshDrawState().vertexCount, 6u );
	const std::vector<std::string> expected = { "IASetIndexBuffer", "IASetVertexBuffers", "DrawIndexed", "IASetIndexBuffer",
		"IASetVertexBuffers", "Draw" };
	EXPECT_EQ( d3dgl::CallLogForTest(), expected );
	// unregistering unbinds
	context->ReleaseRenderingObj( indexed->GetLinkRecord() );
	EXPECT_TRUE( Drain( first.Get() ) );
	EXPECT_EQ( AsMesh( first )->GetVertexBuffer(), nullptr );
	EXPECT_EQ( context->GetMeshDrawState().vertexBuffer, nullptr );
}

// A mesh whose streams and sizes stay the same is rewritten in place: a dynamic one through Map,
// a static one (default buffers) through UpdateSubresource. A changed count, or another stream
// set of the same size, makes new buffers.
TEST_F( MeshTest, MeshesRefillInPlaceWhileStreamsAndSizesHold ) {
	VStrongRef<VMGeometryObj> particles = MakeGeometry();
	particles->SetVertexCount( 10 );
	ASSERT_TRUE( particles->IsDynamic() );
	VStrongRef<VRenderingObj> held = Register( VStrongRef<VMeshObj>( particles ) );
	DX11_Mesh *gpu = AsMesh( held );
	ASSERT_NE( gpu->GetVertexBuffer(), nullptr );
	D3D11_BUFFER_DESC desc = {};
	gpu->GetVertexBuffer()->GetDesc( &desc );
	EXPECT_EQ( desc.Usage, D3D11_USAGE_DYNAMIC );
	EXPECT_EQ( desc.CPUAccessFlags, uint32_t( D3D11_CPU_ACCESS_WRITE ) );

	// same count: new positions written into the same buffer
	ID3D11Buffer *before = gpu->GetVertexBuffer();
	before->AddRef(); // a released buffer's address could come back
	particles->GetPositions().Get()[0] = 42.0f;
	d3dgl::SetCallLogForTest( true );
	context->RefreshRenderingObj( VStrongRef<VMeshObj>( particles ) );
	ASSERT_TRUE( Drain( gpu ) );
	EXPECT_TRUE( gpu->IsRefill() );
	EXPECT_EQ( gpu->GetVertexBuffer(), before );
	EXPECT_EQ( Calls( "Map" ).size(), 1u );
	EXPECT_TRUE( Calls( "UpdateSubresource" ).empty() );
	float first;
	std::memcpy( &first, gpu->GetVertexData(), 4 );
	EXPECT_EQ( first, 42.0f );

	// another count: new buffers, nothing mapped
	particles->SetVertexCount( 11 );
	d3dgl::SetCallLogForTest( true );
	context->RefreshRenderingObj( VStrongRef<VMeshObj>( particles ) );
	ASSERT_TRUE( Drain( gpu ) );
	EXPECT_NE( gpu->GetVertexBuffer(), before );
	EXPECT_EQ( Width( gpu->GetVertexBuffer() ), 144u );
	EXPECT_TRUE( Calls( "Map" ).empty() );
	before->Release();

	// a static mesh registered again with the same streams and sizes: its default buffers are
	// updated from the CPU data, nothing is mapped, and the GPU holds the new values
	VStrongRef<VMGeometryObj> quad = MakeGeometry();
	GeometryTest::BuildQuad( *quad );
	VStrongRef<VRenderingObj> heldQuad = Register( VStrongRef<VMeshObj>( quad ) );
	DX11_Mesh *quadGpu = AsMesh( heldQuad );
	ID3D11Buffer *oldVertices = quadGpu->GetVertexBuffer(), *oldIndices = quadGpu->GetIndexBuffer();
	ASSERT_NE( oldIndices, nullptr );
	oldVertices->AddRef();
	oldIndices->AddRef();
	quad->GetNormals().Get()[2] = -1.0f;
	d3dgl::SetCallLogForTest( true );
	context->RefreshRenderingObj( VStrongRef<VMeshObj>( quad ) );
	ASSERT_TRUE( Drain( quadGpu ) );
	EXPECT_TRUE( quadGpu->IsRefill() );
	EXPECT_EQ( quadGpu->GetVertexBuffer(), oldVertices );
	EXPECT_EQ( quadGpu->GetIndexBuffer(), oldIndices );
	EXPECT_EQ( Calls( "UpdateSubresource" ).size(), 2u );
	EXPECT_TRUE( Calls( "Map" ).empty() );
	const std::vector<uint8_t> bytes = BufferBytes( oldVertices );
	ASSERT_GE( bytes.size(), 24u );
	float normalZ;
	std::memcpy( &normalZ, bytes.data() + 20, 4 ); // vertex 0: position 0-11, normal 12-23
	EXPECT_EQ( normalZ, -1.0f );

	// colours of the same size in place of the normals: a new layout in new buffers
	quad->SetStream( VMeshObj::Stream_Normals, VMeshObj::FloatArray() );
	quad->SetStream( VMeshObj::Stream_Colors, MakeArray<float>( { 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1 } ) );
	context->RefreshRenderingObj( VStrongRef<VMeshObj>( quad ) );
	ASSERT_TRUE( Drain( quadGpu ) );
	EXPECT_FALSE( quadGpu->IsRefill() );
	EXPECT_NE( quadGpu->GetVertexBuffer(), oldVertices );
	EXPECT_NE( quadGpu->GetIndexBuffer(), oldIndices );
	ASSERT_EQ( quadGpu->GetElementCount(), 3u );
	EXPECT_STREQ( quadGpu->GetElements()[2].SemanticName, "CVERTEX" );
	oldVertices->Release();
	oldIndices->Release();
}

// Meshes that register nothing: one without owner, one without positions; and a failed buffer
// creation fails the registration with its line.
TEST_F( MeshTest, MeshesWithoutOwnerOrPositionsRegisterNothing ) {
	VStrongRef<VMeshObj> standalone( new VMeshObj( VWeakRef<VWorld>( world ) ) );
	standalone->SetVertices( 3, Stream( 0, 3, 3 ) );
	VStrongRef<VRenderingObj> held = Register( standalone );
	EXPECT_EQ( held->GetState() & VRenderingObj::Registered, 0u );
	EXPECT_EQ( AsMesh( held )->GetVertexBuffer(), nullptr );

	VStrongRef<VMGeometryObj> empty = MakeGeometry();
	DX11_Mesh gpu;
	EXPECT_EQ( gpu.OnPreRegister( VRenderingObj::ContextRef( context ), static_cast<VMeshObj *>( empty.Get() ) ), 0 );
	EXPECT_EQ( gpu.GetElementCount(), 0u );

	VStrongRef<VMGeometryObj> quad = MakeGeometry();
	GeometryTest::BuildQuad( *quad );
	ASSERT_EQ( gpu.OnPreRegister( VRenderingObj::ContextRef( context ), static_cast<VMeshObj *>( quad.Get() ) ), 2 );
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::Buffer );
	EXPECT_EQ( gpu.OnRegister( VRenderingObj::ContextRef( context ), static_cast<VMeshObj *>( quad.Get() ) ), 0 );
	const std::vector<std::string> lines = Lines( 3 );
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_NE( lines[0].find( "Failed to create buffer!" ), std::string::npos ) << lines[0];
	gpu.OnUnregister( VRenderingObj::ContextRef( context ) );
}

// Buffer creation: widths must be multiples of 16 unless rounding is asked for.
TEST_F( MeshTest, BufferWidthsAreMultiplesOfSixteen ) {
	ID3D11Buffer *buffer = nullptr;
	EXPECT_FALSE(
		context->CreateBuffer( &buffer, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 100, nullptr, false ) );
	EXPECT_EQ( buffer, nullptr );
	const std::vector<std::string> lines = Lines( 3 );
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_NE( lines[0].find( "Constant buffer size needs to be a multiple of 16!" ), std::string::npos ) << lines[0];
	ASSERT_TRUE(
		context->CreateBuffer( &buffer, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 100, nullptr, true ) );
	EXPECT_EQ( Width( buffer ), 112u );
	buffer->Release();
	// without a device nothing is made and nothing is said
	context->AttachDevice( nullptr, nullptr );
	EXPECT_FALSE( context->CreateBuffer( &buffer, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 16, nullptr, false ) );
	EXPECT_TRUE( Lines( 3 ).empty() );
}

} // namespace
} // namespace VGE::RenderGpuTest
