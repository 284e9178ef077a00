/*
 * Builds small test scenes and returns the pixels they render to. Cube and Plane only work out
 * vertex arrays; both hand them to Mesh, which creates the object, places it and adds it to the
 * map. Render then draws that map through the inherited camera and copies the back buffer out. The
 * world, map and renderer come from the base fixture, so SetUp has to run before the other
 * non-static helpers.
 */
#include "ren_scene_test_util.h"

#include "engine/base/renderersharednames.h"
#include "engine_geometry/geometry_test_util.h"

namespace VGE::RenderContextTest {

using GeometryTest::MakeArray;

void SceneFixture::SetUp() {
	FrameFixture::SetUp();
	hasHelperData = InstallBuildHelperData();
}

VStrongRef<VMaterialObj> SceneFixture::Generated( float r, float g, float b, bool receivesShadows, uint32_t flags ) {
	VStrongRef<VMaterialObj> material(
		new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	// The caller's flags are only added; the generated-shader bit stays set whatever is passed.
	material->SetFlags( VMaterialObj::Flag_GeneratedShader | flags );
	material->SetDiffuseColor( r, g, b, 1.0f );
	material->SetSpecularColor( 0.0f, 0.0f, 0.0f, 1.0f );
	if ( receivesShadows ) {
		material->SetTexturePath( 4, RendererSharedNames::shadowMap0 );
	}
	return material;
}

VStrongRef<VMGeometryObj> SceneFixture::Cube( const VVector3nrf &centre, float size, VStrongRef<VMaterialObj> material ) {
	std::vector<float> positions, normals, uvs;
	std::vector<uint32_t> triangles;
	for ( int axis = 0; axis < 3; ++axis ) {
		for ( float side : { -1.0f, 1.0f } ) {
			// u and v are the two axes lying in the face, in cyclic order: axis 2 gives u = 0 and
			// v = 1.
			const int u = ( axis + 1 ) % 3;
			const int v = ( axis + 2 ) % 3;
			// Indices count through the whole mesh, so this is read before the face adds its
			// corners: the third face starts at 24 / 3 = 8.
			const uint32_t first = uint32_t( positions.size() / 3 );
			for ( int corner = 0; corner < 4; ++corner ) {
				float p[3] = {};
				p[axis] = 0.5f * size * side;
				// Bit 0 of corner picks the side along u, bit 1 the side along v: with size 2,
				// corner 2 lies at u = -1, v = 1 and gets texture coordinates (0, 1).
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

VStrongRef<VMGeometryObj> SceneFixture::Plane( const VVector3nrf &centre, float size, VStrongRef<VMaterialObj> material ) {
	const float h = 0.5f * size;
	return Mesh( centre, { -h, -h, 0, h, -h, 0, -h, h, 0, h, h, 0 }, { 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 }, { 0, 0, 1, 0, 0, 1, 1, 1 },
		{ 0, 1, 2, 2, 1, 3 }, material );
}

VStrongRef<VMGeometryObj> SceneFixture::Mesh( const VVector3nrf &centre, const std::vector<float> &positions,
	const std::vector<float> &normals, const std::vector<float> &uvs, const std::vector<uint32_t> &triangles,
	VStrongRef<VMaterialObj> material ) {
	const VStrongRef<VMGeometryObj> mesh( new VMGeometryObj( VWeakRef<VWorld>( world ) ) );
	// Counts are in vertices and triangles, not array elements: a cube's 72 floats make 24
	// vertices, its 36 indices 12 triangles.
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

VVector3nrf SceneFixture::Cross( const VVector3nrf &a, const VVector3nrf &b ) {
	// Operand order matters: x cross y gives +z, and swapping them flips the sign.
	return VVector3nrf( a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x );
}

// The vector must not be zero, since its length is the divisor. (0, 3, 4) has length 5 and becomes
// (0, 0.6, 0.8).
VVector3nrf SceneFixture::Normal( const VVector3nrf &v ) {
	const float length = std::sqrt( v.x * v.x + v.y * v.y + v.z * v.z );
	return VVector3nrf( v.x / length, v.y / length, v.z / length );
}

std::vector<uint8_t> SceneFixture::Render( uint64_t objects ) {
	// A count that is never reached fails the test but does not stop it; the pixels are still read
	// and returned.
	EXPECT_TRUE( FramesUntil( [&]() { return dx->GetObjectsDrawn() >= objects; } ) ) << dx->GetObjectsDrawn() << " of " << objects;
	for ( int extra = 0; extra < 3; ++extra ) {
		Drain();
		map->UpdateWorldMatrices();
		dx->RenderFrame( map, camera );
	}
	std::vector<uint8_t> bytes;
	for ( const Rgba &pixel : ReadBackBuffer() ) {
		// Four bytes per pixel, so pixel i starts at byte 4 * i.
		bytes.insert( bytes.end(), { pixel.r, pixel.g, pixel.b, pixel.a } );
	}
	return bytes;
}

} // namespace VGE::RenderContextTest
