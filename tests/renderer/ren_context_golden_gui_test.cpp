// Frames compared with reference pictures (96 x 64): a lit cube, forward and deferred alike; a
// slanted shadow-casting directional light darkening the plane under a cube; an omni light of
// range 10 reaching a plane point 7.5 away, with the camera inside and outside its volume; a
// spot light's cone edge; an orthographic overlay object at its pixel coordinates. The scenes
// use generated-shader materials composed from the helper data the build writes.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/render/renderersharednames.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine_geometry/geometry_test_util.h"
#include "ren_frame_test_util.h"
#include "ren_golden.h"

namespace VGE::RenderContextTest {
namespace {

using GeometryTest::MakeArray;

// A deferred frame against the forward picture of the same scene: the G-buffer keeps positions
// and normals at half precision, so shades may differ a little more.
constexpr int kDeferredTolerance = 8;
constexpr size_t kDeferredBudget = 40;

class GoldenTest : public FrameFixture {
protected:
	void SetUp() override {
		FrameFixture::SetUp();
		hasHelperData = InstallBuildHelperData();
	}

	// A generated-shader material: a colour, no specular highlight, optionally the shadow map.
	VStrongRef<VMaterialObj> Generated( float r, float g, float b, bool receivesShadows = false, uint32_t flags = 0 ) {
		VStrongRef<VMaterialObj> material( new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		material->SetFlags( VMaterialObj::Flag_GeneratedShader | flags );
		material->SetDiffuseColor( r, g, b, 1.0f );
		material->SetSpecularColor( 0.0f, 0.0f, 0.0f, 1.0f );
		if ( receivesShadows ) {
			material->SetTexturePath( 4, RendererSharedNames::shadowMap0 );
		}
		return material;
	}
	// A cube of 24 vertices with face normals and texture coordinates, at centre with side `size`.
	VStrongRef<VMGeometryObj> Cube( const VVector3nrf &centre, float size, VStrongRef<VMaterialObj> material ) {
		std::vector<float> positions, normals, uvs;
		std::vector<uint32_t> triangles;
		for ( int axis = 0; axis < 3; ++axis ) {
			for ( float side : { -1.0f, 1.0f } ) {
				const int u = ( axis + 1 ) % 3;
				const int v = ( axis + 2 ) % 3;
				const uint32_t first = uint32_t( positions.size() / 3 );
				for ( int corner = 0; corner < 4; ++corner ) {
					float p[3] = {};
					p[axis] = 0.5f * size * side;
					p[u] = ( corner & 1 ) ? 0.5f * size : -0.5f * size;
					p[v] = ( corner & 2 ) ? 0.5f * size : -0.5f * size;
					float n[3] = {};
					n[axis] = side;
					positions.insert( positions.end(), p, p + 3 );
					normals.insert( normals.end(), n, n + 3 );
					uvs.insert( uvs.end(), { float( corner & 1 ), float( ( corner & 2 ) >> 1 ) } );
				}
				triangles.insert( triangles.end(), { first, first + 1, first + 2, first + 2, first + 1, first + 3 } );
			}
		}
		return Mesh( centre, positions, normals, uvs, triangles, material );
	}
	// A square of side `size` in the z = 0 plane facing up, at centre.
	VStrongRef<VMGeometryObj> Plane( const VVector3nrf &centre, float size, VStrongRef<VMaterialObj> material ) {
		const float h = 0.5f * size;
		return Mesh( centre, { -h, -h, 0, h, -h, 0, -h, h, 0, h, h, 0 }, { 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 }, { 0, 0, 1, 0, 0, 1, 1, 1 },
					 { 0, 1, 2, 2, 1, 3 }, material );
	}
	VStrongRef<VMGeometryObj> Mesh( const VVector3nrf &centre, const std::vector<float> &positions, const std::vector<float> &normals,
									const std::vector<float> &uvs, const std::vector<uint32_t> &triangles, VStrongRef<VMaterialObj> material ) {
		const VStrongRef<VMGeometryObj> mesh( new VMGeometryObj( VWeakRef<VWorld>( world ) ) );
		mesh->SetVertices( positions.size() / 3, MakeArray( positions ) );
		mesh->SetStream( VMeshObj::Stream_Normals, MakeArray( normals ) );
		mesh->SetStream( VMeshObj::Stream_TexCoords, MakeArray( uvs ) );
		EXPECT_TRUE( mesh->SetTriangles( triangles.size() / 3, MakeArray( triangles ) ) );
		mesh->UpdateBounds();
		VMatrixT4nrf at;
		at.Translate( centre );
		mesh->SetTransformMatrix( at );
		mesh->SetMaterial( material );
		EXPECT_TRUE( map->AddChildObj( VStrongRef<VBasicObj>( mesh ) ) );
		map->UpdateWorldMatrices();
		return mesh;
	}
	// A light of class L at position shining along direction (its local -z).
	template <typename L>
	VStrongRef<L> Light( const VVector3nrf &position, const VVector3nrf &direction, bool castsShadows ) {
		VStrongRef<L> light( new L( VWeakRef<VWorld>( world ) ) );
		VVector3nrf z( -direction.x, -direction.y, -direction.z );
		z = Normal( z );
		const VVector3nrf up = std::fabs( z.z ) > 0.9f ? VVector3nrf( 0, 1, 0 ) : VVector3nrf( 0, 0, 1 );
		const VVector3nrf x = Normal( Cross( up, z ) );
		const VVector3nrf y = Cross( z, x );
		VMatrixT4nrf matrix;
		const float rows[16] = { x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, position.x, position.y, position.z, 1 };
		std::memcpy( matrix.m, rows, sizeof( rows ) );
		light->SetTransformMatrix( matrix );
		if ( castsShadows ) {
			light->SetLightFlags( VLightObj::CastsShadows );
		}
		EXPECT_TRUE( map->AddChildObj( VStrongRef<VBasicObj>( light ) ) );
		map->UpdateWorldMatrices();
		return light;
	}
	static VVector3nrf Cross( const VVector3nrf &a, const VVector3nrf &b ) {
		return VVector3nrf( a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x );
	}
	static VVector3nrf Normal( const VVector3nrf &v ) {
		const float length = std::sqrt( v.x * v.x + v.y * v.y + v.z * v.z );
		return VVector3nrf( v.x / length, v.y / length, v.z / length );
	}

	// Frames until the main passes draw `objects` (and a few more, so every stage of every helper
	// had its registration); the back buffer as RGBA bytes.
	std::vector<uint8_t> Render( uint64_t objects ) {
		EXPECT_TRUE( FramesUntil( [&]() { return dx->GetObjectsDrawn() >= objects; } ) ) << dx->GetObjectsDrawn() << " of " << objects;
		for ( int extra = 0; extra < 3; ++extra ) {
			Drain();
			map->UpdateWorldMatrices();
			dx->RenderFrame( map, camera );
		}
		std::vector<uint8_t> bytes;
		for ( const Rgba &pixel : ReadBackBuffer() ) {
			bytes.insert( bytes.end(), { pixel.r, pixel.g, pixel.b, pixel.a } );
		}
		return bytes;
	}
	// Pixels whose red, green and blue sum is lower in `a` than in `b` by more than `by`.
	static size_t Darker( const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int by ) {
		size_t count = 0;
		for ( size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4 ) {
			count += int( b[i] ) + b[i + 1] + b[i + 2] - int( a[i] ) - a[i + 1] - a[i + 2] > by ? 1 : 0;
		}
		return count;
	}

	bool hasHelperData = false;
};

// A cube lit by a slanted directional light shows three faces in three shades; drawn deferred it
// looks the same.
TEST_F( GoldenTest, LitCubeForwardAndDeferred ) {
	Cube( { 0.0f, 0.0f, 0.0f }, 1.5f, Generated( 0.9f, 0.6f, 0.3f ) );
	Light<VDirectionalLightObj>( { 0.0f, 0.0f, 5.0f }, { -0.4f, 0.7f, -0.6f }, false );
	AimCamera( { 2.5f, -4.0f, 3.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh );
	const std::vector<uint8_t> forward = Render( 1 );
	EXPECT_TRUE( MatchesGolden( "lit_cube", forward, kWidth, kHeight ) );
	if ( hasHelperData ) {
		AimCamera( { 2.5f, -4.0f, 3.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::Deferred );
		EXPECT_TRUE( MatchesGolden( "lit_cube", Render( 3 ), kWidth, kHeight, kDeferredTolerance, kDeferredBudget, true ) ) << "deferred";
	}
	ExpectNoErrors();
}

// The shadow of a cube under a slanted shadow-casting light darkens part of the plane, forward
// and deferred alike. (The shadow map looks from the light's position along its direction.)
TEST_F( GoldenTest, DirectionalShadowDarkensThePlane ) {
	Plane( { 0.0f, 0.0f, 0.0f }, 12.0f, Generated( 0.8f, 0.8f, 0.8f, true ) );
	Cube( { 0.0f, 0.0f, 0.75f }, 1.5f, Generated( 0.3f, 0.5f, 0.9f, true ) );
	const VStrongRef<VDirectionalLightObj> sun = Light<VDirectionalLightObj>( { -4.0f, -3.5f, 5.75f }, { 4.0f, 3.5f, -5.0f }, false );
	AimCamera( { 0.0f, -7.0f, 5.0f }, { 0.5f, 0.5f, 0.0f }, VCameraObj::ViewMesh );
	const std::vector<uint8_t> unshadowed = Render( 2 );
	sun->SetLightFlags( VLightObj::CastsShadows );
	const std::vector<uint8_t> shadowed = Render( 2 );
	EXPECT_GT( Darker( shadowed, unshadowed, 60 ), 100u ) << "the shadow covers part of the plane";
	EXPECT_EQ( Darker( unshadowed, shadowed, 12 ), 0u ) << "nothing is lighter";
	EXPECT_TRUE( MatchesGolden( "directional_shadow", shadowed, kWidth, kHeight ) );
	if ( hasHelperData ) {
		AimCamera( { 0.0f, -7.0f, 5.0f }, { 0.5f, 0.5f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::Deferred );
		EXPECT_TRUE( MatchesGolden( "directional_shadow", Render( 4 ), kWidth, kHeight, kDeferredTolerance, kDeferredBudget, true ) ) << "deferred";
	}
}

// An omni light of range 10 lights the plane 7.5 away from it (attenuation ends at the range,
// not at half of it); deferred, its volume gives the same picture with the camera inside and
// outside the volume.
TEST_F( GoldenTest, OmniLightReachesItsRange ) {
	Plane( { 0.0f, 0.0f, 0.0f }, 14.0f, Generated( 1.0f, 1.0f, 1.0f ) );
	const VStrongRef<VOmniLightObj> omni = Light<VOmniLightObj>( { 0.0f, 0.0f, 7.5f }, { 0.0f, 0.0f, -1.0f }, false );
	omni->SetRange( 10.0f );
	omni->SetAttenuation( VVector3nrf( 1.0f, 0.0f, 0.0f ) );
	struct View {
		const char *name;
		VVector3nrf eye;
	};
	for ( const View view : { View{ "inside", { 0.0f, -4.0f, 3.0f } }, View{ "outside", { 0.0f, -14.0f, 9.0f } } } ) {
		SCOPED_TRACE( view.name );
		AimCamera( view.eye, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh );
		const std::vector<uint8_t> forward = Render( 1 );
		// the plane point under the light, at the screen's centre, is lit above the ambient 0.1
		const size_t centre = ( size_t( kHeight / 2 ) * kWidth + kWidth / 2 ) * 4;
		EXPECT_GT( forward[centre], 60 );
		EXPECT_TRUE( MatchesGolden( std::string( "omni_range_" ) + view.name, forward, kWidth, kHeight ) );
		if ( hasHelperData ) {
			AimCamera( view.eye, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::Deferred );
			EXPECT_TRUE( MatchesGolden( std::string( "omni_range_" ) + view.name, Render( 3 ), kWidth, kHeight, kDeferredTolerance,
										kDeferredBudget, true ) )
				<< "deferred";
		}
	}
}

// A spot light pointing down draws a lit disc with an edge on the plane.
TEST_F( GoldenTest, SpotLightCone ) {
	Plane( { 0.0f, 0.0f, 0.0f }, 14.0f, Generated( 1.0f, 1.0f, 1.0f ) );
	const VStrongRef<VSpotLightObj> spot = Light<VSpotLightObj>( { 0.0f, 0.0f, 4.0f }, { 0.0f, 0.0f, -1.0f }, false );
	spot->SetRange( 10.0f );
	spot->SetSpotPower( 8.0f );
	spot->SetAttenuation( VVector3nrf( 1.0f, 0.0f, 0.0f ) );
	AimCamera( { 0.0f, -6.0f, 6.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh );
	const std::vector<uint8_t> forward = Render( 1 );
	EXPECT_TRUE( MatchesGolden( "spot_cone", forward, kWidth, kHeight ) );
	if ( hasHelperData ) {
		AimCamera( { 0.0f, -6.0f, 6.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::Deferred );
		EXPECT_TRUE( MatchesGolden( "spot_cone", Render( 3 ), kWidth, kHeight, kDeferredTolerance, kDeferredBudget, true ) ) << "deferred";
	}
}

// The view-shadow camera shows the shadow map over the scene, as grey.
TEST_F( GoldenTest, ViewShadowShowsTheShadowMap ) {
	ASSERT_TRUE( hasHelperData ) << "the build writes the helper models and materials";
	Plane( { 0.0f, 0.0f, 0.0f }, 12.0f, Generated( 0.8f, 0.8f, 0.8f, true ) );
	Cube( { 0.0f, 0.0f, 0.75f }, 1.5f, Generated( 0.3f, 0.5f, 0.9f, true ) );
	Light<VDirectionalLightObj>( { -4.0f, -3.5f, 5.75f }, { 4.0f, 3.5f, -5.0f }, true );
	AimCamera( { 0.0f, -7.0f, 5.0f }, { 0.5f, 0.5f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::ViewShadow );
	const std::vector<uint8_t> picture = Render( 2 );
	// grey: red, green and blue alike everywhere
	for ( size_t i = 0; i < picture.size(); i += 4 ) {
		ASSERT_EQ( picture[i], picture[i + 1] ) << "pixel " << i / 4;
		ASSERT_EQ( picture[i], picture[i + 2] ) << "pixel " << i / 4;
	}
	EXPECT_TRUE( MatchesGolden( "view_shadow", picture, kWidth, kHeight ) );
	ExpectNoErrors();
}

// The pathfinding view draws the navigation mesh with its helper material over the scene;
// without the flag it is not drawn.
TEST_F( GoldenTest, PathfindingView ) {
	ASSERT_TRUE( hasHelperData ) << "the build writes the helper models and materials";
	Plane( { 0.0f, 0.0f, 0.0f }, 12.0f, Generated( 0.8f, 0.8f, 0.8f ) );
	Light<VDirectionalLightObj>( { 0.0f, 0.0f, 5.0f }, { 0.2f, 0.3f, -1.0f }, false );
	const VStrongRef<VPathfindingGeometryObj> nav( new VPathfindingGeometryObj( VWeakRef<VWorld>( world ) ) );
	nav->SetVertices( 5, MakeArray<float>( { -3, -3, 0.05f, 3, -3, 0.05f, -3, 3, 0.05f, 3, 3, 0.05f, 0, 4.5f, 0.05f } ) );
	ASSERT_TRUE( nav->SetTriangles( 3, MakeArray<uint32_t>( { 0, 1, 2, 2, 1, 3, 2, 3, 4 } ) ) );
	nav->UpdateBounds();
	ASSERT_TRUE( nav->GetMaterial().IsValid() );
	ASSERT_TRUE( map->AddChildObj( VStrongRef<VBasicObj>( nav ) ) );
	AimCamera( { 0.0f, -8.0f, 6.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh );
	const std::vector<uint8_t> without = Render( 1 );
	AimCamera( { 0.0f, -8.0f, 6.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh | VCameraObj::ViewPathfinding );
	const std::vector<uint8_t> with = Render( 1 );
	EXPECT_GT( Darker( with, without, 30 ) + Darker( without, with, 30 ), 200u ) << "the navigation mesh tints the plane";
	EXPECT_TRUE( MatchesGolden( "pathfinding_view", with, kWidth, kHeight ) );
	ExpectNoErrors();
}

// An object flagged "Orthographic" is drawn over the scene through the orthographic camera,
// its world units being pixels from the top left corner.
TEST_F( GoldenTest, OrthographicOverlayAtPixelCoordinates ) {
	const VStrongRef<VMaterialObj> red = Generated( 1.0f, 0.0f, 0.0f, false, VMaterialObj::Flag_IgnoreLights );
	const VStrongRef<VMGeometryObj> overlay = Quad( red );
	VMatrixT4nrf place;
	place.Scale( VVector3nrf( 20.0f, 10.0f, 1.0f ) );
	VMatrixT4nrf move;
	move.Translate( VVector3nrf( 30.0f, 20.0f, 0.0f ) );
	VMatrixT4nrf matrix;
	move.Multiply( matrix, place );   // scale, then move: pixels 20..40 by 15..25
	overlay->SetTransformMatrix( matrix );
	overlay->SetFlags( VBasicObj::Orthographic );
	ASSERT_TRUE( map->AddChildObj( VStrongRef<VBasicObj>( overlay ) ) );
	AimCamera( { 0.0f, -6.0f, 0.0f }, { 0.0f, 0.0f, 0.0f }, VCameraObj::ViewMesh );
	// drawn once registered: wait for the red
	ASSERT_TRUE( FramesUntil( [&]() { return At( ReadBackBuffer(), 30, 20 ).r == 255; } ) );
	const std::vector<Rgba> done = ReadBackBuffer();
	EXPECT_EQ( At( done, 20, 15 ).r, 255 );
	EXPECT_EQ( At( done, 39, 24 ).r, 255 );
	EXPECT_EQ( At( done, 19, 20 ), ( Rgba{ 102, 102, 204, 128 } ) );
	EXPECT_EQ( At( done, 30, 25 ), ( Rgba{ 102, 102, 204, 128 } ) );
	std::vector<uint8_t> bytes;
	for ( const Rgba &pixel : done ) {
		bytes.insert( bytes.end(), { pixel.r, pixel.g, pixel.b, pixel.a } );
	}
	EXPECT_TRUE( MatchesGolden( "orthographic_overlay", bytes, kWidth, kHeight ) );
}

} // namespace
} // namespace VGE::RenderContextTest
