// What the feature level of the build changes in drawing: the stages that get the constant
// buffers, samplers and texture views; materials with hull and domain stages or a geometry stage,
// which draw where the build's profiles exist and otherwise fail their compile once and draw
// nothing; and a generated-shader material asking for tessellation, which the builds without it
// draw exactly as without the flag.
#include <algorithm>
#include <filesystem>

#include "engine/base/renderersharednames.h"
#include "ren_frame_test_util.h"

namespace VGE::RenderContextTest {
namespace {

using RenderBuildTest::InBuild;
using RenderBuildTest::ThisBuild;

// Control points in clip space for the hull stage.
const char *const kControlPointVertexShader = R"(
struct ControlPoint { float4 position : POSITION; };
ControlPoint main( float3 position : VERTEX ) {
	ControlPoint result;
	result.position = mul( mul( mul( float4( position, 1.0 ), world ), view ), projection );
	return result;
}
)";

const char *const kHullShader = R"(
struct ControlPoint { float4 position : POSITION; };
struct PatchConstants { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
PatchConstants Constants( InputPatch<ControlPoint, 3> patch ) {
	PatchConstants constants;
	constants.edges[0] = 2.0; constants.edges[1] = 2.0; constants.edges[2] = 2.0; constants.inside = 2.0;
	return constants;
}
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)] [patchconstantfunc("Constants")]
ControlPoint main( InputPatch<ControlPoint, 3> patch, uint index : SV_OutputControlPointID ) { return patch[index]; }
)";

const char *const kDomainShader = R"(
struct ControlPoint { float4 position : POSITION; };
struct PatchConstants { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
[domain("tri")]
float4 main( PatchConstants constants, float3 uvw : SV_DomainLocation, const OutputPatch<ControlPoint, 3> patch ) : SV_Position {
	return patch[0].position * uvw.x + patch[1].position * uvw.y + patch[2].position * uvw.z;
}
)";

// Each point becomes a small triangle around it, as a particle's geometry stage does.
const char *const kGeometryShader = R"(
struct Vertex { float4 position : SV_Position; };
[maxvertexcount(3)]
void main( point Vertex input[1], inout TriangleStream<Vertex> output ) {
	Vertex v = input[0];
	const float size = 0.2 * v.position.w;
	v.position.x -= size; v.position.y -= size; output.Append( v );
	v.position.x += 2.0 * size; output.Append( v );
	v.position.x -= size; v.position.y += 2.0 * size; output.Append( v );
}
)";

class LevelTest : public FrameFixture {
protected:
	VStrongRef<VMGeometryObj> CentredBox( const VStrongRef<VMaterialObj> &material ) {
		const VStrongRef<VMGeometryObj> box = Box( { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.5f }, material );
		box->ClearGeometryFlags( VGeometryObj::BackfaceCull );
		return box;
	}
	uint64_t DrawBox( const VStrongRef<VMGeometryObj> &box ) {
		return DrawCounted( [&]() {
			dx->DrawGeometryObj( 0, camera->GetProjectionMatrix(), camera->GetEyePosition(), camera->GetWorldMatrix(),
				VStrongRef<VGeometryObj>( box ), VVector4nrf( 0.0f, 0.0f, 0.0f, 0.0f ) );
		} );
	}
	// Rounds of drawing with the queues run between them, long enough for every stage to have
	// been compiled (or refused) and registered; the objects the last round drew.
	uint64_t DrawRounds( const VStrongRef<VMGeometryObj> &box ) {
		for ( int round = 0; round < 12; ++round ) {
			BindAndClearMain( kClearBlack );
			DrawBox( box );
			Drain();
		}
		BindAndClearMain( kClearBlack );
		return DrawBox( box );
	}
	size_t LitPixels() {
		size_t lit = 0;
		for ( const Rgba &pixel : ReadBackBuffer() ) {
			lit += pixel.r != 0 || pixel.g != 0 || pixel.b != 0 ? 1 : 0;
		}
		return lit;
	}
	// The level-3 lines so far must be exactly one compile failure per stage named, each naming
	// the build's function and the refused profile.
	void ExpectRefusedStages( const std::vector<std::pair<const char *, int>> &stages ) {
		const std::vector<std::string> lines = Lines( 3 );
		std::string all;
		for ( const std::string &line : lines ) {
			all += line + "\n";
		}
		ASSERT_EQ( lines.size(), stages.size() ) << all;
		for ( const auto &[className, stage] : stages ) {
			const std::string function = InBuild( std::string( className ) + "::OnCompileShader" );
			const std::string refusal = RenderBuildTest::RefusedProfileMessage( ThisBuild().profiles[stage] );
			size_t found = 0;
			for ( const std::string &line : lines ) {
				found += line.find( function ) != std::string::npos && line.find( refusal ) != std::string::npos ? 1 : 0;
			}
			EXPECT_EQ( found, 1u ) << function << " / " << refusal;
		}
	}
};

// After a draw, and after a change of targets and another draw: the six buffers reach the
// vertex, geometry and pixel stages, and the hull and domain stages only where the build
// tessellates; the samplers and views reach the pixel stage, and the hull and domain stages
// only there too; nothing else is ever bound.
TEST_F( LevelTest, BuffersSamplersAndViewsReachTheStagesOfTheBuild ) {
	const bool tessellation = ThisBuild().tessellates;
	const VStrongRef<VMaterialObj> material = OwnMaterial( ColourFragmentShader( "float4( 1.0, 1.0, 1.0, 1.0 )" ) );
	material->SetTexturePath( 3, RendererSharedNames::colorPickRenderTexture );
	const VStrongRef<VMGeometryObj> box = CentredBox( material );
	const auto check = [&]( const char *when ) {
		SCOPED_TRACE( when );
		d3dgl::DrawProbe probe;
		ASSERT_TRUE( d3dgl::DrawProbeForTest( &probe ) );
		ID3D11ShaderResourceView *const view = probe.stages[4].resources[3];
		ASSERT_NE( view, nullptr ) << "the material's view in slot 3";
		for ( int stage = 0; stage < 5; ++stage ) {
			SCOPED_TRACE( "stage " + std::to_string( stage ) );
			const bool tessellating = stage == 1 || stage == 2;
			const bool buffers = !tessellating || tessellation;
			const bool reads = stage == 4 || ( tessellating && tessellation );
			for ( uint32_t slot = 0; slot < 8; ++slot ) {
				EXPECT_EQ( probe.stages[stage].constantBuffers[slot], buffers && slot < 6 ? dx->GetConstantBuffer( slot ) : nullptr )
					<< slot;
			}
			for ( uint32_t slot = 0; slot < 3; ++slot ) {
				EXPECT_EQ( probe.stages[stage].samplers[slot], reads ? dx->GetSampler( slot ) : nullptr ) << slot;
			}
			for ( uint32_t slot = 0; slot < 13; ++slot ) {
				EXPECT_EQ( probe.stages[stage].resources[slot], reads && slot == 3 ? view : nullptr ) << slot;
			}
		}
	};
	d3dgl::SetDrawProbeForTest( true );
	ASSERT_TRUE( DrawUntil( [&]() { DrawBox( box ); }, 1 ) );
	check( "after a draw" );
	// no targets, then the main target again: a reset and a new binding before the draw
	dx->SetRenderTargets( DX11_RenderingContext::ColorTargetRef(), DX11_RenderingContext::DepthTargetRef() );
	d3dgl::SetDrawProbeForTest( true );
	ASSERT_TRUE( DrawUntil( [&]() { DrawBox( box ); }, 1 ) );
	check( "after a target change" );
	d3dgl::SetDrawProbeForTest( false );
	ExpectNoErrors();
}

// A material of its own with hull and domain stages draws tessellated patches where the build
// tessellates; elsewhere each of the two stages logs its refused profile once and the material
// draws nothing, however often it is asked to.
TEST_F( LevelTest, HullAndDomainStagesDrawOnlyWhereTheBuildTessellates ) {
	const VStrongRef<VMaterialObj> material =
		OwnMaterial( ColourFragmentShader( "float4( 0.0, 1.0, 0.0, 1.0 )" ), 0, {}, kControlPointVertexShader );
	const VStrongRef<VShaderGroupObj> group = material->GetShaderGroup();
	group->SetShader( 0, 1, Shader( VShaderObj::Type_HLSL_HS, kHullShader ) );
	group->SetShader( 0, 2, Shader( VShaderObj::Type_HLSL_DS, kDomainShader ) );
	const VStrongRef<VMGeometryObj> box = CentredBox( material );
	d3dgl::SetDrawProbeForTest( true );
	const uint64_t drawn = DrawRounds( box );
	if ( ThisBuild().tessellates ) {
		EXPECT_EQ( drawn, 1u ) << [&] {
			std::string all;
			for ( const auto &line : log.Take() ) {
				all += std::to_string( line.first ) + " " + line.second + "\n";
			}
			return all;
		}();
		d3dgl::DrawProbe probe;
		ASSERT_TRUE( d3dgl::DrawProbeForTest( &probe ) );
		EXPECT_TRUE( probe.executed );
		EXPECT_NE( probe.hs, nullptr );
		EXPECT_NE( probe.ds, nullptr );
		EXPECT_EQ( probe.topology, D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST );
		EXPECT_EQ( At( ReadBackBuffer(), kWidth / 2, kHeight / 2 ), ( Rgba{ 0, 255, 0, 255 } ) );
		ExpectNoErrors();
	} else {
		EXPECT_EQ( drawn, 0u );
		EXPECT_TRUE( d3dgl::DrawProbesForTest().empty() );
		EXPECT_EQ( LitPixels(), 0u );
		ExpectRefusedStages( { { "DX11_HullShader", 1 }, { "DX11_DomainShader", 2 } } );
		EXPECT_EQ( DrawRounds( box ), 0u );
		EXPECT_TRUE( Lines( 3 ).empty() ) << "the failed stages are not compiled again";
	}
	d3dgl::SetDrawProbeForTest( false );
}

// A material with a geometry stage (a particle's) draws its points as triangles at 11_0 and
// 10_0; at 9_3 the stage logs its refused profile once and nothing is drawn.
TEST_F( LevelTest, AGeometryStageDrawsWhereItsProfileExists ) {
	const VStrongRef<VMaterialObj> material = OwnMaterial( ColourFragmentShader( "float4( 1.0, 0.0, 1.0, 1.0 )" ) );
	material->GetShaderGroup()->SetShader( 0, 3, Shader( VShaderObj::Type_HLSL_GS, kGeometryShader ) );
	const VStrongRef<VMGeometryObj> box = CentredBox( material );
	d3dgl::SetDrawProbeForTest( true );
	const uint64_t drawn = DrawRounds( box );
	if ( ThisBuild().geometryStage ) {
		EXPECT_EQ( drawn, 1u );
		d3dgl::DrawProbe probe;
		ASSERT_TRUE( d3dgl::DrawProbeForTest( &probe ) );
		EXPECT_TRUE( probe.executed );
		EXPECT_NE( probe.gs, nullptr );
		EXPECT_EQ( probe.topology, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST );
		EXPECT_GT( LitPixels(), 0u );
		ExpectNoErrors();
	} else {
		EXPECT_EQ( drawn, 0u );
		EXPECT_TRUE( d3dgl::DrawProbesForTest().empty() );
		EXPECT_EQ( LitPixels(), 0u );
		ExpectRefusedStages( { { "DX11_GeometryShader", 3 } } );
		EXPECT_EQ( DrawRounds( box ), 0u );
		EXPECT_TRUE( Lines( 3 ).empty() ) << "the failed stage is not compiled again";
	}
	d3dgl::SetDrawProbeForTest( false );
}

// A generated-shader material with Tessellate: where the build tessellates its frame draws with
// hull and domain stages; elsewhere the frame is the same, pixel for pixel, as that of the same
// material without the flag.
TEST_F( LevelTest, ATessellateMaterialFrameWithoutTessellationIsThePlainFrame ) {
	std::filesystem::create_directories( root.Path() / "data/Helpers" );
	std::filesystem::copy_file(
		std::filesystem::path( VELMOR_ROOT_DIR ) / "data/Helpers/Helpers.shp", root.Path() / "data/Helpers/Helpers.shp" );
	// the frame's pixels once the box is drawn, and whether any of its draws had a hull stage
	const auto frameOf = [&]( uint32_t flags, bool *hull ) {
		const VStrongRef<VMaterialObj> material(
			new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		material->SetFlags( VMaterialObj::Flag_GeneratedShader | flags );
		material->SetDiffuseColor( 0.8f, 0.4f, 0.2f, 1.0f );
		const VStrongRef<VMGeometryObj> box = Box( { 0.0f, 0.0f, 0.0f }, { 0.8f, 0.8f, 0.8f }, material );
		std::vector<Rgba> pixels;
		if ( FramesUntil( [&]() { return dx->GetObjectsDrawn() == 1; } ) ) {
			d3dgl::SetDrawProbeForTest( true );
			map->UpdateWorldMatrices();
			dx->RenderFrame( map, camera );
			const std::vector<d3dgl::DrawProbe> draws = d3dgl::DrawProbesForTest();
			d3dgl::SetDrawProbeForTest( false );
			EXPECT_FALSE( draws.empty() );
			*hull = std::any_of(
				draws.begin(), draws.end(), []( const d3dgl::DrawProbe &draw ) { return draw.hs != nullptr && draw.ds != nullptr; } );
			pixels = ReadBackBuffer();
		}
		box->RemoveFromParent();
		return pixels;
	};
	bool plainHull = true, tessellatedHull = false;
	const std::vector<Rgba> plain = frameOf( 0, &plainHull );
	const std::vector<Rgba> tessellated = frameOf( VMaterialObj::Flag_Tessellate, &tessellatedHull );
	ASSERT_FALSE( plain.empty() ) << "the plain box was never drawn";
	ASSERT_FALSE( tessellated.empty() ) << "the Tessellate box was never drawn";
	EXPECT_FALSE( plainHull );
	EXPECT_EQ( tessellatedHull, ThisBuild().tessellates );
	if ( !ThisBuild().tessellates ) {
		EXPECT_TRUE( tessellated == plain ) << "the frames differ";
	}
	ExpectNoErrors();
}

} // namespace
} // namespace VGE::RenderContextTest
