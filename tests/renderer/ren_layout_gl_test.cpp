// Input layouts: the topology of a pass, the elements matched between a vertex stage and a GPU
// mesh, the failures that repeat at every draw, one layout per mesh element table, the
// unregistration, and two meshes of different streams drawn through one layout object.
#include <array>

#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vlayoutobj.h"
#include "ren_gpu_test_util.h"

namespace VGE::RenderGpuTest {
namespace {

using GeometryTest::MakeArray;

// clang-format off
const char *const kUvShader = "struct O { float4 p : SV_Position; float2 t : TVERTEX; };\n"
							  "O main(float3 pos : VERTEX, float2 uv : TVERTEX) { O o; o.p = float4(pos, 1.0); o.t = uv; return o; }";
// clang-format on
const char *const kUvColour = "float4 main(float4 p : SV_Position, float2 t : TVERTEX) : SV_Target { return float4(t, 0.0, 1.0); }";

class LayoutTest : public GpuFixture {
protected:
	// A rectangle from x0 to x1 over the whole height in clip space, the same texture
	// coordinates at every corner, with normals or without.
	VStrongRef<DX11_Mesh> Rectangle( float x0, float x1, float u, float v, bool normals ) {
		VStrongRef<VMGeometryObj> geometry( new VMGeometryObj( VWeakRef<VWorld>( world ) ) );
		geometry->SetVertices( 4, MakeArray<float>( { x0, -1, 0, x1, -1, 0, x0, 1, 0, x1, 1, 0 } ) );
		if ( normals ) {
			geometry->SetStream( VMeshObj::Stream_Normals, MakeArray<float>( { 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 } ) );
		}
		geometry->SetStream( VMeshObj::Stream_TexCoords, MakeArray<float>( { u, v, u, v, u, v, u, v } ) );
		EXPECT_TRUE( geometry->SetTriangles( 2, MakeArray<uint32_t>( { 0, 2, 1, 1, 2, 3 } ) ) );
		geometries.push_back( geometry );
		return VStrongRef<DX11_Mesh>( Register( VStrongRef<VMeshObj>( geometry ) ) );
	}
	static VStrongRef<DX11_Layout> NewLayout() { return VStrongRef<DX11_Layout>( new DX11_Layout() ); }
	VRenderingObj::ContextRef Self() const { return VRenderingObj::ContextRef( context ); }

	std::vector<VStrongRef<VMGeometryObj>> geometries;
};

// A geometry stage gives points even beside a hull stage; a hull stage alone patches of three
// control points; neither, triangles. The domain and fragment stages play no part.
TEST_F( LayoutTest, TheStagesOfThePassChooseTheTopology ) {
	const VStrongRef<DX11_Mesh> mesh = Rectangle( -1, 1, 0, 0, true );
	const VStrongRef<DX11_VertexShader> vs = MakeStage<DX11_VertexShader>( kUvShader );
	const VStrongRef<DX11_GeometryShader> gs( new DX11_GeometryShader() );
	const VStrongRef<DX11_HullShader> hs( new DX11_HullShader() );
	struct Row {
		bool geometry, hull;
		uint32_t topology;
	};
	const Row rows[] = { { true, true, 1 }, { true, false, 1 }, { false, true, 35 }, { false, false, 4 } };
	for ( const Row &row : rows ) {
		const VStrongRef<DX11_Layout> layout = NewLayout();
		EXPECT_EQ( layout->GetInputTopology( 5 ), 0u );
		layout->PrepareVertexLayout(
			Self(), 5, mesh, row.geometry ? gs : VStrongRef<DX11_GeometryShader>(), row.hull ? hs : VStrongRef<DX11_HullShader>(), vs );
		EXPECT_EQ( layout->GetInputTopology( 5 ), row.topology ) << row.geometry << row.hull;
		EXPECT_NE( layout->GetVertexLayout( 5 ), nullptr );
		EXPECT_EQ( layout->GetInputTopology( 4 ), 0u ) << "other passes stay unprepared";
	}
	EXPECT_TRUE( Lines( 3 ).empty() );
}

// The shader's inputs in its own order, each the mesh's element of equal name and index, with
// the mesh's format and offset.
TEST_F( LayoutTest, ShaderInputsTakeTheMeshElementsOfTheirSemantics ) {
	const VStrongRef<DX11_Mesh> mesh = Rectangle( -1, 1, 0, 0, true );
	const VStrongRef<DX11_VertexShader> vs = MakeStage<DX11_VertexShader>( kUvShader );
	ID3DBlob *code = vs->GetActiveBytecode();
	ASSERT_NE( code, nullptr );
	D3D11_INPUT_ELEMENT_DESC inputs[DX11_DeviceOwner::kMaxInputs];
	uint32_t count = 0;
	ASSERT_TRUE( DX11_DeviceOwner::MatchInputElements(
		mesh->GetElements(), mesh->GetElementCount(), code->GetBufferPointer(), code->GetBufferSize(), inputs, count ) );
	ASSERT_EQ( count, 2u );
	EXPECT_STREQ( inputs[0].SemanticName, "VERTEX" );
	EXPECT_EQ( inputs[0].AlignedByteOffset, 0u );
	EXPECT_EQ( inputs[0].Format, DXGI_FORMAT_R32G32B32_FLOAT );
	EXPECT_STREQ( inputs[1].SemanticName, "TVERTEX" );
	EXPECT_EQ( inputs[1].AlignedByteOffset, 24u );
	EXPECT_EQ( inputs[1].Format, DXGI_FORMAT_R32G32_FLOAT );
}

// Inputs the mesh cannot feed fail at every draw with the same line; a pass outside 0-18 is
// refused by each operation; a draw without mesh or vertex code does nothing.
TEST_F( LayoutTest, FailuresRepeatAtEveryDrawAndBadPassesAreRefused ) {
	const VStrongRef<DX11_Mesh> withoutNormals = Rectangle( -1, 1, 0, 0, false );
	struct Row {
		const char *label;
		const char *source;
	};
	const Row rows[] = {
		{ "NORMAL on a mesh without normals",
			"float4 main(float3 p : VERTEX, float3 n : NORMAL) : SV_Position { return float4(p + n, 1.0); }" },
		{ "TVERTEX index 1", "float4 main(float3 p : VERTEX, float2 t : TVERTEX1) : SV_Position { return float4(p, t.x); }" },
		{ "a system value", "float4 main(float3 p : VERTEX, uint id : SV_VertexID) : SV_Position { return float4(p, float(id)); }" },
	};
	for ( const Row &row : rows ) {
		SCOPED_TRACE( row.label );
		const VStrongRef<DX11_VertexShader> vs = MakeStage<DX11_VertexShader>( row.source );
		const VStrongRef<DX11_Layout> layout = NewLayout();
		log.Take();
		for ( int frame = 0; frame < 2; ++frame ) {
			layout->PrepareVertexLayout( Self(), 0, withoutNormals, {}, {}, vs );
			EXPECT_EQ( layout->GetVertexLayout( 0 ), nullptr );
			EXPECT_EQ( layout->GetInputTopology( 0 ), 4u ) << "the topology stays";
		}
		EXPECT_EQ( log.Count( 3, "Failed to fill shader input!" ), 2u );
		EXPECT_EQ( layout->GetLayoutCount( 0 ), 0u );
	}

	const VStrongRef<DX11_VertexShader> vs = MakeStage<DX11_VertexShader>( kUvShader );
	const VStrongRef<DX11_Layout> layout = NewLayout();
	log.Take();
	layout->PrepareVertexLayout( Self(), 19, withoutNormals, {}, {}, vs );
	EXPECT_EQ( layout->GetInputTopology( 19 ), 0u );
	EXPECT_EQ( layout->GetVertexLayout( -1 ), nullptr );
	EXPECT_EQ( layout->GetVertexLayout( 19, *withoutNormals ), nullptr );
	const auto lines = Lines( 3 );
	ASSERT_EQ( lines.size(), 4u );
	EXPECT_NE( lines[0].find( RenderBuildTest::InBuild( "DX11_Layout::PrepareVertexLayout Invalid shader pass 19." ) ), std::string::npos )
		<< lines[0];
	EXPECT_NE( lines[1].find( RenderBuildTest::InBuild( "DX11_Layout::GetInputTopology Invalid shader pass 19." ) ), std::string::npos )
		<< lines[1];
	EXPECT_NE( lines[2].find( RenderBuildTest::InBuild( "DX11_Layout::GetVertexLayout Invalid shader pass -1." ) ), std::string::npos )
		<< lines[2];

	// nothing to build from: no mesh, no vertex stage, or a vertex stage without code
	layout->PrepareVertexLayout( Self(), 0, VStrongRef<DX11_Mesh>(), {}, {}, vs );
	layout->PrepareVertexLayout( Self(), 0, withoutNormals, {}, {}, VStrongRef<DX11_VertexShader>() );
	layout->PrepareVertexLayout( Self(), 0, withoutNormals, {}, {}, VStrongRef<DX11_VertexShader>( new DX11_VertexShader() ) );
	layout->PrepareVertexLayout( VRenderingObj::ContextRef(), 0, withoutNormals, {}, {}, vs );
	EXPECT_EQ( layout->GetInputTopology( 0 ), 0u );
	EXPECT_EQ( layout->GetVertexLayout( 0 ), nullptr );
	EXPECT_TRUE( log.Take().empty() );

	// a device that refuses the layout
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::InputLayout );
	layout->PrepareVertexLayout( Self(), 0, withoutNormals, {}, {}, vs );
	EXPECT_EQ( layout->GetVertexLayout( 0 ), nullptr );
	EXPECT_EQ( log.Count( 3, "Failed to create input layout!" ), 1u );
	layout->PrepareVertexLayout( Self(), 0, withoutNormals, {}, {}, vs );
	EXPECT_NE( layout->GetVertexLayout( 0 ), nullptr ) << "tried again at the next draw";
}

// Meshes with equal element tables share one input layout per pass; another table gets its
// own, once. Unregistering unbinds the context's layout and unprepares every pass.
TEST_F( LayoutTest, OneInputLayoutPerElementTableUntilUnregistered ) {
	const VStrongRef<DX11_Mesh> full = Rectangle( -1, 0, 0, 0, true ), fullToo = Rectangle( 0, 1, 0, 0, true );
	const VStrongRef<DX11_Mesh> lean = Rectangle( -1, 1, 0, 0, false );
	const VStrongRef<DX11_VertexShader> vs = MakeStage<DX11_VertexShader>( kUvShader );
	const VStrongRef<DX11_Layout> layout =
		DynamicCastLayout( Register( VStrongRef<VLayoutObj>( new VLayoutObj( VWeakRef<VWorld>( world ), 7 ) ) ) );
	ASSERT_TRUE( layout.IsValid() );
	layout->PrepareVertexLayout( Self(), 2, full, {}, {}, vs );
	ID3D11InputLayout *first = layout->GetVertexLayout( 2 );
	ASSERT_NE( first, nullptr );
	layout->PrepareVertexLayout( Self(), 2, fullToo, {}, {}, vs );
	EXPECT_EQ( layout->GetVertexLayout( 2 ), first );
	layout->PrepareVertexLayout( Self(), 2, lean, {}, {}, vs );
	ID3D11InputLayout *second = layout->GetVertexLayout( 2 );
	EXPECT_NE( second, nullptr );
	EXPECT_NE( second, first );
	layout->PrepareVertexLayout( Self(), 2, full, {}, {}, vs );
	EXPECT_EQ( layout->GetVertexLayout( 2 ), first );
	EXPECT_EQ( layout->GetVertexLayout( 2, *lean ), second );
	EXPECT_EQ( layout->GetLayoutCount( 2 ), 2u );
	layout->PrepareVertexLayout( Self(), 3, lean, {}, {}, vs );
	EXPECT_EQ( layout->GetLayoutCount( 3 ), 1u ) << "each pass its own";

	d3dgl::SetCallLogForTest( true );
	context->SetInputLayout( first );
	context->SetInputLayout( first );
	EXPECT_EQ( context->GetBoundInputLayout(), first );
	EXPECT_EQ( d3dgl::CallLogForTest(), std::vector<std::string>{ "IASetInputLayout" } ) << "a repeat binds nothing";
	layout->OnUnregister( Self() );
	EXPECT_EQ( context->GetBoundInputLayout(), nullptr );
	EXPECT_EQ( d3dgl::CallLogForTest(), ( std::vector<std::string>{ "IASetInputLayout", "IASetInputLayout" } ) );
	for ( int32_t pass = 0; pass < DX11_Layout::kPassCount; ++pass ) {
		EXPECT_EQ( layout->GetInputTopology( pass ), 0u );
		EXPECT_EQ( layout->GetVertexLayout( pass ), nullptr );
		EXPECT_EQ( layout->GetLayoutCount( pass ), 0u );
	}
	EXPECT_TRUE( Lines( 3 ).empty() );
}

// Two meshes of different streams, (positions, normals, texture coordinates) and (positions,
// texture coordinates), drawn through one layout object in one pass: each shows its own texture
// coordinates, read from its own offsets.
TEST_F( LayoutTest, MeshesOfDifferentStreamsDrawTheirOwnTextureCoordinates ) {
	const VStrongRef<DX11_Mesh> left = Rectangle( -1, 0, 0.25f, 0.75f, true );
	const VStrongRef<DX11_Mesh> right = Rectangle( 0, 1, 0.5f, 0.125f, false );
	ASSERT_EQ( left->GetStride(), 32u );
	ASSERT_EQ( right->GetStride(), 20u );
	const VStrongRef<DX11_VertexShader> vs = MakeStage<DX11_VertexShader>( kUvShader );
	const VStrongRef<DX11_FragmentShader> ps = MakeStage<DX11_FragmentShader>( kUvColour );
	const VStrongRef<DX11_Layout> layout = NewLayout();

	D3D11_TEXTURE2D_DESC targetDesc = { 8, 4, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, { 1, 0 }, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET,
		0, 0 };
	ID3D11Texture2D *target = nullptr;
	ID3D11RenderTargetView *rtv = nullptr;
	ID3D11RasterizerState *noCull = nullptr;
	ASSERT_EQ( device->CreateTexture2D( &targetDesc, nullptr, &target ), S_OK );
	ASSERT_EQ( device->CreateRenderTargetView( target, nullptr, &rtv ), S_OK );
	D3D11_RASTERIZER_DESC rasterizer = {};
	rasterizer.FillMode = D3D11_FILL_SOLID;
	rasterizer.CullMode = D3D11_CULL_NONE;
	rasterizer.DepthClipEnable = TRUE;
	ASSERT_EQ( device->CreateRasterizerState( &rasterizer, &noCull ), S_OK );
	const float black[4] = { 0, 0, 0, 0 };
	const D3D11_VIEWPORT viewport = { 0, 0, 8, 4, 0, 1 };
	immediate->ClearRenderTargetView( rtv, black );
	immediate->OMSetRenderTargets( 1, &rtv, nullptr );
	immediate->RSSetViewports( 1, &viewport );
	immediate->RSSetState( noCull );
	immediate->VSSetShader( vs->GetShader(), nullptr, 0 );
	immediate->PSSetShader( ps->GetShader(), nullptr, 0 );
	for ( const VStrongRef<DX11_Mesh> &mesh : { left, right } ) {
		layout->PrepareVertexLayout( Self(), 0, mesh, {}, {}, vs );
		ASSERT_NE( layout->GetVertexLayout( 0 ), nullptr );
		immediate->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY( layout->GetInputTopology( 0 ) ) );
		context->SetInputLayout( layout->GetVertexLayout( 0 ) );
		mesh->Draw( Self() );
	}
	const std::vector<uint8_t> bytes = ReadLevel( target, 0, 8 * 16, 4 );
	ASSERT_EQ( bytes.size(), 512u );
	const auto pixel = [&]( int x, int y ) {
		std::array<float, 4> texel;
		std::memcpy( texel.data(), &bytes[size_t( y * 8 + x ) * 16], 16 );
		return texel;
	};
	for ( int y = 0; y < 4; ++y ) {
		EXPECT_EQ( pixel( 1, y ), ( std::array<float, 4>{ 0.25f, 0.75f, 0, 1 } ) ) << "left, row " << y;
		EXPECT_EQ( pixel( 6, y ), ( std::array<float, 4>{ 0.5f, 0.125f, 0, 1 } ) ) << "right, row " << y;
	}
	layout->OnUnregister( Self() );
	immediate->ClearState();
	for ( IUnknown *object : std::initializer_list<IUnknown *>{ noCull, rtv, target } ) {
		object->Release();
	}
}

} // namespace
} // namespace VGE::RenderGpuTest
