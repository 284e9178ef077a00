// Shader variants of materials with generated shaders: the variant record a pass gets from the
// draw flags and the material, its key and header, and the composition of a variant group from
// a helper pack into the generated pack, on the test thread and on four threads at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/tempfolder.h"
#include "engine/base/renderersharednames.h"
#include "engine/geometry/vmeshobj.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine_world/world_test_util.h"
#include "ren_build_expect.h"
#include "ren_renderer.h"

namespace VGE {
namespace {

using namespace REN_NAMESPACE;
using WorldTest::Utf8;
using R = DX11_Renderer;
using RenderBuildTest::EntryName;
using RenderBuildTest::ThisBuild;

constexpr uint32_t kPositions = VMeshObj::Stream_Positions;
constexpr uint32_t kNormals = VMeshObj::Stream_Normals;
constexpr uint32_t kTexCoords = VMeshObj::Stream_TexCoords;
constexpr uint32_t kTangentFrame = VMeshObj::Stream_Tangents | VMeshObj::Stream_Binormals;
constexpr uint32_t kParticles = VMeshObj::Stream_Dynamic;

// The set flags of a record by their define names, in index order.
std::string Names( const R::VariantRecord &record ) {
	std::string names;
	for ( int32_t index = 0; index < R::kVariantFlagCount; ++index ) {
		if ( record[index] != 0 ) {
			names += names.empty() ? "" : " ";
			names += R::GetVariantFlagName( index );
		}
	}
	return names;
}

// A record with exactly these flags set.
struct Record {
	Record( std::initializer_list<int32_t> flags ) {
		for ( const int32_t flag : flags ) {
			bytes[flag] = 1;
		}
	}
	R::VariantRecord bytes = {};
};

TEST( VariantKey, KnownRecordsKeysAndHeaders ) {
	const R::VariantRecord none = {};
	EXPECT_EQ( R::GetVariantKey( none ), 18446744073709551615ull );
	EXPECT_EQ( R::GetVariantKey( nullptr ), 18446744073709551615ull ) << "no record stands for the empty one";
	EXPECT_EQ( Utf8( R::BuildVariantHeader( none ) ), "" );

	const Record normalsOnly( { R::Variant_HasNormals } );
	const R::VariantRecord &normals = normalsOnly.bytes;
	EXPECT_EQ( R::GetVariantKey( normals ), 11850957294903773894ull );
	EXPECT_EQ( Utf8( R::BuildVariantHeader( normals ) ), "#define HAS_NORMALS 1\r\n" );

	const Record litRecord( { R::Variant_Lights, R::Variant_HasNormals } );
	const R::VariantRecord &lit = litRecord.bytes;
	EXPECT_EQ( R::GetVariantKey( lit ), 859621078619720714ull );
	EXPECT_EQ( Utf8( R::BuildVariantHeader( lit ) ), "#define HAS_NORMALS 1\r\n#define DO_LIGHTS 1\r\n" );
	EXPECT_EQ( Utf8( R::GetVariantHeader( R::GetVariantKey( lit ), lit ) ), "#define HAS_NORMALS 1\r\n#define DO_LIGHTS 1\r\n" );

	// every flag, first and last included, in index order
	R::VariantRecord all;
	std::fill( std::begin( all ), std::end( all ), 1 );
	const std::string header = Utf8( R::BuildVariantHeader( all ) );
	EXPECT_EQ( header.rfind( "#define DO_BILLBOARD 1\r\n#define DO_BILLBOARD_UP 1\r\n", 0 ), 0u );
	EXPECT_NE( header.find( "#define DO_DISPLACE 1\r\n#define DO_PMA 1\r\n" ), std::string::npos );
	size_t lines = 0;
	for ( size_t at = header.find( " 1\r\n" ); at != std::string::npos; at = header.find( " 1\r\n", at + 1 ) ) {
		++lines;
	}
	EXPECT_EQ( lines, 19u ) << header;
	EXPECT_EQ( R::GetVariantFlagName( 19 ), nullptr );
	EXPECT_EQ( R::GetVariantFlagName( -1 ), nullptr );
}

// The cache hands out the header first built for a key.
TEST( VariantKey, HeaderCacheKeepsTheFirstHeaderOfAKey ) {
	const Record skinnedRecord( { R::Variant_Skinning, R::Variant_PMA } );
	const R::VariantRecord &skinned = skinnedRecord.bytes;
	const uint64_t key = R::GetVariantKey( skinned );
	const VString first = R::GetVariantHeader( key, skinned );
	EXPECT_EQ( Utf8( first ), "#define DO_SKINNING 1\r\n#define DO_PMA 1\r\n" );
	EXPECT_EQ( R::GetVariantHeader( key, skinned ).GetData(), first.GetData() ) << "the cached text, shared";
}

// One row: pass, draw flags, material flags, filled slots (bit n for slot n), slot 2 ending in
// "dds", and the flags set.
// clang-format off
struct RuleCase {
	const char *name;
	int32_t pass;
	uint32_t draw;
	uint32_t material;
	uint32_t slots;
	bool dds;
	const char *expected;
	const char *withoutTessellation = nullptr;   // the builds without hull and domain stages, when it differs
};
// clang-format on

constexpr uint32_t kSlots0to7 = 0xFF;
constexpr uint32_t kBumpMesh = kPositions | kNormals | kTexCoords | kTangentFrame;
// clang-format off
constexpr uint32_t kTessMaterial = VMaterialObj::Flag_Tessellate | VMaterialObj::Flag_Displace | VMaterialObj::Flag_Bump |
								   VMaterialObj::Flag_Parallax;
// clang-format on

const RuleCase kRuleCases[] = {
	{ "nothing but positions", 0, kPositions, 0, 0, false, "" },
	{ "normals light", 0, kPositions | kNormals, 0, 0, false, "HAS_NORMALS DO_LIGHTS" },
	{ "ignore lights", 0, kPositions | kNormals, VMaterialObj::Flag_IgnoreLights, 0, false, "HAS_NORMALS" },
	{ "diffuse needs texture coordinates", 0, kPositions | kNormals, 0, 0x1, false, "HAS_NORMALS DO_LIGHTS" },
	{ "diffuse, alpha test, specular", 0, kPositions | kNormals | kTexCoords, VMaterialObj::Flag_AlphaTest, 0x3, false,
		"HAS_NORMALS PS_DIFFUSE PS_ALPHA_TEST DO_LIGHTS PS_SPECULAR" },
	{ "alpha test without diffuse", 0, kPositions | kTexCoords, VMaterialObj::Flag_AlphaTest, 0x2, false, "" },
	{ "billboard, up wins", 0, kPositions | R::Draw_Billboard | R::Draw_BillboardUp, 0, 0, false, "DO_BILLBOARD_UP" },
	{ "billboard", 0, kPositions | R::Draw_Billboard, 0, 0, false, "DO_BILLBOARD" },
	{ "skinning needs both streams", 0, kPositions | VMeshObj::Stream_BoneIndices, 0, 0, false, "" },
	{ "skinned, coloured", 0, kPositions | VMeshObj::Stream_BoneIndices | VMeshObj::Stream_BoneWeights | VMeshObj::Stream_Colors, 0, 0,
		false, "DO_SKINNING DO_VERTEX_COLOR" },
	{ "light IB", 0, kPositions | kNormals | R::Draw_LightIB, 0, 0, false, "HAS_NORMALS DO_LIGHTS DO_LIGHTS_IB" },
	{ "light IB needs lights", 0, kPositions | R::Draw_LightIB, 0, 0, false, "" },
	{ "shadows", 0, kPositions | kTexCoords | R::Draw_ReceivesShadows, 0, 0x10, false, "DO_SHADOWS" },
	{ "shadows need the flag", 0, kPositions | kTexCoords, 0, 0x10, false, "" },
	// tessellation, displacement, bump and parallax
	// (without tessellation there is no displacement, and parallax stays)
	{ "displace keeps tessellation, drops parallax", 0, kBumpMesh, kTessMaterial, 0x4 | 0x8, false,
		"DO_TESSELLATE HAS_NORMALS DO_LIGHTS DO_BUMP DO_DISPLACE", "HAS_NORMALS DO_LIGHTS DO_BUMP DO_PARALLAX" },
	{ "no height texture: tessellation alone", 0, kBumpMesh, kTessMaterial, 0x4, false, "DO_TESSELLATE HAS_NORMALS DO_LIGHTS DO_BUMP",
		"HAS_NORMALS DO_LIGHTS DO_BUMP" },
	{ "parallax without displace ends tessellation", 0, kBumpMesh, kTessMaterial & ~VMaterialObj::Flag_Displace, 0x4 | 0x8, false,
		"HAS_NORMALS DO_LIGHTS DO_BUMP DO_PARALLAX" },
	{ "bump needs the tangent frame", 0, kPositions | kNormals | kTexCoords, VMaterialObj::Flag_Bump, 0x4, false, "HAS_NORMALS DO_LIGHTS" },
	{ "displace without normals", 0, kPositions | kTexCoords, VMaterialObj::Flag_Tessellate | VMaterialObj::Flag_Displace, 0x8, false,
		"DO_TESSELLATE", "" },
	// terrain: slots 0-7 with texture coordinates; slot 10 for shadows; no diffuse, specular or bump
	{ "terrain", 0, kBumpMesh | R::Draw_ReceivesShadows, VMaterialObj::Flag_Terrain | VMaterialObj::Flag_Bump, kSlots0to7 | 0x400, true,
		"HAS_NORMALS DO_LIGHTS DO_TERRAIN DO_SHADOWS" },
	{ "terrain without slot 6", 0, kBumpMesh, VMaterialObj::Flag_Terrain, kSlots0to7 & ~0x40u, false, "HAS_NORMALS DO_LIGHTS" },
	{ "terrain without texture coordinates", 0, kPositions | kNormals, VMaterialObj::Flag_Terrain, kSlots0to7, false,
		"HAS_NORMALS DO_LIGHTS" },
	{ "terrain shadows ignore slot 4", 0, kPositions | kTexCoords | R::Draw_ReceivesShadows, VMaterialObj::Flag_Terrain, 0x10, false, "" },
	// a normal map named ".DDS"
	{ "packed normals", 0, kBumpMesh, VMaterialObj::Flag_Bump, 0x4, true, "HAS_NORMALS DO_LIGHTS DO_BUMP DO_PACKED_NORMALS" },
	{ "packed normals without bump", 0, kPositions, 0, 0x4, true, "DO_PACKED_NORMALS" },
	// particles: a geometry stage, never tessellation; they stand in for the streams
	{ "particles", 0, kPositions | kParticles | R::Draw_ReceivesShadows, kTessMaterial, 0x1 | 0x2 | 0x4 | 0x8 | 0x10, false,
		"DO_GS_PARTICLES PS_DIFFUSE DO_LIGHTS PS_SPECULAR DO_SHADOWS DO_BUMP DO_PARALLAX" },
	{ "terrain particles", 0, kPositions | kParticles | kTexCoords, VMaterialObj::Flag_Terrain, kSlots0to7, false,
		"DO_GS_PARTICLES DO_LIGHTS" },
	// passes 8 and 9 clear bump and parallax; parallax has ended tessellation already
	{ "SSAO normals: no bump", 8, kBumpMesh, kTessMaterial, 0x4 | 0x8, false, "DO_TESSELLATE HAS_NORMALS DO_LIGHTS DO_DISPLACE",
		"HAS_NORMALS DO_LIGHTS" },
	{ "SSAO normals: parallax's tessellation stays off", 9, kBumpMesh, kTessMaterial & ~VMaterialObj::Flag_Displace, 0x4 | 0x8, false,
		"HAS_NORMALS DO_LIGHTS" },
	{ "other passes: the rules of pass 0", 18, kBumpMesh, kTessMaterial, 0x4 | 0x8, false,
		"DO_TESSELLATE HAS_NORMALS DO_LIGHTS DO_BUMP DO_DISPLACE", "HAS_NORMALS DO_LIGHTS DO_BUMP DO_PARALLAX" },
};

TEST( VariantRules, TableOfCases ) {
	for ( const RuleCase &c : kRuleCases ) {
		R::VariantRecord record;
		std::fill( std::begin( record ), std::end( record ), 1 ); // every byte is written
		R::DecideVariantFlags( c.pass, c.draw, c.material, c.slots, c.dds, record );
		const char *expected = !ThisBuild().tessellates && c.withoutTessellation != nullptr ? c.withoutTessellation : c.expected;
		EXPECT_EQ( Names( record ), expected ) << c.name;
	}
}

// Passes 10-15 leave the record as pass 9 left it; passes 8 and 9 clear bump and parallax in it.
TEST( VariantRules, PassesTenToFifteenKeepThePassNineRecord ) {
	R::VariantRecord record = {};
	R::DecideVariantFlags( 9, kBumpMesh, VMaterialObj::Flag_Bump, 0x4, false, record );
	const std::string nine = Names( record );
	EXPECT_EQ( nine, "HAS_NORMALS DO_LIGHTS" );
	for ( int32_t pass = 10; pass <= 15; ++pass ) {
		R::DecideVariantFlags( pass, kPositions | kParticles, 0, 0xFF, true, record );
		EXPECT_EQ( Names( record ), nine ) << pass;
	}
	Record bumped( { R::Variant_Bump, R::Variant_Parallax, R::Variant_Tessellate } );
	R::DecideVariantFlags( 12, kPositions, 0, 0, false, bumped.bytes );
	EXPECT_EQ( Names( bumped.bytes ), "DO_TESSELLATE DO_BUMP DO_PARALLAX" );
}

// The material's side: paths set or empty, slot 2's path ending in "dds" in any case.
TEST( VariantRules, MaterialSlotsAndTheNormalMapName ) {
	const VStrongRef<VMaterialObj> material(
		new VMaterialObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	material->SetFlags( VMaterialObj::Flag_Bump );
	material->SetTexturePath( 2, VString( "/data/Textures/rock_n.DDS" ) );
	R::VariantRecord record = {};
	R::GetVariantFlags( 0, material, kBumpMesh, record );
	EXPECT_EQ( Names( record ), "HAS_NORMALS DO_LIGHTS DO_BUMP DO_PACKED_NORMALS" );
	material->SetTexturePath( 2, VString( "/data/Textures/rock_n.tga" ) );
	material->SetTexturePath( 10, VString( "/data/Helpers/st/shadowMap0.t##" ) );
	material->SetFlags( VMaterialObj::Flag_Terrain );
	R::GetVariantFlags( 0, material, kBumpMesh | R::Draw_ReceivesShadows, record );
	EXPECT_EQ( Names( record ), "HAS_NORMALS DO_LIGHTS DO_SHADOWS" );
}

// ---------------------------------------------------------------------------------------------
// Composition into a generated pack, from a helper pack the test writes.

const char *const kPassNames[] = { "mesh", "defmesh", "viewnormal", "shadow", "normal", "simplified", "colorpick" };
const char *const kStageNames[] = { "vs", "hs", "ds", "gs", "fs" };

std::string GenericText( const std::string &pass, int32_t stage ) {
	return "// generic " + pass + "." + kStageNames[stage] + "\n";
}

class VariantComposition : public WorldTest::CoreLogFixture {
protected:
	void SetUp() override {
		CoreLogFixture::SetUp();
		std::filesystem::create_directories( root.Path() / "data/Helpers" );
		world.Reset( NewWorld() );
	}
	void TearDown() override {
		world.Release();
		CoreLogFixture::TearDown();
	}
	// A world with this renderer, which keeps the packs that variants were composed with.
	VWorld *NewWorld() {
		return new VWorld(
			VString( root.Path().string().c_str() ), VStrongRef<VRenderer>( new DX11_Renderer( false ) ), VStrongRef<VPhysicsInterface>() );
	}

	// Every generic shader but the one named `missing`.
	void WriteHelperPack( const std::string &missing = std::string() ) {
		const VStrongRef<VShaderObjPack> pack =
			world->CreateShaderObjPack( RendererSharedNames::helpersShaderPack, LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
		ASSERT_TRUE( pack.IsValid() );
		for ( const char *pass : kPassNames ) {
			for ( int32_t stage = 0; stage < 5; ++stage ) {
				const std::string name = EntryName( "generic", pass, kStageNames[stage] );
				if ( name == missing ) {
					continue;
				}
				const VStrongRef<VShaderObj> shader( pack->CreateEntryObject( VString( name.c_str() ), VStrongRef<VATDataPackVFile>() ) );
				ASSERT_TRUE( shader.IsValid() );
				shader->SetSource( VString( GenericText( pass, stage ).c_str() ) );
				shader->SetShaderType( VShaderObj::Type_HLSL_VS + stage );
				ASSERT_TRUE( shader->SaveToPack() );
			}
		}
	}
	VStrongRef<VMaterialObj> NewMaterial( uint32_t flags = 0 ) {
		const VStrongRef<VMaterialObj> material(
			new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		material->SetFlags( flags );
		return material;
	}
	VStrongRef<VShaderGroupObj> NewGroup() { return VStrongRef<VShaderGroupObj>( new VShaderGroupObj( VWeakRef<VWorld>( world ) ) ); }
	static void Compose( const VStrongRef<VMaterialObj> &material, uint32_t draw, const VStrongRef<VShaderGroupObj> &group ) {
		R::CompileShaderVariants( VWeakRef<VMaterialObj>( material ), draw, VWeakRef<VShaderGroupObj>( group ) );
	}
	std::filesystem::path GeneratedFile() const { return root.Path() / "data/Generated/Shaders.shp"; }
	// The names at the root of the generated pack file, read by a world of its own.
	std::set<std::string> GeneratedEntries() {
		std::set<std::string> names;
		const VStrongRef<VWorld> reader( NewWorld() );
		const VStrongRef<VShaderObjPack> pack =
			reader->LoadShaderObjPack( RendererSharedNames::generatedShadersPack, LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
		if ( pack.IsValid() ) {
			pack->ForEachNode( VDelegate<void( VStrongRef<VATDataPackFile> )>(
				[&names]( VStrongRef<VATDataPackFile> node ) { names.insert( Utf8( node->GetName() ) ); } ) );
			pack->Close();
		}
		names.erase( "" ); // the root
		return names;
	}
	// The text of a generated entry, read back by a world of its own.
	std::string GeneratedText( const std::string &name, int32_t *type = nullptr ) {
		const VStrongRef<VWorld> reader( NewWorld() );
		const VStrongRef<VShaderObjPack> pack =
			reader->LoadShaderObjPack( RendererSharedNames::generatedShadersPack, LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
		if ( !pack.IsValid() ) {
			return "<no pack>";
		}
		const VStrongRef<VShaderObj> shader( pack->FindEntryObject( VString( name.c_str() ), VStrongRef<VATDataPackVFile>() ) );
		const std::string text = shader.IsValid() ? Utf8( shader->GetSource() ) : "<no entry>";
		if ( type != nullptr ) {
			*type = shader.IsValid() ? shader->GetShaderType() : -1;
		}
		pack->Close();
		return text;
	}

	VGE::Test::TempFolder root{ "velmor-variants" };
	VStrongRef<VWorld> world;
};

const char *const kLit = "#define HAS_NORMALS 1\r\n#define DO_LIGHTS 1\r\n";

// A lit mesh: every pass gets its vertex and fragment stages; the generated pack file is made
// on first use, with entries named by the key that hold the header and the generic text.
TEST_F( VariantComposition, ComposesEveryPassIntoANewGeneratedPack ) {
	WriteHelperPack();
	ASSERT_FALSE( std::filesystem::exists( GeneratedFile() ) );
	const VStrongRef<VShaderGroupObj> group = NewGroup();
	Compose( NewMaterial(), kPositions | kNormals, group );
	EXPECT_TRUE( std::filesystem::exists( GeneratedFile() ) );
	for ( int32_t pass = 0; pass < 19; ++pass ) {
		const std::string passName = Utf8( GetShaderPassName( pass ) );
		for ( int32_t stage = 0; stage < 5; ++stage ) {
			const VStrongRef<VShaderObj> shader = group->GetShader( pass, stage );
			if ( stage == 0 || stage == 4 ) {
				ASSERT_TRUE( shader.IsValid() ) << pass << " " << stage;
				EXPECT_EQ( Utf8( shader->GetSource() ), kLit + GenericText( passName, stage ) );
				EXPECT_EQ( shader->GetShaderType(), VShaderObj::Type_HLSL_VS + stage );
				EXPECT_EQ( Utf8( shader->GetEntry()->GetName() ), EntryName( "859621078619720714", passName, kStageNames[stage] ) );
			} else {
				EXPECT_FALSE( shader.IsValid() ) << pass << " " << stage;
			}
		}
	}
	EXPECT_EQ( group->GetShader( 12, 0 ).Get(), group->GetShader( 0, 0 ).Get() ) << "passes 10-15 are named \"mesh\"";
	EXPECT_TRUE( log.Take().empty() );

	// the entries are in the file: 7 pass names, 2 stages
	EXPECT_EQ( GeneratedEntries().size(), 14u );
	int32_t type = 0;
	EXPECT_EQ( GeneratedText( EntryName( "859621078619720714", "shadow", "vs" ), &type ), kLit + GenericText( "shadow", 0 ) );
	EXPECT_EQ( type, VShaderObj::Type_HLSL_VS );
	EXPECT_EQ( GeneratedText( EntryName( "859621078619720714", "colorpick", "fs" ), &type ), kLit + GenericText( "colorpick", 4 ) );
	EXPECT_EQ( type, VShaderObj::Type_HLSL_FS );
}

// Tessellation and particles bring their stages; a record without them empties those slots.
// The builds without tessellation compose a Tessellate material as if it had no such flag.
TEST_F( VariantComposition, HullDomainAndGeometryStagesFollowTheRecord ) {
	WriteHelperPack();
	const VStrongRef<VShaderGroupObj> group = NewGroup();
	const VStrongRef<VMaterialObj> tessellated = NewMaterial( VMaterialObj::Flag_Tessellate );
	Compose( tessellated, kPositions, group );
	for ( int32_t stage : { 0, 4 } ) {
		EXPECT_TRUE( group->GetShader( 7, stage ).IsValid() ) << stage;
	}
	EXPECT_FALSE( group->GetShader( 7, 3 ).IsValid() );
	if ( ThisBuild().tessellates ) {
		ASSERT_TRUE( group->GetShader( 7, 1 ).IsValid() );
		ASSERT_TRUE( group->GetShader( 7, 2 ).IsValid() );
		EXPECT_EQ( Utf8( group->GetShader( 7, 1 )->GetSource() ), "#define DO_TESSELLATE 1\r\n" + GenericText( "shadow", 1 ) );
	} else {
		EXPECT_FALSE( group->GetShader( 7, 1 ).IsValid() );
		EXPECT_FALSE( group->GetShader( 7, 2 ).IsValid() );
		const VStrongRef<VShaderGroupObj> plain = NewGroup();
		Compose( NewMaterial(), kPositions, plain );
		EXPECT_EQ( group->GetShader( 7, 0 ).Get(), plain->GetShader( 7, 0 ).Get() ) << "the same variant";
		EXPECT_EQ( Utf8( group->GetShader( 7, 0 )->GetEntry()->GetName() ),
			EntryName( std::to_string( R::GetVariantKey( Record( {} ).bytes ) ), "shadow", "vs" ) );
	}

	Compose( tessellated, kPositions | kParticles, group );
	for ( int32_t stage : { 0, 3, 4 } ) {
		EXPECT_TRUE( group->GetShader( 7, stage ).IsValid() ) << stage;
	}
	EXPECT_FALSE( group->GetShader( 7, 1 ).IsValid() );
	EXPECT_FALSE( group->GetShader( 7, 2 ).IsValid() );
	EXPECT_EQ( group->GetShader( 7, 3 )->GetShaderType(), VShaderObj::Type_HLSL_GS );
}

// A second group whose record equals the first one's finds every entry: the same shader
// objects, nothing composed, nothing logged.
TEST_F( VariantComposition, AnEqualRecordReusesEveryEntry ) {
	WriteHelperPack();
	const VStrongRef<VShaderGroupObj> first = NewGroup();
	const VStrongRef<VShaderGroupObj> second = NewGroup();
	const VStrongRef<VMaterialObj> material = NewMaterial();
	const VStrongRef<VMaterialObj> other = NewMaterial();
	other->SetDiffuseColor( 0.5f, 0.25f, 1.0f, 1.0f );
	Compose( material, kPositions | kNormals, first );
	const auto sizeBefore = std::filesystem::file_size( GeneratedFile() );
	Compose( other, kPositions | kNormals, second );
	for ( int32_t pass = 0; pass < 19; ++pass ) {
		for ( int32_t stage = 0; stage < 5; ++stage ) {
			EXPECT_EQ( first->GetShader( pass, stage ).Get(), second->GetShader( pass, stage ).Get() ) << pass << " " << stage;
		}
	}
	EXPECT_EQ( std::filesystem::file_size( GeneratedFile() ), sizeBefore ) << "nothing written";
	EXPECT_TRUE( log.Take().empty() );
}

// Entries of an earlier run are used as they stand: text edited into the generated pack stays.
TEST_F( VariantComposition, ALaterRunTakesTheStoredEntryAsItStands ) {
	WriteHelperPack();
	Compose( NewMaterial(), kPositions | kNormals, NewGroup() );
	{
		const VStrongRef<VWorld> editor( NewWorld() );
		const VStrongRef<VShaderObjPack> pack =
			editor->LoadShaderObjPack( RendererSharedNames::generatedShadersPack, LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
		ASSERT_TRUE( pack.IsValid() );
		const VStrongRef<VShaderObj> shader(
			pack->FindEntryObject( VString( EntryName( "859621078619720714", "mesh", "fs" ).c_str() ), VStrongRef<VATDataPackVFile>() ) );
		ASSERT_TRUE( shader.IsValid() );
		shader->SetSource( VString( "// edited" ) );
		ASSERT_TRUE( shader->SaveToPack() );
		pack->Close();
	}
	world.Reset( NewWorld() );
	const VStrongRef<VShaderGroupObj> group = NewGroup();
	Compose( NewMaterial(), kPositions | kNormals, group );
	ASSERT_TRUE( group->GetShader( 0, 4 ).IsValid() );
	EXPECT_EQ( Utf8( group->GetShader( 0, 4 )->GetSource() ), "// edited" );
}

// A missing generic shader: one message per request, no entry made, the slot kept; the next
// request tries again instead of finding an empty entry.
TEST_F( VariantComposition, AMissingGenericShaderLogsAndMakesNoEntry ) {
	WriteHelperPack( EntryName( "generic", "shadow", "fs" ) );
	const VStrongRef<VShaderGroupObj> group = NewGroup();
	const VStrongRef<VShaderObjPack> helpers =
		world->LoadShaderObjPack( RendererSharedNames::helpersShaderPack, LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
	const VStrongRef<VShaderObj> kept(
		helpers->FindEntryObject( VString( EntryName( "generic", "mesh", "fs" ).c_str() ), VStrongRef<VATDataPackVFile>() ) );
	group->SetShader( 7, 4, kept );
	for ( int run = 0; run < 2; ++run ) {
		Compose( NewMaterial(), kPositions | kNormals, group );
		const auto lines = log.Take();
		ASSERT_EQ( lines.size(), 1u ) << run;
		EXPECT_EQ( lines[0].first, 3 );
		EXPECT_EQ( lines[0].second.rfind( "src\\ren_renderer:", 0 ), 0u ) << lines[0].second;
		EXPECT_NE( lines[0].second.find( " " + RenderBuildTest::InBuild( "DX11_Renderer::CompileShadersForPass" ) +
										 " Failed to find helper fragment shader for 859621078619720714 pass shadow !" ),
			std::string::npos )
			<< lines[0].second;
		EXPECT_EQ( group->GetShader( 7, 4 ).Get(), kept.Get() ) << "the slot keeps its value";
		EXPECT_TRUE( group->GetShader( 7, 0 ).IsValid() );
	}
	const std::set<std::string> entries = GeneratedEntries();
	EXPECT_EQ( entries.size(), 13u );
	EXPECT_EQ( entries.count( EntryName( "859621078619720714", "shadow", "fs" ) ), 0u );
}

// Nothing is composed without positions, for a material or group that is gone, or for a
// material without a world; without a helper pack not even the generated pack is made.
TEST_F( VariantComposition, NothingIsComposedWhenAnInputIsMissing ) {
	const VStrongRef<VShaderGroupObj> group = NewGroup();
	Compose( NewMaterial(), kPositions | kNormals, group );
	EXPECT_FALSE( std::filesystem::exists( GeneratedFile() ) ) << "no helper pack";

	WriteHelperPack();
	Compose( NewMaterial(), kNormals | kTexCoords, group );
	Compose( NewMaterial(), kPositions, VStrongRef<VShaderGroupObj>() );
	Compose( VStrongRef<VMaterialObj>(), kPositions, group );
	const VStrongRef<VMaterialObj> homeless(
		new VMaterialObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	Compose( homeless, kPositions, group );
	EXPECT_TRUE( group->IsEmpty() );
	EXPECT_TRUE( GeneratedEntries().empty() );
	EXPECT_TRUE( log.Take().empty() );
}

// Four threads compose groups at once into one generated pack, several of them the same
// variants: every entry is in the file afterwards, each with its own text, and the groups of
// equal records hold the same shaders.
TEST_F( VariantComposition, FourWorkersComposingAtOnceLoseNoEntry ) {
	WriteHelperPack();
	const uint32_t draws[] = { kPositions, kPositions | kNormals, kPositions | kTexCoords | VMeshObj::Stream_Colors,
		kPositions | kNormals | R::Draw_LightIB, kPositions | R::Draw_Billboard,
		kPositions | VMeshObj::Stream_BoneIndices | VMeshObj::Stream_BoneWeights };
	constexpr int kThreads = 4;
	std::vector<VStrongRef<VShaderGroupObj>> groups[kThreads];
	std::vector<VStrongRef<VMaterialObj>> materials;
	for ( int t = 0; t < kThreads; ++t ) {
		for ( size_t d = 0; d < std::size( draws ); ++d ) {
			groups[t].push_back( NewGroup() );
			materials.push_back( NewMaterial() );
		}
	}
	std::latch start( kThreads );
	std::vector<std::thread> threads;
	for ( int t = 0; t < kThreads; ++t ) {
		threads.emplace_back( [&, t] {
			start.arrive_and_wait();
			// each thread in its own order, so that equal variants meet
			for ( size_t i = 0; i < std::size( draws ); ++i ) {
				const size_t d = ( i + t ) % std::size( draws );
				Compose( materials[t * std::size( draws ) + d], draws[d], groups[t][d] );
			}
		} );
	}
	for ( std::thread &thread : threads ) {
		thread.join();
	}
	std::set<std::string> expected;
	for ( size_t d = 0; d < std::size( draws ); ++d ) {
		R::VariantRecord record = {};
		R::DecideVariantFlags( 0, draws[d], 0, 0, false, record );
		const std::string key = std::to_string( R::GetVariantKey( record ) );
		for ( const char *pass : kPassNames ) {
			for ( int32_t stage : { 0, 4 } ) {
				expected.insert( EntryName( key, pass, kStageNames[stage] ) );
			}
		}
		for ( int t = 1; t < kThreads; ++t ) {
			for ( int32_t pass = 0; pass < 19; ++pass ) {
				ASSERT_TRUE( groups[0][d]->GetShader( pass, 0 ).IsValid() );
				EXPECT_EQ( groups[t][d]->GetShader( pass, 0 ).Get(), groups[0][d]->GetShader( pass, 0 ).Get() );
				EXPECT_EQ( groups[t][d]->GetShader( pass, 4 ).Get(), groups[0][d]->GetShader( pass, 4 ).Get() );
			}
		}
		EXPECT_EQ(
			GeneratedText( EntryName( key, "normal", "fs" ) ), Utf8( R::BuildVariantHeader( record ) ) + GenericText( "normal", 4 ) );
	}
	EXPECT_EQ( GeneratedEntries(), expected );
	EXPECT_TRUE( log.Take().empty() );
}

// A generated pack that does not open whole (a damaged directory, or no pack at all) would refuse
// every variant, in this run and every later one: it is kept beside, byte for byte, under a name
// that says so and is not taken yet, with a level-3 line, and the variants are composed into a
// new pack. A damaged pack the world opened before the composition (the editor lists every
// shader pack) is replaced alike.
TEST_F( VariantComposition, AGeneratedPackThatDoesNotOpenWholeIsKeptAsideAndMadeAnew ) {
	WriteHelperPack();
	Compose( NewMaterial(), kPositions, NewGroup() );
	const auto bytesOf = []( const std::filesystem::path &path ) {
		std::ifstream in( path, std::ios::binary );
		return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
	};
	std::string damaged = bytesOf( GeneratedFile() );
	ASSERT_EQ( damaged.back(), '\0' ) << "the root list ends the file";
	damaged.back() = '\x02';
	struct Case {
		const char *name;
		std::string bytes;
		bool openedBefore;
	};
	const Case cases[] = {
		{ "a directory list ended by 0x02", damaged, false },
		{ "no pack at all", "not a pack", false },
		{ "a damaged pack the world opened before", damaged, true },
	};
	int kept = 0;
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		world.Reset( NewWorld() );
		std::ofstream( GeneratedFile(), std::ios::binary | std::ios::trunc ) << c.bytes;
		VStrongRef<VShaderObjPack> before;
		if ( c.openedBefore ) {
			before =
				world->LoadShaderObjPack( RendererSharedNames::generatedShadersPack, LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
			ASSERT_TRUE( before.IsValid() && before->IsDamaged() );
		}
		log.Take();
		const VStrongRef<VShaderGroupObj> group = NewGroup();
		Compose( NewMaterial(), kPositions | kNormals, group );
		EXPECT_TRUE( group->GetShader( 0, 0 ).IsValid() );
		EXPECT_TRUE( group->GetShader( 0, 4 ).IsValid() );
		const std::string aside = "Shaders.shp.damaged-" + std::to_string( ++kept );
		EXPECT_EQ( bytesOf( GeneratedFile().parent_path() / aside ), c.bytes );
		EXPECT_EQ( GeneratedEntries().size(), 14u );
		size_t told = 0;
		for ( const auto &[level, text] : log.Take() ) {
			told += level == 3 && text.find( "Pack file /data/Generated/Shaders.shp cannot be used whole: it is kept as /data/Generated/" +
											 aside + ", and a new one is made!" ) != std::string::npos;
		}
		EXPECT_EQ( told, 1u );
	}
}

} // namespace
} // namespace VGE
