// What a draw chooses without a device: the states of a pass for a material and a geometry
// object, which entries of a render list a pass draws, and the draw flag word.
#include <gtest/gtest.h>

#include "engine/resource/vmaterialobj.h"
#include "ren_renderer.h"
#include "ren_renderingcontext.h"

namespace VGE {
namespace {

using namespace REN_NAMESPACE;
using RC = DX11_RenderingContext;
using DS = DX11_DrawStates;

constexpr uint32_t kCull = VGeometryObj::BackfaceCull;

// In these rows wireframe passes ignore culling, solid ones cull only with kCull set, and pass 7
// turns that into front-face culling. So kCull gives SolidCullBack in pass 6, SolidCullFront in
// pass 7 and WireframeCullNone in pass 1.
TEST( DrawStates, RasterizerFollowsThePassAndBackfaceCull ) {
	struct Row {
		int32_t pass;
		uint32_t geometryFlags;
		uint32_t rasterizer;
	};
	const Row rows[] = {
		{ 0, 0, RC::Rasterizer_SolidCullNone },
		{ 0, kCull, RC::Rasterizer_SolidCullBack },
		{ 1, kCull, RC::Rasterizer_WireframeCullNone },
		{ 2, kCull, RC::Rasterizer_SolidCullBack },
		{ 3, 0, RC::Rasterizer_WireframeCullNone },
		{ 4, 0, RC::Rasterizer_SolidCullNone },
		{ 5, kCull, RC::Rasterizer_WireframeCullNone },
		{ 6, kCull, RC::Rasterizer_SolidCullBack },
		{ 7, kCull, RC::Rasterizer_SolidCullFront },
		{ 7, 0, RC::Rasterizer_SolidCullNone },
		{ 8, kCull, RC::Rasterizer_SolidCullBack },
		{ 9, kCull, RC::Rasterizer_WireframeCullNone },
		{ 16, 0, RC::Rasterizer_SolidCullNone },
		{ 17, kCull, RC::Rasterizer_WireframeCullNone },
		{ 18, kCull, RC::Rasterizer_SolidCullBack },
	};
	for ( const Row &row : rows ) {
		// Accumulation must leave the rasterizer alone, so each of the 15 rows has to hold with it
		// off and on.
		for ( const bool accumulation : { false, true } ) {
			EXPECT_EQ( DX11_ChooseDrawStates( row.pass, 0, row.geometryFlags, accumulation ).rasterizer, row.rasterizer )
				<< "pass " << row.pass << " flags " << row.geometryFlags << " accumulation " << accumulation;
		}
	}
	// Runs over 10 to 15 as well, which the table leaves out; none of those may count as
	// wireframe.
	for ( int32_t pass = 0; pass <= 18; ++pass ) {
		EXPECT_EQ( DX11_IsWireframePass( pass ), pass == 1 || pass == 3 || pass == 5 || pass == 9 || pass == 17 ) << pass;
	}
}

// Light accumulation overrides the material: additive, no depth test or write.
TEST( DrawStates, BlendAndDepthFollowTheMaterialUnlessLightsAccumulate ) {
	struct Row {
		uint32_t materialFlags;
		DS::Blend blend;
		DS::Depth depth;
	};
	// Both depth flags together give Depth_NoTest, the same as NoDepthTest alone. Transparency
	// picks the blend and leaves the depth state to the other flags.
	const Row rows[] = {
		{ 0, DS::Blend_None, DS::Depth_Normal },
		{ VMaterialObj::Flag_Transparent, DS::Blend_Alpha, DS::Depth_Normal },
		{ VMaterialObj::Flag_NoDepthTest, DS::Blend_None, DS::Depth_NoTest },
		{ VMaterialObj::Flag_NoDepthWrite, DS::Blend_None, DS::Depth_NoWrite },
		{ VMaterialObj::Flag_NoDepthTest | VMaterialObj::Flag_NoDepthWrite, DS::Blend_None, DS::Depth_NoTest },
		{ VMaterialObj::Flag_Transparent | VMaterialObj::Flag_NoDepthWrite, DS::Blend_Alpha, DS::Depth_NoWrite },
	};
	for ( const Row &row : rows ) {
		const DS plain = DX11_ChooseDrawStates( 0, row.materialFlags, 0, false );
		EXPECT_EQ( plain.blend, row.blend ) << row.materialFlags;
		EXPECT_EQ( plain.depth, row.depth ) << row.materialFlags;
		// Same flags as the plain call, so only the last argument can explain the change: a
		// transparent material goes from Blend_Alpha to Blend_Additive.
		const DS accumulated = DX11_ChooseDrawStates( 0, row.materialFlags, 0, true );
		EXPECT_EQ( accumulated.blend, DS::Blend_Additive ) << row.materialFlags;
		EXPECT_EQ( accumulated.depth, DS::Depth_NoTestNoWrite ) << row.materialFlags;
	}
}

// The G-buffer passes take only the opaque list's mesh entries, the composite passes only its
// others; the transparent list draws in every pass but the G-buffer's.
TEST( DrawStates, PassesFilterTheOpaqueListByTag ) {
	for ( int32_t pass = 0; pass <= 18; ++pass ) {
		for ( const int32_t tag : { 0, 1 } ) {
			bool expected = true;
			// Only passes 2 to 5 look at the tag of an opaque entry: tag 1 draws in 2 and 3 but
			// not in 4 and 5, tag 0 the other way round.
			if ( pass == 2 || pass == 3 ) {
				expected = tag == 1;
			} else if ( pass == 4 || pass == 5 ) {
				expected = tag == 0;
			}
			EXPECT_EQ( DX11_DrawsListEntry( pass, true, tag ), expected ) << "pass " << pass << " tag " << tag;
			// Here the tag no longer matters: a tag 1 entry draws in pass 4, though the same entry
			// of the opaque list does not.
			EXPECT_EQ( DX11_DrawsListEntry( pass, false, tag ), pass != 2 && pass != 3 ) << "pass " << pass << " tag " << tag;
		}
	}
}

// The word starts as the stream bits and gains one Draw_ bit for each of four geometry flags; the
// other geometry flags tried here must not leak into it.
TEST( DrawStates, DrawFlagWordAddsFourGeometryOptions ) {
	const uint32_t streams = VMeshObj::Stream_Positions | VMeshObj::Stream_Normals;
	EXPECT_EQ( DX11_DrawFlagWord( streams, 0 ), streams );
	EXPECT_EQ(
		DX11_DrawFlagWord( streams, VGeometryObj::CastsShadows | VGeometryObj::BackfaceCull | VGeometryObj::PathfindingIgnore ), streams );
	// One flag at a time, so two swapped bits would fail here, where a word with all four set
	// would still match.
	EXPECT_EQ( DX11_DrawFlagWord( streams, VGeometryObj::ReceivesShadows ), streams | DX11_Renderer::Draw_ReceivesShadows );
	EXPECT_EQ( DX11_DrawFlagWord( streams, VGeometryObj::Billboard ), streams | DX11_Renderer::Draw_Billboard );
	EXPECT_EQ( DX11_DrawFlagWord( streams, VGeometryObj::BillboardUp ), streams | DX11_Renderer::Draw_BillboardUp );
	EXPECT_EQ( DX11_DrawFlagWord( streams, VGeometryObj::LightIB ), streams | DX11_Renderer::Draw_LightIB );
}

} // namespace
} // namespace VGE
