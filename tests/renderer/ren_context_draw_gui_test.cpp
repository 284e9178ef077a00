// Object drawing through a rendering context: which entries a pass draws and with which pick
// colour, what an incomplete shader group or a mesh without the vertex stage's inputs draws
// (nothing), the shadow map as a texture while it is drawn, a generated-shader material that
// draws once its variant task and registrations ran, and screen quads fitted to the screen.
#include <filesystem>

#include "engine/base/renderersharednames.h"
#include "engine/resource/vlayoutobj.h"
#include "engine_geometry/geometry_test_util.h"
#include "ren_frame_test_util.h"
#include "ren_mesh.h"

namespace VGE::RenderContextTest {
namespace {

// Red and green: a quarter of the pick colour's list positions; blue 1.
const std::string kPickFragment = ColourFragmentShader( "float4( pickColor.x * 0.25, pickColor.y * 0.25, 1.0, 1.0 )" );

class DrawTest : public FrameFixture {
protected:
	// The scene list of the map through the camera.
	void BuildSceneList( VRenderList &list ) {
		map->UpdateWorldMatrices();
		list.Reset( camera->GetProjectionMatrix() );
		dx->BuildRenderList( list, camera->GetWorldMatrix(), VStrongRef<VBasicObj>( map ),
			VRenderingContext::SceneFilter( &DX11_RenderingContext_FilterScene ) );
	}
	// The pixel at the centre of a box as the camera at (0, -6, 0) sees it: the box's x and z on
	// the screen plane through the origin.
	Rgba PixelOf( const std::vector<Rgba> &pixels, const VVector3nrf &centre ) {
		const VMatrixT4nrf projection = camera->GetProjectionMatrix();
		const VMatrixT4nrf view = camera->GetWorldMatrix();
		VMatrixT4nrf both;
		projection.Multiply( both, view ); // view first, then the projection
		VVector3nrf clip;
		both.TransformCoord( clip, centre );
		const uint32_t x = uint32_t( ( clip.x * 0.5f + 0.5f ) * kWidth );
		const uint32_t y = uint32_t( ( 0.5f - clip.y * 0.5f ) * kHeight );
		return At( pixels, x, y );
	}
};

// Opaque boxes in the first list get red 1, 2, 3 by list position (the farthest first), the
// transparent ones green 1, 2. The G-buffer passes draw only the opaque list's mesh entries, the
// composite passes only the transparent list.
TEST_F( DrawTest, PassesFilterTheListsAndPickColoursCountListPositions ) {
	const VStrongRef<VMaterialObj> opaque = OwnMaterial( kPickFragment );
	const VStrongRef<VMaterialObj> transparent = OwnMaterial( kPickFragment, VMaterialObj::Flag_Transparent );
	const VVector3nrf opaqueAt[3] = { { -2.0f, 3.0f, 1.0f }, { 0.0f, 2.0f, 1.0f }, { 2.0f, 1.0f, 1.0f } }; // farthest first
	const VVector3nrf transparentAt[2] = { { -1.5f, 2.0f, -1.0f }, { 1.5f, 1.0f, -1.0f } };
	for ( const VVector3nrf &at : opaqueAt ) {
		Box( at, { 0.3f, 0.3f, 0.3f }, opaque );
	}
	for ( const VVector3nrf &at : transparentAt ) {
		Box( at, { 0.3f, 0.3f, 0.3f }, transparent );
	}
	VRenderList list;
	BuildSceneList( list );
	ASSERT_EQ( list.meshes.GetCount(), 3u );
	ASSERT_EQ( list.transparentMeshes.GetCount(), 2u );
	const VVector3nrf eye = camera->GetEyePosition();
	const VMatrixT4nrf view = camera->GetWorldMatrix();

	struct Row {
		int32_t pass;
		bool opaqueDrawn, transparentDrawn;
	};
	for ( const Row row : { Row{ 0, true, true }, Row{ 2, true, false }, Row{ 4, false, true }, Row{ 6, true, true }, Row{ 16, true, true },
			  Row{ 18, true, true } } ) {
		SCOPED_TRACE( "pass " + std::to_string( row.pass ) );
		const uint64_t expected = ( row.opaqueDrawn ? 3 : 0 ) + ( row.transparentDrawn ? 2 : 0 );
		ASSERT_TRUE( DrawUntil( [&]() { dx->DrawRenderList( row.pass, eye, view, list ); }, expected ) );
		const std::vector<Rgba> pixels = ReadBackBuffer();
		ASSERT_FALSE( pixels.empty() );
		for ( int index = 0; index < 3; ++index ) {
			const Rgba seen = PixelOf( pixels, opaqueAt[index] );
			const Rgba wanted = row.opaqueDrawn ? Rgba{ uint8_t( ( index + 1 ) * 64 ), 0, 255, 255 } : Rgba{ 0, 0, 0, 255 };
			EXPECT_NEAR( seen.r, wanted.r, 1 ) << "opaque " << index;
			EXPECT_EQ( seen.g, wanted.g ) << "opaque " << index;
			EXPECT_EQ( seen.b, wanted.b ) << "opaque " << index;
		}
		for ( int index = 0; index < 2 && row.transparentDrawn; ++index ) {
			const Rgba seen = PixelOf( pixels, transparentAt[index] );
			EXPECT_EQ( seen.r, 0 ) << "transparent " << index;
			EXPECT_NEAR( seen.g, ( index + 1 ) * 64, 1 ) << "transparent " << index;
			EXPECT_EQ( seen.b, 255 ) << "transparent " << index;
		}
		for ( int index = 0; index < 2 && !row.transparentDrawn; ++index ) {
			EXPECT_EQ( PixelOf( pixels, transparentAt[index] ), ( Rgba{ 0, 0, 0, 255 } ) ) << "transparent " << index;
		}
	}
	ExpectNoErrors();
}

// What each draw binds, read back from the layer: the wireframe passes fill in wireframe, the
// shadow pass culls the front faces of "Backface Cull" geometry and other passes its back
// faces; the material picks blend and depth states unless lights accumulate, which forces the
// additive blend without depth test or write.
TEST_F( DrawTest, EachDrawBindsTheStatesOfItsPassAndMaterial ) {
	struct Row {
		int32_t pass;
		uint32_t materialFlags;
		uint32_t geometryFlags;
		bool accumulation;
		D3D11_FILL_MODE fill;
		D3D11_CULL_MODE cull;
		ID3D11BlendState *( DX11_RenderingContext::*blend )() const;
		ID3D11DepthStencilState *( DX11_RenderingContext::*depth )() const;
	};
	using RC = DX11_RenderingContext;
	const uint32_t cull = VGeometryObj::BackfaceCull;
	const Row rows[] = {
		{ 0, 0, 0, false, D3D11_FILL_SOLID, D3D11_CULL_NONE, nullptr, &RC::GetNormalDepthTest },
		{ 0, 0, cull, false, D3D11_FILL_SOLID, D3D11_CULL_BACK, nullptr, &RC::GetNormalDepthTest },
		{ 1, 0, cull, false, D3D11_FILL_WIREFRAME, D3D11_CULL_NONE, nullptr, &RC::GetNormalDepthTest },
		{ 3, 0, 0, false, D3D11_FILL_WIREFRAME, D3D11_CULL_NONE, nullptr, &RC::GetNormalDepthTest },
		{ 5, VMaterialObj::Flag_Transparent, 0, false, D3D11_FILL_WIREFRAME, D3D11_CULL_NONE, &RC::GetAlphaBlend, &RC::GetNormalDepthTest },
		{ 9, 0, cull, false, D3D11_FILL_WIREFRAME, D3D11_CULL_NONE, nullptr, &RC::GetNormalDepthTest },
		{ 17, 0, 0, false, D3D11_FILL_WIREFRAME, D3D11_CULL_NONE, nullptr, &RC::GetNormalDepthTest },
		{ 7, 0, cull, false, D3D11_FILL_SOLID, D3D11_CULL_FRONT, nullptr, &RC::GetNormalDepthTest },
		{ 7, 0, 0, false, D3D11_FILL_SOLID, D3D11_CULL_NONE, nullptr, &RC::GetNormalDepthTest },
		{ 2, VMaterialObj::Flag_NoDepthTest, cull, false, D3D11_FILL_SOLID, D3D11_CULL_BACK, nullptr, &RC::GetDisabledDepthTest },
		{ 0, VMaterialObj::Flag_NoDepthWrite, 0, false, D3D11_FILL_SOLID, D3D11_CULL_NONE, nullptr, &RC::GetDisabledDepthWrite },
		{ 0, VMaterialObj::Flag_Transparent | VMaterialObj::Flag_NoDepthTest, 0, true, D3D11_FILL_SOLID, D3D11_CULL_NONE,
			&RC::GetAdditiveBlend, &RC::GetDisabledDepthTestAndWrite },
		{ 1, 0, cull, true, D3D11_FILL_WIREFRAME, D3D11_CULL_NONE, &RC::GetAdditiveBlend, &RC::GetDisabledDepthTestAndWrite },
	};
	d3dgl::SetDrawProbeForTest( true );
	for ( const Row &row : rows ) {
		SCOPED_TRACE( "pass " + std::to_string( row.pass ) + " material " + std::to_string( row.materialFlags ) + " geometry " +
					  std::to_string( row.geometryFlags ) + ( row.accumulation ? " accumulating" : "" ) );
		const VStrongRef<VMaterialObj> material = OwnMaterial( kPickFragment, row.materialFlags );
		const VStrongRef<VMGeometryObj> box = Box( { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.5f }, material );
		box->ClearGeometryFlags( cull );
		box->SetGeometryFlags( row.geometryFlags );
		dx->SetLightAccumulationMode( row.accumulation );
		ASSERT_TRUE( DrawUntil(
			[&]() {
			dx->DrawGeometryObj( row.pass, camera->GetProjectionMatrix(), camera->GetEyePosition(), camera->GetWorldMatrix(),
				VStrongRef<VGeometryObj>( box ), VVector4nrf( 1.0f, 0.0f, 0.0f, 1.0f ) );
			},
			1 ) );
		dx->SetLightAccumulationMode( false );
		d3dgl::DrawProbe probe;
		ASSERT_TRUE( d3dgl::DrawProbeForTest( &probe ) );
		EXPECT_TRUE( probe.indexed );
		EXPECT_EQ( probe.count, 36u );
		EXPECT_EQ( probe.rasterizerDesc.FillMode, row.fill );
		EXPECT_EQ( probe.rasterizerDesc.CullMode, row.cull );
		EXPECT_EQ( probe.blend, row.blend == nullptr ? nullptr : ( dx->*row.blend )() );
		EXPECT_EQ( probe.depthStencil, ( dx->*row.depth )() );
		EXPECT_EQ( probe.stencilRef, 0u );
		EXPECT_NE( probe.vs, nullptr );
		EXPECT_NE( probe.ps, nullptr );
		EXPECT_EQ( probe.hs, nullptr );
		EXPECT_EQ( probe.stages[0].constantBuffers[0], dx->GetConstantBuffer( 0 ) );
		EXPECT_EQ( probe.stages[4].constantBuffers[2], dx->GetConstantBuffer( 2 ) );
		EXPECT_EQ( probe.topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
		box->RemoveFromParent();
	}
	d3dgl::SetDrawProbeForTest( false );
}

// A geometry object whose box (its subtree's) is outside the view is skipped with its subtree;
// one whose box reaches into the view is drawn and passes the walk on, as does an object that
// is no geometry.
TEST_F( DrawTest, GeometryTreesAreCulledAtTheirGeometry ) {
	const VStrongRef<VMaterialObj> material = OwnMaterial( kPickFragment );
	const VStrongRef<VBasicObj> group( new VBasicObj( VWeakRef<VWorld>( world ) ) );
	Box( { 0.0f, 0.0f, 0.0f }, { 0.3f, 0.3f, 0.3f }, material, group );
	const VStrongRef<VMGeometryObj> outside = Box( { 60.0f, 0.0f, 0.0f }, { 0.3f, 0.3f, 0.3f }, material, group );
	Box( { 10.0f, 0.0f, 1.0f }, { 0.3f, 0.3f, 0.3f }, material, VStrongRef<VBasicObj>( outside ) ); // at (70, 0, 1)
	group->UpdateWorldMatrices();
	VFrustum frustum;
	frustum.FromMatrices( camera->GetProjectionMatrix(), camera->GetWorldMatrix() );
	const auto draw = [&]() {
		dx->DrawGeometryTree( 0, camera->GetProjectionMatrix(), camera->GetEyePosition(), camera->GetWorldMatrix(), frustum, group );
	};
	ASSERT_TRUE( DrawUntil( draw, 1 ) );
	Drain();
	BindAndClearMain( kClearBlack );
	EXPECT_EQ( DrawCounted( draw ), 1u );
	const std::vector<Rgba> pixels = ReadBackBuffer();
	EXPECT_EQ( PixelOf( pixels, { 0.0f, 0.0f, 0.0f } ), ( Rgba{ 0, 0, 255, 255 } ) ) << "drawn with pick colour 0";
	EXPECT_EQ( PixelOf( pixels, { 0.0f, 0.0f, 1.0f } ), ( Rgba{ 0, 0, 0, 255 } ) );
	// a child in view makes its parent's box reach into the view: both are drawn, the other
	// child stays out
	Box( { -60.0f, 0.0f, 1.0f }, { 0.3f, 0.3f, 0.3f }, material, VStrongRef<VBasicObj>( outside ) ); // at (0, 0, 1)
	group->UpdateWorldMatrices();
	ASSERT_TRUE( DrawUntil( draw, 3 ) );
	EXPECT_EQ( PixelOf( ReadBackBuffer(), { 0.0f, 0.0f, 1.0f } ), ( Rgba{ 0, 0, 255, 255 } ) );
}

// A hull stage without a domain stage, and a vertex stage reading NORMAL on a mesh that has
// none, draw nothing however long the queues run; a complete material beside them does draw.
TEST_F( DrawTest, IncompleteStagesAndMissingInputsDrawNothing ) {
	const VStrongRef<VMaterialObj> good = OwnMaterial( kPickFragment );
	const VStrongRef<VMaterialObj> hullOnly = OwnMaterial( kPickFragment );
	const VStrongRef<VShaderObj> hull = Shader( 11, R"(
struct Patch { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
struct Point { float4 position : SV_Position; };
Patch Constants( InputPatch<Point, 3> patch ) { Patch p; p.edges[0] = p.edges[1] = p.edges[2] = 1; p.inside = 1; return p; }
[domain( "tri" )] [partitioning( "integer" )] [outputtopology( "triangle_cw" )] [outputcontrolpoints( 3 )] [patchconstantfunc( "Constants" )]
Point main( InputPatch<Point, 3> patch, uint id : SV_OutputControlPointID ) { return patch[id]; }
)" );
	hullOnly->GetShaderGroup()->SetShader( 0, 1, hull );
	const VStrongRef<VMaterialObj> normals = OwnMaterial( kPickFragment, 0, {}, R"(
float4 main( float3 position : VERTEX, float3 normal : NORMAL ) : SV_Position {
	return mul( mul( mul( float4( position + normal * 0.0, 1.0 ), world ), view ), projection );
}
)" );
	const VStrongRef<VMGeometryObj> drawn = Box( { 0.0f, 0.0f, 0.0f }, { 0.3f, 0.3f, 0.3f }, good );
	Box( { -1.5f, 0.0f, 0.0f }, { 0.3f, 0.3f, 0.3f }, hullOnly );
	Box( { 1.5f, 0.0f, 0.0f }, { 0.3f, 0.3f, 0.3f }, normals );
	VRenderList list;
	BuildSceneList( list );
	ASSERT_EQ( list.meshes.GetCount(), 3u );
	const VVector3nrf eye = camera->GetEyePosition();
	const VMatrixT4nrf view = camera->GetWorldMatrix();
	const auto draw = [&]() { dx->DrawRenderList( 0, eye, view, list ); };
	ASSERT_TRUE( DrawUntil( draw, 1 ) );
	// every stage and layout has had its turn: still only the complete one
	Drain();
	for ( int round = 0; round < 3; ++round ) {
		BindAndClearMain( kClearBlack );
		const uint64_t vertices = dx->GetVerticesDrawn();
		EXPECT_EQ( DrawCounted( draw ), 1u );
		EXPECT_EQ( dx->GetVerticesDrawn() - vertices, 8u );
		Drain();
	}
	const std::vector<Rgba> pixels = ReadBackBuffer();
	EXPECT_EQ( PixelOf( pixels, { -1.5f, 0.0f, 0.0f } ), ( Rgba{ 0, 0, 0, 255 } ) );
	EXPECT_EQ( PixelOf( pixels, { 1.5f, 0.0f, 0.0f } ), ( Rgba{ 0, 0, 0, 255 } ) );
	EXPECT_EQ( PixelOf( pixels, { 0.0f, 0.0f, 0.0f } ).b, 255 );
}

// A material naming "shadowMap0" gets the shadow map's depth view in every pass but the shadow
// pass; names of the context's targets are helper names even where the target is missing.
TEST_F( DrawTest, ShadowMapIsNoTextureWhileItIsDrawn ) {
	ASSERT_TRUE( FramesUntil( []() { return true; } ) ); // makes the targets
	ASSERT_TRUE( dx->GetShadowMap().IsValid() );
	ID3D11ShaderResourceView *const shadowView = dx->GetShadowMap()->GetDepthView();
	ASSERT_NE( shadowView, nullptr );
	bool helper = false;
	EXPECT_EQ( dx->FindHelperTarget( 7, RendererSharedNames::shadowMap0, &helper ), nullptr );
	EXPECT_TRUE( helper );
	EXPECT_EQ( dx->FindHelperTarget( 0, RendererSharedNames::shadowMap0, &helper ), shadowView );
	EXPECT_EQ( dx->FindHelperTarget( 2, RendererSharedNames::defGBufferTexture[3], &helper ),
		dx->GetScreenTarget( DX11_RenderingContext::Target_GBuffer3 )->GetColorView() );
	EXPECT_TRUE( helper );
	EXPECT_EQ( dx->FindHelperTarget( 0, VString( "/data/Textures/stone.dds" ), &helper ), nullptr );
	EXPECT_FALSE( helper );
	EXPECT_EQ( dx->FindHelperTarget( 0, VString(), &helper ), nullptr );
	EXPECT_FALSE( helper );

	const VStrongRef<VMaterialObj> material = OwnMaterial( kPickFragment );
	material->SetTexturePath( 0, RendererSharedNames::shadowMap0 );
	const VStrongRef<VMGeometryObj> box = Box( { 0.0f, 0.0f, 0.0f }, { 0.3f, 0.3f, 0.3f }, material );
	VRenderList list;
	BuildSceneList( list );
	for ( const int32_t pass : { 0, 7 } ) {
		ASSERT_TRUE( DrawUntil( [&]() { dx->DrawRenderList( pass, camera->GetEyePosition(), camera->GetWorldMatrix(), list ); }, 1 ) )
			<< pass;
		EXPECT_EQ( dx->GetShaderResource( 0 ), pass == 7 ? nullptr : shadowView ) << pass;
		for ( uint32_t slot = 1; slot < DX11_DeviceOwner::kTextureSlots; ++slot ) {
			EXPECT_EQ( dx->GetShaderResource( slot ), nullptr ) << "empty path, slot " << slot;
		}
	}
}

// The first draw of a generated-shader material makes its variant group and queues the task
// that composes the shaders; once the task and the registrations ran, it draws, with the
// layout recorded by the material and the object.
TEST_F( DrawTest, GeneratedShaderMaterialDrawsOnceItsVariantIsReady ) {
	std::filesystem::create_directories( root.Path() / "data/Helpers" );
	std::filesystem::copy_file(
		std::filesystem::path( VELMOR_ROOT_DIR ) / "data/Helpers/Helpers.shp", root.Path() / "data/Helpers/Helpers.shp" );
	const VStrongRef<VMaterialObj> material(
		new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	material->SetFlags( VMaterialObj::Flag_GeneratedShader );
	material->SetDiffuseColor( 1.0f, 0.0f, 0.0f, 1.0f );
	const VStrongRef<VMGeometryObj> box = Box( { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.5f }, material );
	VRenderList list;
	BuildSceneList( list );
	const VVector3nrf eye = camera->GetEyePosition();
	const VMatrixT4nrf view = camera->GetWorldMatrix();

	// the mesh registers first; the draw after it makes the variant group
	const auto draw = [&]() { return DrawCounted( [&]() { dx->DrawRenderList( 0, eye, view, list ); } ); };
	BindAndClearMain( kClearBlack );
	for ( int round = 0; round < 100 && world->GetLayoutRegistry().GetEntryCount() == 0; ++round ) {
		EXPECT_EQ( draw(), 0u );
		if ( world->GetLayoutRegistry().GetEntryCount() == 0 ) {
			Drain();
		}
	}
	ASSERT_EQ( world->GetLayoutRegistry().GetEntryCount(), 1u );
	EXPECT_EQ( world->GetWorkerTaskCount(), 1u ) << "the variant task";
	EXPECT_EQ( material->GetLayoutCount(), 1u );
	EXPECT_EQ( box->GetLayoutCount(), 1u );
	// a second draw before the task ran queues nothing more
	EXPECT_EQ( draw(), 0u );
	EXPECT_EQ( world->GetWorkerTaskCount(), 1u );

	ASSERT_TRUE( DrawUntil( [&]() { dx->DrawRenderList( 0, eye, view, list ); }, 1 ) );
	const Rgba centre = PixelOf( ReadBackBuffer(), { 0.0f, 0.0f, 0.0f } );
	EXPECT_GT( centre.r, 0 ) << centre;
	EXPECT_EQ( centre.g, 0 ) << centre;
	EXPECT_EQ( material->GetLayoutCount(), 1u );
	EXPECT_EQ( world->GetLayoutRegistry().GetEntryCount(), 1u );
	ExpectNoErrors();
}

// A variant group whose first material went before the group's task ran is composed for the
// next material of the same key that draws it: the layout, which the box's mesh keeps, is not
// left uncomposed for good.
TEST_F( DrawTest, VariantLeftByItsFirstMaterialIsComposedForTheNext ) {
	std::filesystem::create_directories( root.Path() / "data/Helpers" );
	std::filesystem::copy_file(
		std::filesystem::path( VELMOR_ROOT_DIR ) / "data/Helpers/Helpers.shp", root.Path() / "data/Helpers/Helpers.shp" );
	const auto red = [&]() {
		const VStrongRef<VMaterialObj> material(
			new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		material->SetFlags( VMaterialObj::Flag_GeneratedShader );
		material->SetDiffuseColor( 1.0f, 0.0f, 0.0f, 1.0f );
		return material;
	};
	VStrongRef<VMaterialObj> first = red();
	const VStrongRef<VMGeometryObj> box = Box( { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.5f }, first );
	VRenderList list;
	BuildSceneList( list );
	const VVector3nrf eye = camera->GetEyePosition();
	const VMatrixT4nrf view = camera->GetWorldMatrix();
	const auto draw = [&]() { dx->DrawRenderList( 0, eye, view, list ); };
	BindAndClearMain( kClearBlack );
	for ( int round = 0; round < 100 && world->GetLayoutRegistry().GetEntryCount() == 0; ++round ) {
		EXPECT_EQ( DrawCounted( draw ), 0u );
		if ( world->GetLayoutRegistry().GetEntryCount() == 0 ) {
			Drain();
		}
	}
	ASSERT_EQ( world->GetLayoutRegistry().GetEntryCount(), 1u );
	ASSERT_EQ( world->GetWorkerTaskCount(), 1u ) << "the variant task";

	// an equal material takes the first one's place before the task runs
	const VStrongRef<VMaterialObj> second = red();
	ASSERT_EQ( second->GetMaterialKey(), first->GetMaterialKey() );
	box->SetMaterial( second );
	const VWeakRef<VMaterialObj> watch( first );
	first.Release();
	ASSERT_TRUE( watch.IsExpired() );
	Drain();
	ASSERT_EQ( world->GetLayoutRegistry().GetEntryCount(), 1u ) << "the mesh keeps the layout";

	ASSERT_TRUE( DrawUntil( draw, 1 ) );
	const Rgba centre = PixelOf( ReadBackBuffer(), { 0.0f, 0.0f, 0.0f } );
	EXPECT_GT( centre.r, 0 ) << centre;
	EXPECT_EQ( centre.g, 0 ) << centre;
	EXPECT_EQ( world->GetLayoutRegistry().GetEntryCount(), 1u );
	ExpectNoErrors();
}

// A generated-shader material keyed while no context exists (the map's materials loaded before
// the view opened) is drawn by the first context made afterwards, and again by a context made
// after that one was dropped: each new context registers the variant's stages it has not seen.
TEST_F( DrawTest, MaterialKeyedBeforeTheContextIsDrawnByEveryLaterContext ) {
	std::filesystem::create_directories( root.Path() / "data/Helpers" );
	std::filesystem::copy_file(
		std::filesystem::path( VELMOR_ROOT_DIR ) / "data/Helpers/Helpers.shp", root.Path() / "data/Helpers/Helpers.shp" );
	ReleaseContext();
	Drain();
	const VStrongRef<VMaterialObj> material(
		new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	material->SetFlags( VMaterialObj::Flag_GeneratedShader );
	material->SetDiffuseColor( 1.0f, 0.0f, 0.0f, 1.0f );
	ASSERT_NE( material->GetMaterialKey(), VMaterialObj::kNoMaterialKey ) << "keyed without a context";
	Box( { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.5f }, material );

	for ( const char *which : { "first context", "context after it" } ) {
		SCOPED_TRACE( which );
		ASSERT_NE( MakeContext(), nullptr );
		Drain();
		Lines( 3 ); // the helper models are not there
		dx->SetScreenSize( float( kWidth ), float( kHeight ) );
		dx->RenderFrame( map, camera ); // the targets
		VRenderList list;
		BuildSceneList( list );
		const VVector3nrf eye = camera->GetEyePosition();
		const VMatrixT4nrf view = camera->GetWorldMatrix();
		ASSERT_TRUE( DrawUntil( [&]() { dx->DrawRenderList( 0, eye, view, list ); }, 1 ) );
		const Rgba centre = PixelOf( ReadBackBuffer(), { 0.0f, 0.0f, 0.0f } );
		EXPECT_GT( centre.r, 0 ) << centre;
		EXPECT_EQ( centre.g, 0 ) << centre;
		EXPECT_EQ( world->GetLayoutRegistry().GetEntryCount(), 1u ) << "one variant group for both contexts";
		list.Reset( camera->GetProjectionMatrix() );
		ReleaseContext();
		Drain();
	}
	ExpectNoErrors();
}

// A box lit from the camera whose normals change with its streams and sizes kept: it is drawn
// again from the same buffers, rewritten in place, and its picture follows the new normals.
TEST_F( DrawTest, NormalsChangedInPlaceRelightTheMeshFromItsOwnBuffers ) {
	const VStrongRef<VMaterialObj> lit = OwnMaterial( R"(
float4 main( float4 position : SV_Position, float3 normal : NORMAL ) : SV_Target {
	return float4( saturate( -normal.y ), 0.0, 1.0, 1.0 );
}
)",
		0, {}, R"(
struct Lit { float4 position : SV_Position; float3 normal : NORMAL; };
Lit main( float3 position : VERTEX, float3 normal : NORMAL ) {
	Lit lit;
	lit.position = mul( mul( mul( float4( position, 1.0 ), world ), view ), projection );
	lit.normal = normal;
	return lit;
}
)" );
	const VStrongRef<VMGeometryObj> box = Box( { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.5f }, lit );
	const auto normalsAll = [&]( float x, float y ) {
		std::vector<float> normals;
		for ( int corner = 0; corner < 8; ++corner ) {
			normals.insert( normals.end(), { x, y, 0.0f } );
		}
		return normals;
	};
	ASSERT_TRUE( box->SetStream( VMeshObj::Stream_Normals, GeometryTest::MakeArray( normalsAll( 0.0f, -1.0f ) ) ) );
	VRenderList list;
	BuildSceneList( list );
	const VVector3nrf eye = camera->GetEyePosition();
	const VMatrixT4nrf view = camera->GetWorldMatrix();
	const auto draw = [&]() { dx->DrawRenderList( 0, eye, view, list ); };
	ASSERT_TRUE( DrawUntil( draw, 1 ) );
	EXPECT_EQ( PixelOf( ReadBackBuffer(), { 0.0f, 0.0f, 0.0f } ), ( Rgba{ 255, 0, 255, 255 } ) );

	const VStrongRef<VRenderingObj> gpu = box->FindRenderingObjOf( context );
	ASSERT_TRUE( gpu.IsValid() );
	const DX11_Mesh *mesh = static_cast<const DX11_Mesh *>( gpu.Get() );
	ID3D11Buffer *const vertices = mesh->GetVertexBuffer();
	ID3D11Buffer *const indices = mesh->GetIndexBuffer();
	ASSERT_NE( vertices, nullptr );
	vertices->AddRef(); // a released buffer's address could come back
	indices->AddRef();
	const std::vector<float> turned = normalsAll( 0.6f, -0.8f );
	std::copy( turned.begin(), turned.end(), box->GetNormals().Get() );
	box->RefreshRenderingObjs();
	Drain();
	ASSERT_TRUE( DrawUntil( draw, 1 ) );
	EXPECT_TRUE( mesh->IsRefill() );
	EXPECT_EQ( mesh->GetVertexBuffer(), vertices );
	EXPECT_EQ( mesh->GetIndexBuffer(), indices );
	const Rgba relit = PixelOf( ReadBackBuffer(), { 0.0f, 0.0f, 0.0f } );
	EXPECT_NEAR( relit.r, 204, 1 ) << relit;
	EXPECT_EQ( relit.b, 255 );
	vertices->Release();
	indices->Release();
	ExpectNoErrors();
}

// The screen quad covers every pixel of an odd-sized screen exactly: no row or column is left
// out at any edge.
TEST_F( DrawTest, FitScreenQuadCoversEveryPixel ) {
	const uint32_t width = 97, height = 61;
	dx->SetScreenSize( float( width ), float( height ) );
	ASSERT_TRUE( FramesUntil( []() { return true; } ) );
	const VStrongRef<VMaterialObj> white = OwnMaterial( ColourFragmentShader( "float4( 1.0, 1.0, 1.0, 1.0 )" ) );
	const VStrongRef<VMGeometryObj> quad = Quad( white );
	const DX11_RenderingContext::TransformRef helper( quad );
	ASSERT_TRUE( DrawUntil(
		[&]() {
		dx->FitScreenQuad( dx->GetOrthoCamera(), helper );
		dx->RenderHelperObj( dx->GetOrthoCamera(), VStrongRef<VBasicObj>( quad ) );
		},
		1 ) );
	const std::vector<Rgba> pixels = ReadBackBuffer();
	ASSERT_EQ( pixels.size(), size_t( width ) * height );
	size_t uncovered = 0;
	for ( const Rgba &pixel : pixels ) {
		uncovered += pixel == Rgba{ 255, 255, 255, 255 } ? 0 : 1;
	}
	EXPECT_EQ( uncovered, 0u ) << "first pixel " << pixels.front() << ", last " << pixels.back();
}

// The effects fit their quads every pass of every frame: a quad whose size stays posts no change
// of itself, one whose size changes posts one and gets the new matrix.
TEST_F( DrawTest, FitQuadChangesTheQuadOnlyWhenItsSizeChanges ) {
	const VStrongRef<VMGeometryObj> quad = Quad( OwnMaterial( ColourFragmentShader( "float4( 1.0, 1.0, 1.0, 1.0 )" ) ) );
	const DX11_RenderingContext::TransformRef helper( quad );
	world->Update(); // the notices of the quad's making
	int changes = 0;
	quad->VEventHandler::Connect( EventId_ObjChanged, VEventCallback( [&changes]( VStrongRef<VEventData> ) { ++changes; } ) );
	const struct {
		DX11_QuadSize size;
		int changes; // posted since the first fit
	} fits[] = {
		{ { 64.0f, 32.0f, 2.0f }, 1 },
		{ { 64.0f, 32.0f, 2.0f }, 1 },
		{ { 64.0f, 32.0f, 2.0f }, 1 },
		{ { 16.0f, 16.0f, 1.0f }, 2 },
		{ { 16.0f, 16.0f, 1.0f }, 2 },
	};
	for ( const auto &fit : fits ) {
		dx->FitQuad( dx->GetOrthoCamera(), helper, fit.size );
		world->Update(); // delivers the object's change notices
		EXPECT_EQ( changes, fit.changes ) << fit.size.width << " x " << fit.size.height;
		const VMatrixT4nrf world = quad->GetWorldMatrix();
		EXPECT_EQ( world.m[0], fit.size.width );
		EXPECT_EQ( world.m[5], fit.size.height );
		EXPECT_EQ( world.m[12], fit.size.width * 0.5f );
		EXPECT_EQ( world.m[13], fit.size.height * 0.5f );
	}
}

} // namespace
} // namespace VGE::RenderContextTest
