#pragma once
// Fixture of the frame tests that draw whole scenes with the helper data the build writes (its
// helper shaders, materials and models): generated-shader materials, meshes with normals and
// texture coordinates, lights, and frames rendered until every object has been drawn.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/scene/vlightobj.h"
#include "ren_frame_test_util.h"

namespace VGE::RenderContextTest {

class SceneFixture : public FrameFixture {
protected:
	// Installs the build's helper data (hasHelperData tells whether the build had it).
	void SetUp() override;

	// A generated-shader material: a colour, no specular highlight, optionally the shadow map.
	VStrongRef<VMaterialObj> Generated( float r, float g, float b, bool receivesShadows = false, uint32_t flags = 0 );
	// A cube of 24 vertices with face normals and texture coordinates, at centre with side `size`.
	VStrongRef<VMGeometryObj> Cube( const VVector3nrf &centre, float size, VStrongRef<VMaterialObj> material );
	// A square of side `size` in the z = 0 plane facing up, at centre.
	VStrongRef<VMGeometryObj> Plane( const VVector3nrf &centre, float size, VStrongRef<VMaterialObj> material );
	VStrongRef<VMGeometryObj> Mesh( const VVector3nrf &centre, const std::vector<float> &positions, const std::vector<float> &normals,
		const std::vector<float> &uvs, const std::vector<uint32_t> &triangles, VStrongRef<VMaterialObj> material );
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
	// clang-format off
	static VVector3nrf		Cross( const VVector3nrf &a, const VVector3nrf &b );
	static VVector3nrf		Normal( const VVector3nrf &v );

	// Frames until the main passes draw `objects` (and a few more, so every stage of every helper
	// had its registration); the back buffer as RGBA bytes.
	std::vector<uint8_t>	Render( uint64_t objects );

	bool					hasHelperData = false;
};
// clang-format on

} // namespace VGE::RenderContextTest
