// The renderer's shared names: every text, its length and hash, and the engine's other names
// for the same texts referring to this one table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/renderersharednames.h"
#include "engine/base/vwellknownnames.h"
#include "engine_world/world_test_util.h"

namespace VGE {
namespace {

namespace Names = RendererSharedNames;

struct Entry {
	// A pointer to the shared entry itself, not a copy, so the tests look at the very object the
	// engine uses.
	const VString *entry;
	// Not owned: it points at a literal or at one of the static strings in Table.
	const char *text;
	// Written out by hand rather than measured from the text, which makes it a second, independent
	// check on the entry.
	uint32_t length;
};

// Lists the 31 single names first, then appends the elements of the two arrays, 42 rows in all.
// Rows borrow their text, and the luminance strings are assigned anew on each call, so a table
// should not be read after a later call.
std::vector<Entry> Table() {
	std::vector<Entry> table = {
		{ &Names::colorPickRenderTexture, "/data/Helpers/st/colorPickRenderTexture.t##", 43 },
		{ &Names::colorPickSmallRenderTexture, "/data/Helpers/st/colorPickSmallRenderTexture.t##", 48 },
		{ &Names::colorRenderTexture, "/data/Helpers/st/colorRenderTexture.t##", 39 },
		{ &Names::depthRenderTexture, "/data/Helpers/st/depthRenderTexture.t##", 39 },
		{ &Names::lastColorRenderTexture, "/data/Helpers/st/lastColorRenderTexture.t##", 43 },
		{ &Names::lastDepthRenderTexture, "/data/Helpers/st/lastDepthRenderTexture.t##", 43 },
		{ &Names::normalMapTexture, "/data/Helpers/st/normalMapTexture.t##", 37 },
		{ &Names::defLightAccDiffTexture, "/data/Helpers/st/defLightAccDiffTexture.t##", 43 },
		{ &Names::defLightAccSpecTexture, "/data/Helpers/st/defLightAccSpecTexture.t##", 43 },
		{ &Names::ssaoRenderTexture, "/data/Helpers/st/ssaoRenderTexture.t##", 38 },
		{ &Names::ssaoBlurXRenderTexture, "/data/Helpers/st/ssaoBlurXRenderTexture.t##", 43 },
		{ &Names::ssaoBlurYRenderTexture, "/data/Helpers/st/ssaoBlurYRenderTexture.t##", 43 },
		{ &Names::hdrRenderTexture, "/data/Helpers/st/hdrRenderTexture.t##", 37 },
		{ &Names::supressLDRRenderTexture, "/data/Helpers/st/supressLDRRenderTexture.t##", 44 },
		{ &Names::blurXRenderTexture, "/data/Helpers/st/blurXRenderTexture.t##", 39 },
		{ &Names::blurYRenderTexture, "/data/Helpers/st/blurYRenderTexture.t##", 39 },
		{ &Names::shadowMap0, "/data/Helpers/st/shadowMap0.t##", 31 },
		{ &Names::selfAnimation, "/data/Helpers/SelfAnimation.m##", 31 },
		{ &Names::localAnimation, "/data/Helpers/LocalAnimation.m##", 32 },
		{ &Names::childrenAnimation, "/data/Helpers/ChildrenAnimation.m##", 35 },
		{ &Names::generatedShadersPack, "/data/Generated/Shaders.shp", 27 },
		{ &Names::helpersShaderPack, "/data/Helpers/Helpers.shp", 25 },
		{ &Names::helpersMaterialPack, "/data/Helpers/Helpers.mtp", 25 },
		{ &Names::streamVertex, "VERTEX", 6 },
		{ &Names::streamNormal, "NORMAL", 6 },
		{ &Names::streamTVertex, "TVERTEX", 7 },
		{ &Names::streamCVertex, "CVERTEX", 7 },
		{ &Names::streamTangent, "TANGENT", 7 },
		{ &Names::streamBinormal, "BINORMAL", 8 },
		{ &Names::streamBoneIndice, "BONE_INDICE", 11 },
		{ &Names::streamBoneWeight, "BONE_WEIGHT", 11 },
	};
	// Static because the rows keep c_str() pointers into these strings after the function has
	// returned.
	static const std::string gbuffer[4] = { "/data/Helpers/st/defGBufferTexture0.t##", "/data/Helpers/st/defGBufferTexture1.t##",
		"/data/Helpers/st/defGBufferTexture2.t##", "/data/Helpers/st/defGBufferTexture3.t##" };
	for ( int i = 0; i < 4; ++i ) {
		table.push_back( { &Names::defGBufferTexture[i], gbuffer[i].c_str(), 39 } );
	}
	static std::string luminance[7];
	for ( int i = 0; i < 7; ++i ) {
		// The length is the same for all seven since the index is one digit: 17 characters of
		// folder, 24 of name and 4 of ending make 45.
		luminance[i] = "/data/Helpers/st/computeLuminanceTexture" + std::to_string( i ) + ".t##";
		table.push_back( { &Names::computeLuminanceTexture[i], luminance[i].c_str(), 45 } );
	}
	return table;
}

// Each entry has its text, its length and the hash of its text; no two entries match.
TEST( RendererSharedNames, EveryEntryHoldsItsTextLengthAndHash ) {
	const std::vector<Entry> table = Table();
	// 33 names less the 2 arrays, plus their 4 and 7 elements, is 42; a row lost from the table
	// would otherwise shrink the test unnoticed.
	ASSERT_EQ( table.size(), 33u - 2u + 4u + 7u ) << "33 entries, two of them arrays of 4 and 7";
	for ( size_t i = 0; i < table.size(); ++i ) {
		SCOPED_TRACE( table[i].text );
		EXPECT_EQ( WorldTest::Utf8( *table[i].entry ), table[i].text );
		EXPECT_EQ( table[i].entry->GetLength(), table[i].length );
		// Compares with a string built at run time from the same text, so a hash stored with the
		// entry cannot differ from a computed one.
		EXPECT_EQ( table[i].entry->GetHash(), VString( table[i].text ).GetHash() );
		// Starting after i compares each pair once, and never an entry with itself.
		for ( size_t j = i + 1; j < table.size(); ++j ) {
			EXPECT_FALSE( *table[i].entry == *table[j].entry ) << table[j].text;
		}
	}
	// The comparison above would still pass if the hash function changed for both sides; this
	// fixed value would not.
	EXPECT_EQ( Names::shadowMap0.GetHash(), 0xDEA5052136B055AFull );
}

// A path that differs only in case, or names a target that does not exist, matches no entry.
TEST( RendererSharedNames, NearMissesMatchNothing ) {
	// In turn: a lower-case h in the folder, an index one past the last of seven, the double p
	// that the table's own spelling lacks, and a plural S.
	for ( const char *path : { "/data/helpers/st/shadowMap0.t##", "/data/Helpers/st/computeLuminanceTexture7.t##",
			  "/data/Helpers/st/suppressLDRRenderTexture.t##", "BONE_INDICES" } ) {
		const VString candidate( path );
		for ( const Entry &entry : Table() ) {
			EXPECT_FALSE( candidate == *entry.entry ) << path << " matched " << entry.text;
		}
	}
}

// The engine's own names are the table's entries, not texts of their own.
TEST( RendererSharedNames, TheEngineNamesReferToTheTable ) {
	// Addresses are compared, not texts: a separate string with equal text would pass an equality
	// check but fail here.
	EXPECT_EQ( &RenderTexture_ShadowMap, &Names::shadowMap0 );
	EXPECT_EQ( &RenderTexture_ColorPick, &Names::colorPickRenderTexture );
	// One element is enough for each array, since two arrays sharing an element at the same index
	// are the same array.
	EXPECT_EQ( &RenderTexture_GBuffer[0], &Names::defGBufferTexture[0] );
	EXPECT_EQ( &RenderTexture_Luminance[6], &Names::computeLuminanceTexture[6] );
	EXPECT_EQ( &RenderTexture_SuppressLdr, &Names::supressLDRRenderTexture );
	EXPECT_EQ( &Animation_Self, &Names::selfAnimation );
	EXPECT_EQ( &Animation_Local, &Names::localAnimation );
	EXPECT_EQ( &Animation_Children, &Names::childrenAnimation );
	EXPECT_EQ( &Pack_HelperMaterials, &Names::helpersMaterialPack );
	// The order has to follow the indexes of VertexSemanticNames, as the loop pairs the two by
	// position.
	const VString *streams[8] = { &Names::streamVertex, &Names::streamNormal, &Names::streamTVertex, &Names::streamCVertex,
		&Names::streamTangent, &Names::streamBinormal, &Names::streamBoneIndice, &Names::streamBoneWeight };
	for ( int i = 0; i < 8; ++i ) {
		// These are objects of their own, so their addresses would differ; the pointer to the
		// characters is what shows that no second text exists.
		EXPECT_EQ( VertexSemanticNames[i].GetData(), streams[i]->GetData() ) << "a copy sharing the entry's text, " << i;
	}
}

} // namespace
} // namespace VGE
