/*
 * Builds a synthetic scene in memory and runs a world's task queues dry. The builder makes one
 * texture, two shader stages and four tinted materials first, because each box is then given one
 * of those materials while it is placed on the grid. The light joins the boxes in the map before
 * the map's matrices are updated; the camera stays outside the map and is updated by itself. The
 * returned struct holds its own references to what callers need.
 */
#include "frame_bench_map.h"

#include <cmath>
#include <cstring>

#include "engine/resource/vshadergroupobj.h"
#include "engine/resource/vshadernames.h"
#include "engine/resource/vshaderobj.h"

namespace VGE::Bench {

// Vectors are rows multiplied from the left, so the order is world, view, projection. A corner's x
// and y of -0.5 to 0.5 become uv 0 to 1; z is ignored, so the texture stretches along the box's
// sides.
const char *const kFrameBenchVertexShader = R"(
cbuffer Global : register( b0 ) {
	row_major float4x4 projection;
	row_major float4x4 view;
	row_major float4x4 world;
	row_major float4x4 worldInverse;
	float4 eye;
	float4 pickColor;
	float4 tessellation;
};
struct Out {
	float4 position : SV_Position;
	float2 uv : TEXCOORD0;
};
Out main( float3 position : VERTEX ) {
	Out o;
	o.position = mul( mul( mul( float4( position, 1.0 ), world ), view ), projection );
	o.uv = position.xy + 0.5;
	return o;
}
)";

const char *const kFrameBenchFragmentShader = R"(
cbuffer Material : register( b1 ) {
	float4 ambientColor;
	float4 diffuseColor;
	float4 specularColor;
};
Texture2D diffuseMap : register( t0 );
SamplerState linearSampler : register( s0 );
float4 main( float4 position : SV_Position, float2 uv : TEXCOORD0 ) : SV_Target {
	return diffuseMap.Sample( linearSampler, uv ) * diffuseColor;
}
)";

namespace {

// Copies the values byte by byte, so T must be trivially copyable. The result does not depend on
// the vector afterwards.
template <typename T>
VStrongRef<T[]> Array( const std::vector<T> &values ) {
	VStrongRef<T[]> array( new T[values.size()] );
	std::memcpy( array.Get(), values.data(), values.size() * sizeof( T ) );
	return array;
}

VStrongRef<VShaderObj> Shader( const VStrongRef<VWorld> &world, int32_t type, const char *source ) {
	VStrongRef<VShaderObj> shader( new VShaderObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	shader->SetShaderType( type );
	shader->SetSource( VString( source ) );
	return shader;
}

} // namespace

FrameBenchMap BuildFrameBenchMap( const VStrongRef<VWorld> &world, uint32_t count, bool lightCastsShadows ) {
	FrameBenchMap out;
	out.map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/maps/bench.vmp" ) ) );

	out.texture.Reset( new VTextureObj( VWeakRef<VWorld>( world ), VString( "/data/bench/grid.png" ) ) );
	VSharedArray<uint8_t> pixels = AllocateImageBytes( 4 * 4 * 3 );
	for ( uint32_t i = 0; i < 4 * 4 * 3; ++i ) {
		// Wraps past 255: byte 25 is 253, byte 26 is 2.
		pixels.Get()[i] = uint8_t( 128 + i * 5 );
	}
	out.texture->Assign( 4, 4, 3, 0, VImageType::UByte, pixels, 4 * 4 * 3 );

	const VStrongRef<VShaderObj> vertex = Shader( world, 10, kFrameBenchVertexShader );
	const VStrongRef<VShaderObj> fragment = Shader( world, 14, kFrameBenchFragmentShader );
	const float tints[4][3] = { { 1.0f, 0.5f, 0.5f }, { 0.5f, 1.0f, 0.5f }, { 0.5f, 0.5f, 1.0f }, { 1.0f, 1.0f, 0.5f } };
	for ( const auto &tint : tints ) {
		VStrongRef<VMaterialObj> material(
			new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		material->SetDiffuseColor( tint[0], tint[1], tint[2], 1.0f );
		material->SetTexturePath( 0, VString( "/data/bench/grid.png" ) );
		material->SetTexture( 0, out.texture );
		for ( int32_t pass = 0; pass < kShaderPassCount; ++pass ) {
			// Passes 10 to 15 get no stages from this builder; each other pass shares the same two
			// shader objects.
			if ( pass < 10 || pass > 15 ) {
				material->GetShaderGroup()->SetShader( pass, 0, vertex );
				material->GetShaderGroup()->SetShader( pass, 4, fragment );
			}
		}
		out.materials.push_back( material );
	}

	// one mesh's arrays, shared by every box
	std::vector<float> corners;
	// The bits of c choose the signs of x, y and z: corner 5 is (0.5, -0.5, 0.5). The triangle
	// indices below rely on this numbering.
	for ( int c = 0; c < 8; ++c ) {
		corners.insert( corners.end(), { ( c & 1 ) ? 0.5f : -0.5f, ( c & 2 ) ? 0.5f : -0.5f, ( c & 4 ) ? 0.5f : -0.5f } );
	}
	const VStrongRef<float[]> positions = Array( corners );
	// Each triangle is counter-clockwise seen from outside. For 0, 2, 1 the edges +y and +x give a
	// normal of -z, which points out of the bottom face.
	const VStrongRef<uint32_t[]> triangles =
		Array<uint32_t>( { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 } );
	// The smallest square that holds count boxes: 10 boxes give a side of 4, with rows of 4, 4 and
	// 2.
	const uint32_t side = uint32_t( std::ceil( std::sqrt( double( count ) ) ) );
	for ( uint32_t index = 0; index < count; ++index ) {
		VStrongRef<VMGeometryObj> box( new VMGeometryObj( VWeakRef<VWorld>( world ) ) );
		box->SetVertices( 8, positions );
		box->SetTriangles( 12, triangles );
		box->UpdateBounds();
		VMatrixT4nrf at;
		// Boxes are 1 wide and 2 apart, leaving gaps of 1. With a side of 4, box 6 lands at (4, 2,
		// 0).
		at.Translate( VVector3nrf( float( index % side ) * 2.0f, float( index / side ) * 2.0f, 0.0f ) );
		box->SetTransformMatrix( at );
		box->SetMaterial( out.materials[index % out.materials.size()] );
		out.map->AddChildObj( VStrongRef<VBasicObj>( box ) );
		out.boxes.push_back( box );
	}

	out.light.Reset( new VDirectionalLightObj( VWeakRef<VWorld>( world ) ) );
	// shines along its -z, straight down, from high enough for its shadow map to see the grid
	VMatrixT4nrf lightAt;
	lightAt.Translate( VVector3nrf( float( side ), float( side ), 2.0f * float( side ) ) );
	out.light->SetTransformMatrix( lightAt );
	if ( lightCastsShadows ) {
		out.light->SetLightFlags( VLightObj::CastsShadows );
	}
	out.map->AddChildObj( VStrongRef<VBasicObj>( out.light ) );
	out.map->UpdateWorldMatrices();

	const float centre = float( side - 1 ); // the grid spans 0 .. 2 (side - 1)
	out.camera.Reset( new VCameraObj( VWeakRef<VWorld>( world ) ) );
	out.camera->SetCameraFlags( VCameraObj::ViewMesh );
	out.camera->SetFarDistance( 2000.0f );
	// Aims at the grid's centre for any side. With side 4 the eye is at (3, -4.2, 9.6); following
	// the direction for 12 units drops 9.6 and moves 7.2 along y, reaching (3, 3, 0).
	out.camera->SetEyePosition( VVector3nrf( centre, centre - 1.8f * float( side ), 2.4f * float( side ) ) );
	out.camera->SetDirection( VVector3nrf( 0.0f, 0.6f, -0.8f ) ); // unit: the view keeps the direction's length
	out.camera->SetUpDirection( VVector3nrf( 0.0f, 0.0f, 1.0f ) );
	out.camera->UpdateWorldMatrices();
	return out;
}

// A task may queue more work on either side, so both counts are read again after each round. It
// returns only once both are zero, and a task that keeps queuing itself would hold it here
// forever.
void DrainWorld( VWorld &world ) {
	while ( world.GetMainTaskCount() != 0 || world.GetWorkerTaskCount() != 0 ) {
		while ( world.RunWorkerTask() ) {
		}
		world.RunMainTasks();
	}
}

} // namespace VGE::Bench
