// The material editor's preview data written by vhelpers' library into a fresh root: the
// engine loads the empty preview map and the three models back; every part is a material
// geometry object in the editor pack's lit grey with unit normals, texture coordinates and an
// orthonormal tangent frame; the triangles wind outwards (counter-clockwise seen from outside,
// as the normals point) and the models sit around the origin.
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine_maps/maps_test_util.h"
#include "veditorhelpers.h"
#include "vhelperpack.h"
#include "vmaterialeditorhelpers.h"

namespace VGE::MapsTest {
namespace {

namespace Helpers = MaterialEditorHelpers;

class MaterialEditorHelperData : public MapFixture {
protected:
	void SetUp() override {
		MapFixture::SetUp();
		ASSERT_TRUE( EditorHelpers::WriteEditorHelpers( root.Path() ) );
		ASSERT_TRUE( Helpers::WriteMaterialEditorHelpers( root.Path() ) );
	}
	VStrongRef<VComplexObj> Model( const char *path ) {
		return world->LoadComplexObj( VString( path ), LoadFlag_KeepPresent | LoadFlag_CallingThread, VWorld::ComplexCompletion() );
	}
};

// clang-format off
struct Frame {
	VVector3nrf				position, normal, tangent, binormal;
};
// clang-format on

Frame VertexFrame( const float *p, const float *n, const float *t, const float *b, uint64_t i ) {
	return { VVector3nrf( p[i * 3], p[i * 3 + 1], p[i * 3 + 2] ), VVector3nrf( n[i * 3], n[i * 3 + 1], n[i * 3 + 2] ),
		VVector3nrf( t[i * 3], t[i * 3 + 1], t[i * 3 + 2] ), VVector3nrf( b[i * 3], b[i * 3 + 1], b[i * 3 + 2] ) };
}

// What the part's mesh says about itself: the signed volume its triangles enclose with the
// origin, the triangles whose winding disagrees with their corners' normals, and faults of the
// vertex frames.
// clang-format off
struct PartReport {
	double					signedVolume = 0.0;
	uint64_t				triangles = 0;
	uint64_t				againstNormals = 0;
	uint64_t				badFrames = 0;
};
// clang-format on

PartReport Inspect( const VStrongRef<VMGeometryObj> &part ) {
	PartReport report;
	VMutexLock hold( part->GetMeshLock() );
	const uint64_t vertices = part->GetVertexCount();
	const VMeshObj::FloatArray p = part->GetPositions(), n = part->GetNormals(), uv = part->GetTexCoords();
	const VMeshObj::FloatArray t = part->GetTangents(), b = part->GetBinormals();
	const VMeshObj::IndexArray tri = part->GetTriangles();
	if ( !p.IsValid() || !n.IsValid() || !uv.IsValid() || !t.IsValid() || !b.IsValid() || !tri.IsValid() ) {
		report.badFrames = ~uint64_t( 0 );
		return report;
	}
	for ( uint64_t i = 0; i < vertices; ++i ) {
		const Frame f = VertexFrame( p.Get(), n.Get(), t.Get(), b.Get(), i );
		const bool unit = std::fabs( f.normal.Length() - 1 ) < 1e-3f && std::fabs( f.tangent.Length() - 1 ) < 1e-3f &&
						  std::fabs( f.binormal.Length() - 1 ) < 1e-3f;
		const bool orthogonal = std::fabs( f.normal.Dot( f.tangent ) ) < 1e-3f && std::fabs( f.normal.Dot( f.binormal ) ) < 1e-3f &&
								std::fabs( f.tangent.Dot( f.binormal ) ) < 1e-3f;
		report.badFrames += unit && orthogonal ? 0 : 1;
	}
	report.triangles = part->GetTriangleCount();
	for ( uint64_t i = 0; i < report.triangles; ++i ) {
		const uint32_t c[3] = { tri.Get()[i * 3], tri.Get()[i * 3 + 1], tri.Get()[i * 3 + 2] };
		const Frame a = VertexFrame( p.Get(), n.Get(), t.Get(), b.Get(), c[0] );
		const Frame e = VertexFrame( p.Get(), n.Get(), t.Get(), b.Get(), c[1] );
		const Frame f = VertexFrame( p.Get(), n.Get(), t.Get(), b.Get(), c[2] );
		const VVector3nrf face = ( e.position - a.position ).Cross( f.position - a.position );
		report.signedVolume += double( a.position.Dot( e.position.Cross( f.position ) ) ) / 6.0;
		// a sphere's pole triangles have no area and no winding
		report.againstNormals += face.Length() < 1e-7f || face.Dot( a.normal + e.normal + f.normal ) > 0.0f ? 0 : 1;
	}
	return report;
}

TEST_F( MaterialEditorHelperData, ThePreviewMapLoadsAsAnEmptyScene ) {
	const VStrongRef<VWorldMap> map =
		world->GetRegistry<VWorldMap>().Load( VString( Helpers::kMapPath ), LoadFlag_KeepPresent, VWorld::MapCompletion() );
	ASSERT_TRUE( map.IsValid() );
	EXPECT_EQ( map->GetChildren().size(), 0u );
	EXPECT_FALSE( map->GetActiveCamera().IsValid() );
}

// Every part is lit grey from the editor pack, framed and wound outwards; each model is closed
// enough that its triangles enclose a positive volume, close to the solid's own.
TEST_F( MaterialEditorHelperData, TheModelsLoadWithWholeTangentFramesWoundOutwards ) {
	struct Expected {
		const char *path;
		std::vector<std::string> parts;
		double volumeLow, volumeHigh;
	};
	const double sphere = 4.0 / 3.0 * 3.14159265 * 1.25 * 1.25 * 1.25;
	const Expected models[] = {
		{ Helpers::kCubePath, { "Cube" }, 7.99, 8.01 },
		{ Helpers::kSpherePath, { "Sphere" }, sphere * 0.97, sphere },
		// about 26 cubic units of the teapot's own (its spout and rim are open), scaled by 0.6
		{ Helpers::kTeapotPath, { "Body", "Handle", "Spout", "Lid", "Bottom" }, 22.0 * 0.216, 32.0 * 0.216 },
	};
	for ( const Expected &expected : models ) {
		SCOPED_TRACE( expected.path );
		const VStrongRef<VComplexObj> model = Model( expected.path );
		ASSERT_TRUE( model.IsValid() );
		std::vector<std::string> names;
		double volume = 0.0;
		model->UpdateWorldMatrices();
		for ( const auto &child : model->GetChildren() ) {
			names.push_back( Utf8( child->GetName() ) );
			const VStrongRef<VMGeometryObj> part( child );
			ASSERT_TRUE( part.IsValid() ) << names.back();
			constexpr uint32_t kAllStreams = VMeshObj::Stream_Positions | VMeshObj::Stream_Normals | VMeshObj::Stream_TexCoords |
											 VMeshObj::Stream_Tangents | VMeshObj::Stream_Binormals;
			EXPECT_EQ( part->GetStreamFlags() & kAllStreams, kAllStreams ) << names.back();
			EXPECT_EQ( Utf8( part->GetMaterialPackPath() ), EditorHelpers::kPackPath );
			EXPECT_EQ( Utf8( part->GetMaterialName() ), Helpers::kModelMaterial );
			const VStrongRef<VMaterialObj> material = part->GetMaterial();
			ASSERT_TRUE( material.IsValid() ) << names.back();
			const PartReport report = Inspect( part );
			EXPECT_GT( report.triangles, 0u );
			EXPECT_EQ( report.badFrames, 0u ) << names.back();
			EXPECT_EQ( report.againstNormals, 0u ) << names.back();
			// the parts' own matrices scale the volume by the determinant
			const VMatrixT4nrf m = part->GetTransformMatrix();
			const double det = double( m[0] ) * m[5] * m[10];
			volume += report.signedVolume * det;
		}
		EXPECT_EQ( names, expected.parts );
		EXPECT_GT( volume, expected.volumeLow );
		EXPECT_LT( volume, expected.volumeHigh );
		// around the origin: the model's bounds hold it in their middle
		const VBoundingBox bounds = model->GetBoundingBox();
		EXPECT_LT( std::fabs( bounds.centre.z ), 0.2f );
		EXPECT_GT( bounds.half.x, 0.9f );
		EXPECT_LT( bounds.half.x, 2.5f );
	}
}

// The lit grey the models carry is drawn by the generated shaders and reacts to the light.
TEST_F( MaterialEditorHelperData, TheModelsMaterialIsALitGreyOfTheEditorPack ) {
	const VStrongRef<VMaterialObjPack> pack = world->LoadMaterialObjPack( VString( EditorHelpers::kPackPath ), LoadFlag_KeepPresent, {} );
	ASSERT_TRUE( pack.IsValid() );
	const VStrongRef<VMaterialObj> grey( pack->FindEntryObject( VString( Helpers::kModelMaterial ), VStrongRef<VATDataPackVFile>() ) );
	ASSERT_TRUE( grey.IsValid() );
	EXPECT_NE( *grey->GetFlags() & VMaterialObj::Flag_GeneratedShader, 0u );
	EXPECT_EQ( *grey->GetFlags() & VMaterialObj::Flag_IgnoreLights, 0u );
	pack->Close();
}

// The name a helper pack is written under first is taken by an empty file of its own as it is
// given: a link made there before the pack is written cannot lead the pack's bytes elsewhere.
TEST( HelperPackName, IsHeldByAFileOfItsOwnOnceGiven ) {
	WorldTest::ScratchFolder root;
	std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	const std::filesystem::path victim = root.Path() / "victim.txt";
	std::ofstream( victim ) << "kept";
	for ( int i = 0; i < 3; ++i ) {
		const std::string name = HelperData::UnusedPackPath( root.Path(), "/data/Helpers/Pack.mtp" );
		ASSERT_FALSE( name.empty() );
		const std::filesystem::path held = root.Path() / ( name.c_str() + 1 );
		EXPECT_TRUE( std::filesystem::is_regular_file( std::filesystem::symlink_status( held ) ) );
		EXPECT_EQ( std::filesystem::file_size( held ), 0u );
		std::error_code taken;
		std::filesystem::create_symlink( victim, held, taken );
		EXPECT_EQ( taken, std::errc::file_exists );
	}
	std::ifstream in( victim );
	EXPECT_EQ( std::string( std::istreambuf_iterator<char>( in ), {} ), "kept" );
}

} // namespace
} // namespace VGE::MapsTest
