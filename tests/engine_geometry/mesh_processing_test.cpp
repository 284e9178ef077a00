// Normals by smoothing group, tangent frames, and the conversions between the indexed and the
// expanded shape of a mesh.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_geometry/geometry_test_util.h"
#include "vcore/geometry/vgeometry.h"
#include "vcore/tasks/vtaskprocessor.h"

namespace VGE::GeometryTest {
namespace {

// A cube of 24 vertices (4 a face) and 12 triangles (0 1 2, 0 2 3 of each face).
struct Cube {
	// Three floats a vertex, 72 in all. Each corner of the cube occurs as three separate vertices,
	// one a face, which smoothing has to bring together by position.
	std::vector<float> positions;
	std::vector<uint32_t> triangles;
};

Cube MakeCube() {
	// each face: a normal axis and sign, and two tangent axes
	const int faces[6][3] = { { 0, 1, 2 }, { 0, -1, 2 }, { 1, 1, 2 }, { 1, -1, 2 }, { 2, 1, 0 }, { 2, -1, 0 } };
	Cube cube;
	for ( int f = 0; f < 6; ++f ) {
		const int axis = faces[f][0], sign = faces[f][1];
		// The other two axes in cyclic order, so that u cross v points along +axis: for axis 1, u
		// is z and v is x, and z cross x is y.
		const int u = ( axis + 1 ) % 3, v = ( axis + 2 ) % 3;
		const float corners[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
		for ( int c = 0; c < 4; ++c ) {
			float p[3];
			p[axis] = static_cast<float>( sign );
			// Mirroring u on the negative faces reverses the winding, so their normals point
			// outwards too. On the -x face y goes from 1 to -1, then z from -1 to 1, and those
			// edges cross to -x.
			p[u] = corners[c][0] * sign;
			p[v] = corners[c][1];
			cube.positions.insert( cube.positions.end(), p, p + 3 );
		}
		const uint32_t base = static_cast<uint32_t>( f * 4 );
		cube.triangles.insert( cube.triangles.end(), { base, base + 1, base + 2, base, base + 2, base + 3 } );
	}
	return cube;
}

// The index counts vertices, so vertex 2 is floats 6 to 8. There is no range check.
VVector3nrf At( const std::vector<float> &values, uint64_t i ) {
	return VVector3nrf( values[i * 3], values[i * 3 + 1], values[i * 3 + 2] );
}

// The rule stated plainly, by search over every corner: a flat vertex sums the unit normals of
// its own corners, any other vertex those of every corner at the same position and group.
std::vector<VVector3nrf> ExpectedNormals(
	const std::vector<float> &p, const std::vector<uint32_t> &tri, const std::vector<uint32_t> *groups ) {
	const size_t count = p.size() / 3;
	std::vector<VVector3nrf> out( count );
	for ( size_t v = 0; v < count; ++v ) {
		// Without a group array no vertex is flat: a missing array acts like one common group, not
		// like group 0.
		const bool flat = groups != nullptr && ( *groups )[v] == 0;
		VVector3nrf sum;
		for ( size_t t = 0; t < tri.size() / 3; ++t ) {
			// Added once for each matching corner, so a vertex position met by both triangles of a
			// face counts that face twice.
			const VVector3nrf n = CalcTriangleNormal( At( p, tri[t * 3] ), At( p, tri[t * 3 + 1] ), At( p, tri[t * 3 + 2] ) );
			for ( int j = 0; j < 3; ++j ) {
				const uint32_t w = tri[t * 3 + j];
				// A flat vertex matches by index alone, so a twin at the same position stays out
				// of its sum. Otherwise the position must match, and the group too when there are
				// groups.
				const bool same = flat ? w == v : At( p, w ) == At( p, v ) && ( groups == nullptr || ( *groups )[w] == ( *groups )[v] );
				if ( same ) {
					sum += n;
				}
			}
		}
		out[v] = sum.Normalized();
	}
	return out;
}

// The tolerance is absolute and applied to each component, which suits vectors of unit length.
void ExpectNear( const VVector3nrf &a, const VVector3nrf &b, const std::string &where ) {
	EXPECT_NEAR( a.x, b.x, 1e-5f ) << where;
	EXPECT_NEAR( a.y, b.y, 1e-5f ) << where;
	EXPECT_NEAR( a.z, b.z, 1e-5f ) << where;
}

// A new fixture is built for each test, so a cancel requested on progress in one test does not
// reach the next. Within a test, successive calls share it.
class MeshProcessing : public WorldTest::CoreLogFixture {
protected:
	VStrongRef<VMeshObj> NewMesh() { return VStrongRef<VMeshObj>( new VMeshObj( VWeakRef<VWorld>() ) ); }
	VProgressInterface progress;
};

TEST_F( MeshProcessing, CubeNormalsFollowTheSmoothingGroups ) {
	const Cube cube = MakeCube();
	std::vector<uint32_t> zero( 24, 0 ), ownFace( 24 ), oneGroup( 24, 7 );
	for ( uint32_t v = 0; v < 24; ++v ) {
		// Groups run from 1 to 6; starting at 0 would put the first face under the flat rule
		// instead of the group match.
		ownFace[v] = v / 4 + 1;
	}
	struct Case {
		const char *what;
		const std::vector<uint32_t> *groups;
		bool shared; // corners share one normal
	};
	// Group 0 and separate groups reach the face normal by different ways: the first keeps each
	// vertex to its own corners, the second keeps the faces apart by number.
	const Case cases[] = { { "no smoothing groups", nullptr, true }, { "every vertex in group 0", &zero, false },
		{ "each face its own group", &ownFace, false }, { "one group for all", &oneGroup, true } };
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		const VStrongRef<VMeshObj> mesh = NewMesh();
		mesh->SetVertices( 24, MakeArray( cube.positions ) );
		ASSERT_TRUE( mesh->SetTriangles( 12, MakeArray( cube.triangles ) ) );
		if ( c.groups != nullptr ) {
			mesh->SetSmoothingGroups( MakeArray( *c.groups ) );
		}
		mesh->ComputeNormals( progress, VStrongRef<VTaskMan>() );
		EXPECT_EQ( mesh->GetStreamFlags() & VMeshObj::Stream_Normals, uint32_t( VMeshObj::Stream_Normals ) );
		const std::vector<float> normals = ArrayOf( mesh->GetNormals(), 72 );
		const std::vector<VVector3nrf> expected = ExpectedNormals( cube.positions, cube.triangles, c.groups );
		for ( uint64_t v = 0; v < 24; ++v ) {
			ExpectNear( At( normals, v ), expected[v], "vertex " + std::to_string( v ) );
			// The division rounds down to the face's first vertex: 14 gives 12, so the normal
			// comes from vertices 12, 13 and 14.
			const VVector3nrf face = CalcTriangleNormal(
				At( cube.positions, v / 4 * 4 ), At( cube.positions, v / 4 * 4 + 1 ), At( cube.positions, v / 4 * 4 + 2 ) );
			if ( c.shared ) {
				// A smoothed corner mixes three faces, each counted once or twice. Weights 2, 1, 1
				// come closest to a single face, with a dot product of 2 / sqrt(6), about 0.816,
				// well outside the margin.
				EXPECT_GT( std::fabs( At( normals, v ).Dot( face ) - 1.0f ), 1e-3f ) << "vertex " << v << " kept its face normal";
			} else {
				ExpectNear( At( normals, v ), face, "vertex " + std::to_string( v ) );
			}
		}
	}
}

// 18,001 triangles: three batches (9000, 9000, 1); the workers give the very same bits as the
// calling thread alone.
TEST_F( MeshProcessing, BatchesOnWorkersGiveTheSameResult ) {
	// The count rounds up: 18000 fills two batches exactly, and one more triangle opens a third.
	EXPECT_EQ( VMeshObj::CountBatches( 18001 ), 3u );
	EXPECT_EQ( VMeshObj::CountBatches( 18000 ), 2u );
	const uint64_t triangles = 18001;
	std::vector<float> p, uv;
	std::vector<uint32_t> groups;
	uint32_t seed = 12345;
	// The fixed seed gives the same data in each run. Values are quarter steps from 0 to 15.75,
	// exact in float, so separate vertices can share a position exactly and be smoothed together
	// across batches.
	const auto next = [&seed] {
		seed = seed * 1103515245u + 12345u;
		return static_cast<float>( ( seed >> 16 ) % 64 ) * 0.25f;
	};
	for ( uint64_t i = 0; i < triangles * 3; ++i ) {
		p.insert( p.end(), { next(), next(), next() } );
		uv.insert( uv.end(), { next(), next() } );
		// The corners of each triangle get groups 0, 1 and 2, which mixes flat and smoothed
		// vertices in every batch.
		groups.push_back( static_cast<uint32_t>( i % 3 ) );
	}
	VStrongRef<VTaskProcessor<4>> workers( new VTaskProcessor<4>() );
	// The workers must be started before the second run hands them tasks, and they are stopped
	// only after both runs.
	workers->CreateTaskProcessors();
	std::vector<float> results[2][3];
	for ( int run = 0; run < 2; ++run ) {
		const VStrongRef<VMeshObj> mesh = NewMesh();
		mesh->SetVertices( triangles * 3, MakeArray( p ) );
		mesh->SetStream( VMeshObj::Stream_TexCoords, MakeArray( uv ) );
		mesh->SetSmoothingGroups( MakeArray( groups ) );
		const VStrongRef<VTaskMan> tasks = run == 0 ? VStrongRef<VTaskMan>() : VStrongRef<VTaskMan>( workers );
		mesh->ComputeTBN( progress, tasks );
		results[run][0] = ArrayOf( mesh->GetNormals(), triangles * 9 );
		results[run][1] = ArrayOf( mesh->GetTangents(), triangles * 9 );
		results[run][2] = ArrayOf( mesh->GetBinormals(), triangles * 9 );
		// 0x37 is positions 0x1, normals 0x2, UVs 0x4 and the tangent pair 0x30; the smoothing
		// groups add no bit.
		EXPECT_EQ( mesh->GetStreamFlags(), 0x37u );
	}
	workers->StopTaskProcessors();
	for ( int s = 0; s < 3; ++s ) {
		ASSERT_EQ( results[0][s].size(), triangles * 9 );
		// Comparing bits also catches sums added in another order, which can round differently.
		EXPECT_EQ( memcmp( results[0][s].data(), results[1][s].data(), triangles * 9 * 4 ), 0 ) << "stream " << s;
	}
	// and the normals agree with ComputeNormals' on the same data (to rounding: the two face
	// formulas may round apart where floats are computed with excess precision)
	const VStrongRef<VMeshObj> mesh = NewMesh();
	mesh->SetVertices( triangles * 3, MakeArray( p ) );
	mesh->SetSmoothingGroups( MakeArray( groups ) );
	mesh->ComputeNormals( progress, VStrongRef<VTaskMan>() );
	const std::vector<float> normals = ArrayOf( mesh->GetNormals(), triangles * 9 );
	for ( size_t i = 0; i < normals.size(); ++i ) {
		ASSERT_NEAR( normals[i], results[0][0][i], 1e-5f ) << i;
	}
	EXPECT_FALSE( progress.IsDeterminate() );
	// The last fraction reported is a triangle's index over the count, 18000 / 18001, so a
	// finished run shows in IsDeterminate and not in a fraction of 1.
	EXPECT_FLOAT_EQ( progress.GetFraction(), static_cast<float>( triangles - 1 ) / triangles );
}

TEST_F( MeshProcessing, ACancelledRunStillUpdatesTheStreamFlags ) {
	const VStrongRef<VMeshObj> mesh = NewMesh();
	BuildQuad( *mesh );
	mesh->SetStream( VMeshObj::Stream_Normals, VMeshObj::FloatArray() );
	ASSERT_EQ( mesh->GetStreamFlags(), 0x5u );
	// Requested before the call, so no normal is summed. The array is installed all the same, with
	// zeros for the 4 vertices, and bit 0x2 is set; after a cancel that bit does not mean usable
	// normals.
	progress.RequestCancel();
	mesh->ComputeNormals( progress, VStrongRef<VTaskMan>() );
	EXPECT_EQ( mesh->GetStreamFlags(), 0x7u );
	EXPECT_EQ( ArrayOf( mesh->GetNormals(), 12 ), std::vector<float>( 12, 0.0f ) );
	EXPECT_FALSE( progress.IsDeterminate() );
}

TEST_F( MeshProcessing, TangentFramesNeedAnExpandedMeshWithUVs ) {
	struct Case {
		const char *what;
		bool withUVs;
		const char *message;
	};
	const Case cases[] = { { "indexed", true, "Can only compute tangents/binormals for expanded objects!" },
		{ "no UVs", false, "Can only compute tangents/binormals for object with 2D Texcoords!" } };
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		const VStrongRef<VMeshObj> mesh = NewMesh();
		BuildQuad( *mesh );
		// The second case must also expand the quad, so that the missing UVs are the only reason
		// left to refuse it.
		if ( !c.withUVs ) {
			mesh->SetStream( VMeshObj::Stream_TexCoords, VMeshObj::FloatArray() );
			mesh->Expand( progress );
		}
		// Comparing saved bytes shows that a refused call changed neither the streams nor the box.
		const std::vector<uint8_t> before = SaveMesh( *mesh );
		const size_t logged = log.Count( 3, c.message ), named = log.Count( 3, "VGE::VMeshObj::ComputeTBN" );
		mesh->ComputeTBN( progress, VStrongRef<VTaskMan>() );
		EXPECT_EQ( log.Count( 3, c.message ), logged + 1 );
		EXPECT_EQ( log.Count( 3, "VGE::VMeshObj::ComputeTBN" ), named + 1 );
		EXPECT_EQ( SaveMesh( *mesh ), before );
	}
}

// Equal UVs give no texture direction: the tangent falls back to +x and the binormal to N x T.
TEST_F( MeshProcessing, EqualUVsGiveTheFallbackTangent ) {
	const VStrongRef<VMeshObj> mesh = NewMesh();
	// The triangle lies in the plane x = 0, and y cross z makes its normal +x.
	mesh->SetVertices( 3, MakeArray<float>( { 0, 0, 0, 0, 1, 0, 0, 0, 1 } ) );
	mesh->SetStream( VMeshObj::Stream_TexCoords, MakeArray<float>( { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } ) );
	mesh->ComputeTBN( progress, VStrongRef<VTaskMan>() );
	// Here the normal and the fallback tangent are the same vector, so their cross product is
	// zero. The expected binormal uses the same vector functions and so follows whatever
	// Normalized returns for it.
	const VVector3nrf n( 1, 0, 0 ), t( 1, 0, 0 );
	const VVector3nrf b = n.Cross( t ).Normalized();
	for ( uint64_t v = 0; v < 3; ++v ) {
		ExpectNear( At( ArrayOf( mesh->GetNormals(), 9 ), v ), n, "normal" );
		ExpectNear( At( ArrayOf( mesh->GetTangents(), 9 ), v ), t, "tangent" );
		ExpectNear( At( ArrayOf( mesh->GetBinormals(), 9 ), v ), b, "binormal" );
	}
}

TEST_F( MeshProcessing, ExpandAndWeldRoundTripAQuad ) {
	const VStrongRef<VMeshObj> mesh = NewMesh();
	BuildQuad( *mesh );
	const std::vector<float> positions = ArrayOf( mesh->GetPositions(), 12 );
	const std::vector<float> uvs = ArrayOf( mesh->GetTexCoords(), 8 );
	ASSERT_TRUE( mesh->Expand( progress ) );
	EXPECT_FALSE( mesh->IsIndexed() );
	EXPECT_EQ( mesh->GetVertexCount(), 6u );
	EXPECT_EQ( mesh->GetTriangleCount(), 0u );
	// Vertices 0 and 2 lie on the shared diagonal and appear twice, which turns 4 vertices into 6.
	const uint32_t order[6] = { 0, 1, 2, 0, 2, 3 };
	std::vector<float> expanded;
	for ( uint32_t v : order ) {
		expanded.insert( expanded.end(), positions.begin() + v * 3, positions.begin() + v * 3 + 3 );
	}
	EXPECT_EQ( ArrayOf( mesh->GetPositions(), 18 ), expanded );
	EXPECT_EQ( mesh->GetStreamFlags(), 0x7u );
	EXPECT_FALSE( mesh->Expand( progress ) );

	// Expanded vertices 3 and 4 repeat 0 and 2. Numbering by first use gives back the original
	// order only because the quad's triangles first use its vertices in that order.
	ASSERT_TRUE( mesh->Weld( progress ) );
	EXPECT_TRUE( mesh->IsIndexed() );
	EXPECT_EQ( mesh->GetVertexCount(), 4u );
	EXPECT_EQ( mesh->GetTriangleCount(), 2u );
	EXPECT_EQ( ArrayOf( mesh->GetTriangles(), 6 ), ( std::vector<uint32_t>{ 0, 1, 2, 0, 2, 3 } ) );
	EXPECT_EQ( ArrayOf( mesh->GetPositions(), 12 ), positions );
	EXPECT_EQ( ArrayOf( mesh->GetTexCoords(), 8 ), uvs );
	EXPECT_FALSE( mesh->Weld( progress ) );
	EXPECT_FALSE( progress.IsDeterminate() );
}

// Weld compares bit patterns of every present stream, and numbers vertices by first use.
TEST_F( MeshProcessing, WeldMergesIdenticalBitsOnly ) {
	struct Case {
		const char *what;
		std::vector<float> positions;
		std::vector<float> normals; // empty: no normal stream
		uint64_t vertices;
		std::vector<uint32_t> triangles;
	};
	const float negZero = -0.0f;
	// The x values 5, 6, 5, 6, 7, 5 get the numbers 0, 1, 0, 1, 2, 0. The zeros of unlike sign
	// stay apart although == calls them equal. In the last case the fourth vertex belongs to no
	// full triangle and is dropped.
	const Case cases[] = {
		{ "three identical vertices", { 1, 2, 3, 1, 2, 3, 1, 2, 3 }, {}, 1, { 0, 0, 0 } },
		{ "0.0 and -0.0", { 0, 0, 0, negZero, 0, 0, 0, 0, 0 }, {}, 2, { 0, 1, 0 } },
		{ "differing normals", { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, { 0, 0, 1, 0, 1, 0, 0, 0, 1 }, 2, { 0, 1, 0 } },
		{ "positions alone", { 5, 0, 0, 6, 0, 0, 5, 0, 0, 6, 0, 0, 7, 0, 0, 5, 0, 0 }, {}, 3, { 0, 1, 0, 1, 2, 0 } },
		{ "a vertex after the last triangle", { 1, 0, 0, 2, 0, 0, 3, 0, 0, 9, 9, 9 }, {}, 3, { 0, 1, 2 } },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		const VStrongRef<VMeshObj> mesh = NewMesh();
		mesh->SetVertices( c.positions.size() / 3, MakeArray( c.positions ) );
		if ( !c.normals.empty() ) {
			mesh->SetStream( VMeshObj::Stream_Normals, MakeArray( c.normals ) );
		}
		ASSERT_TRUE( mesh->Weld( progress ) );
		EXPECT_EQ( mesh->GetVertexCount(), c.vertices );
		EXPECT_EQ( mesh->GetTriangleCount(), c.triangles.size() / 3 );
		EXPECT_EQ( ArrayOf( mesh->GetTriangles(), c.triangles.size() ), c.triangles );
	}
	// fewer than three vertices: no triangle, nothing else changes
	const VStrongRef<VMeshObj> tiny = NewMesh();
	tiny->SetVertices( 2, MakeArray<float>( { 1, 0, 0, 2, 0, 0 } ) );
	ASSERT_TRUE( tiny->Weld( progress ) );
	// Weld answered true yet made no index array, so its result alone does not say that triangles
	// exist.
	EXPECT_FALSE( tiny->IsIndexed() );
	EXPECT_EQ( tiny->GetVertexCount(), 2u );
}

// A cancelled weld keeps the vertices found so far; untouched triangles index vertex 0.
TEST_F( MeshProcessing, ACancelledWeldKeepsWhatItFound ) {
	const VStrongRef<VMeshObj> mesh = NewMesh();
	mesh->SetVertices( 6, MakeArray<float>( { 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 6, 0, 0 } ) );
	progress.RequestCancel();
	ASSERT_TRUE( mesh->Weld( progress ) );
	// The cancel came before the first vertex, so none is kept, while the index array still has
	// room for 6 / 3 = 2 triangles.
	EXPECT_EQ( mesh->GetVertexCount(), 0u );
	EXPECT_EQ( mesh->GetTriangleCount(), 2u );
	EXPECT_EQ( ArrayOf( mesh->GetTriangles(), 6 ), std::vector<uint32_t>( 6, 0 ) );
}

} // namespace
} // namespace VGE::GeometryTest
