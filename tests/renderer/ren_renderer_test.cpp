// The Direct3D 11 renderer without a device: its name and table entry, the material key under
// which shader variants are cached, and the release of its contexts (recording contexts here).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/resource/vmaterialobj.h"
#include "engine_geometry/geometry_test_util.h"
#include "ren_build_expect.h"
#include "ren_dx11.h"
#include "ren_renderer.h"

namespace VGE {
namespace {

using namespace REN_NAMESPACE;
using GeometryTest::RecordingContext;
using GeometryTest::StepLog;
using RenderBuildTest::InBuild;
using RenderBuildTest::ThisBuild;

constexpr float kIdentity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

class Dx11Renderer : public WorldTest::CoreLogFixture {
protected:
	static VStrongRef<VMaterialObj> NewMaterial() {
		return VStrongRef<VMaterialObj>( new VMaterialObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	}
	uint64_t KeyOf( const VStrongRef<VMaterialObj> &material ) { return renderer->GetMaterialKey( material ); }

	VStrongRef<DX11_Renderer> renderer{ new DX11_Renderer( false ) };
};

#define REN_TEST_STRINGIFY2( x ) #x
#define REN_TEST_STRINGIFY( x ) REN_TEST_STRINGIFY2( x )

TEST_F( Dx11Renderer, TheEntryMakesARendererOfThisBuild ) {
	// the program is compiled for one of the three builds, in that build's namespace
	const auto known = [] {
		for ( const RenderBuildTest::Expectation &build : RenderBuildTest::kBuilds ) {
			if ( build.level == kBuildLevel.featureLevel ) {
				return true;
			}
		}
		return false;
	};
	ASSERT_TRUE( known() ) << std::hex << kBuildLevel.featureLevel;
	EXPECT_STREQ( REN_TEST_STRINGIFY( REN_NAMESPACE ), ThisBuild().nameSpace );
	EXPECT_STREQ( RendererEntry.name, ThisBuild().entryName );
	EXPECT_EQ( RendererEntry.test, &TestRInterface );
	for ( const bool mainContext : { true, false } ) {
		VRenderer *made = RendererEntry.create( mainContext );
		ASSERT_NE( made, nullptr );
		const VStrongRef<VRenderer> owned( made );
		EXPECT_EQ( owned->IsMainContextRenderer(), mainContext );
		EXPECT_EQ( WorldTest::Utf8( owned->GetName() ), ThisBuild().shortName );
		EXPECT_EQ( owned->GetName().GetData(), renderer->GetName().GetData() ) << "one name, made once";
	}
}

// A context is a child of the view's window: without a parent the renderer makes none, passes
// the empty reference through, lists nothing and says why.
TEST_F( Dx11Renderer, NoContextIsMadeWithoutAParentWindow ) {
	const VStrongRef<VWorld> world(
		new VWorld( VString( "/tmp/velmor-render-none" ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() ) );
	EXPECT_FALSE( renderer->CreateRenderingContext( nullptr, VWeakRef<VWorld>( world ) ).IsValid() );
	EXPECT_EQ( renderer->GetContextCount(), 0u );
	const auto lines = log.Take();
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_EQ( lines[0].first, 3 );
	EXPECT_EQ( lines[0].second.rfind( "src\\ren_renderer:", 0 ), 0u ) << lines[0].second;
	EXPECT_NE( lines[0].second.find( InBuild( "DX11_Renderer::NewRenderingContext" ) ), std::string::npos ) << lines[0].second;
	EXPECT_NE( lines[0].second.find( "without a parent window" ), std::string::npos ) << lines[0].second;
}

// The reference values: a material with nothing set, with and without its texture transforms;
// an empty reference has no key, as in the base renderer.
TEST_F( Dx11Renderer, MaterialKeysOfKnownMaterials ) {
	EXPECT_EQ( KeyOf( VStrongRef<VMaterialObj>() ), 0xFFFFFFFFFFFFFFFFull );
	EXPECT_EQ( renderer->VRenderer::GetMaterialKey( VStrongRef<VMaterialObj>() ), 0xFFFFFFFFFFFFFFFFull );
	const VStrongRef<VMaterialObj> material = NewMaterial();
	ASSERT_EQ( *material->GetFlags(), 0u );
	EXPECT_EQ( KeyOf( material ), 11440946941432177799ull );
	const float zero[16] = {};
	for ( int32_t slot = 0; slot < VMaterialObj::kTextureCount; ++slot ) {
		material->SetTextureTransform( slot, zero );
	}
	EXPECT_EQ( KeyOf( material ), 10481509131722427868ull );

	// the key is the CRC-64 of its bytes: the flags, each slot's path hash and transform, 16 bytes of 0xFF
	uint8_t bytes[DX11_Renderer::kMaterialKeyBytes];
	DX11_Renderer::GatherMaterialKeyBytes( *material, bytes );
	EXPECT_EQ( sizeof( bytes ), 956u );
	EXPECT_EQ( VString::Crc64( bytes, sizeof( bytes ) ), KeyOf( material ) );
	uint64_t firstPathHash;
	std::memcpy( &firstPathHash, bytes + 4, 8 );
	EXPECT_EQ( firstPathHash, VString().GetHash() );
	for ( size_t i = sizeof( bytes ) - 16; i < sizeof( bytes ); ++i ) {
		EXPECT_EQ( bytes[i], 0xFF ) << i;
	}
}

// What enters the key: flags, slot paths and transforms, and with "Generated Shader" set the
// group's pack and base name; never the colours and amounts, nor the group without that bit.
TEST_F( Dx11Renderer, MaterialKeysFollowWhatSelectsTheShaderVariant ) {
	const VStrongRef<VMaterialObj> material = NewMaterial();
	const uint64_t base = KeyOf( material );
	const VStrongRef<VShaderGroupObj> group = material->GetShaderGroup();
	ASSERT_TRUE( group.IsValid() );

	material->SetDiffuseColor( 0.5f, 0.25f, 0.125f, 1 );
	material->SetAmbientColor( 0, 0, 0, 0 );
	material->SetSpecularColor( 2, 2, 2, 2 );
	material->SetParallaxAmount( 0.5f );
	material->SetDisplaceAmount( 3 );
	EXPECT_EQ( KeyOf( material ), base ) << "colours and amounts";
	group->SetShaderPackPathAndName( VString( "/data/Shaders/A.shp" ), VString( "Rock" ) );
	EXPECT_EQ( KeyOf( material ), base ) << "the group without Generated Shader";

	float transform[16];
	std::memcpy( transform, kIdentity, sizeof( transform ) );
	transform[13] = 0.5f;
	material->SetTextureTransform( 12, transform );
	const uint64_t moved = KeyOf( material );
	EXPECT_NE( moved, base ) << "one transform value";
	material->SetTextureTransform( 12, kIdentity );
	EXPECT_EQ( KeyOf( material ), base );
	material->SetTexturePath( 3, VString( "/data/Textures/rock.dds" ) );
	const uint64_t pathed = KeyOf( material );
	EXPECT_NE( pathed, base ) << "one path";
	material->SetTexturePath( 3, VString( "/data/Textures/Rock.dds" ) );
	EXPECT_NE( KeyOf( material ), pathed ) << "the path's case";
	material->SetTexturePath( 3, VString() );
	EXPECT_EQ( KeyOf( material ), base );

	material->SetFlags( VMaterialObj::Flag_GeneratedShader );
	const uint64_t generated = KeyOf( material );
	EXPECT_NE( generated, base );
	group->SetShaderPackPathAndName( VString( "/data/Shaders/B.shp" ), VString( "Rock" ) );
	const uint64_t otherPack = KeyOf( material );
	EXPECT_NE( otherPack, generated ) << "the pack path";
	group->SetShaderPackPathAndName( VString( "/data/Shaders/B.shp" ), VString( "Stone" ) );
	EXPECT_NE( KeyOf( material ), otherPack ) << "the base name";
	group->SetShaderPackPathAndName( VString( "/data/Shaders/A.shp" ), VString( "Rock" ) );
	EXPECT_EQ( KeyOf( material ), generated );
	material->ClearFlags( VMaterialObj::Flag_GeneratedShader );
	material->SetFlags( VMaterialObj::Flag_Transparent );
	EXPECT_NE( KeyOf( material ), base ) << "any other flag";
	EXPECT_TRUE( log.Take().empty() );
}

// The renderer's contexts are released as the base releases them, and the renderer keeps no
// reference to a released context.
class RecordingDx11Renderer : public DX11_Renderer {
public:
	RecordingDx11Renderer( StepLog *log, bool mainContext ) : DX11_Renderer( mainContext ), log( log ) {}
	ContextRef NewRenderingContext( void *, VWeakRef<VWorld> world ) override {
		return ContextRef( new RecordingContext( log, "view", IsMainContextRenderer(), std::move( world ) ) );
	}
	StepLog *log;
};

class TextureLike : public VRenderingInterface<TextureLike> {
public:
	explicit TextureLike( VWeakRef<VWorld> world )
		: VWorld_Keeper( world ), VRenderingInterface<TextureLike>( world, RenderingKind_Texture ) {}
};

TEST_F( Dx11Renderer, ItsContextsUseTheRenderersFlagAndAreReleasedWhole ) {
	StepLog steps;
	const VStrongRef<RecordingDx11Renderer> recording( new RecordingDx11Renderer( &steps, true ) );
	const VStrongRef<VWorld> world(
		new VWorld( VString( "/tmp/velmor-render-dx11" ), VStrongRef<VRenderer>( recording ), VStrongRef<VPhysicsInterface>() ) );
	VRenderer::ContextRef view = recording->CreateRenderingContext( nullptr, VWeakRef<VWorld>( world ) );
	ASSERT_TRUE( view.IsValid() );
	EXPECT_TRUE( view->IsMainContext() );
	const VStrongRef<TextureLike> texture( new TextureLike( VWeakRef<VWorld>( world ) ) );
	const VStrongRef<VRenderingObj> object = view->CreateRenderingObjFor( texture );
	EXPECT_EQ( texture->GetMainRenderingObj(), object );
	recording->ReleaseRenderingContext( view );
	EXPECT_EQ( recording->GetContextCount(), 0u );
	EXPECT_FALSE( texture->GetMainRenderingObj().IsValid() );
	view.Release();
	const std::vector<std::string> trail = steps.Take();
	ASSERT_FALSE( trail.empty() );
	EXPECT_EQ( trail.back(), "ContextDestroyed view" );
	EXPECT_EQ( std::count( trail.begin(), trail.end(), "Unregister view#1 main" ), 1 );
}

} // namespace
} // namespace VGE
