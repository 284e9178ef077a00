// Runs meant for the thread sanitizer build (they pass in every build): tangent frames on the
// workers while another thread takes array references, and loaders filling one context's sets
// while the renderer walks them.
#include <gtest/gtest.h>

#include <thread>

#include "common/waituntil.h"
#include "engine_geometry/geometry_test_util.h"

namespace VGE::GeometryTest {
namespace {

class Concurrency : public RenderFixture {};

TEST_F( Concurrency, TangentFramesOnWorkersWhileReadersTakeArrays ) {
	const VStrongRef<RecordingContext> view = MakeContext( false );
	const VStrongRef<VMeshObj> mesh( new VMeshObj( VWeakRef<VWorld>( world ) ) );
	const uint64_t triangles = 30000;
	std::vector<float> p, uv;
	for ( uint64_t i = 0; i < triangles * 3; ++i ) {
		const float f = static_cast<float>( i % 977 );
		p.insert( p.end(), { f, f * 0.5f + static_cast<float>( i % 3 ), static_cast<float>( i % 7 ) } );
		uv.insert( uv.end(), { f / 977.0f, static_cast<float>( i % 5 ) * 0.2f } );
	}
	mesh->SetVertices( triangles * 3, MakeArray( p ) );
	mesh->SetStream( VMeshObj::Stream_TexCoords, MakeArray( uv ) );
	std::atomic<bool> stop{ false };
	std::atomic<uint64_t> seen{ 0 };
	std::thread reader( [&] {
		while ( !stop ) {
			const VMeshObj::FloatArray normals = mesh->GetNormals(), tangents = mesh->GetTangents(), positions = mesh->GetPositions();
			seen += ( normals.IsValid() ? 1 : 0 ) + ( tangents.IsValid() ? 1 : 0 ) + ( positions.IsValid() ? 1 : 0 );
			mesh->GetStreamFlags();
		}
	} );
	// the reader runs before the frames are computed, and they are computed again until it has
	// taken arrays while they were: a loaded machine may give it no time during three runs
	const bool readerRan = VGE::Test::WaitUntil( [&] { return seen.load() != 0; } );
	const uint64_t seenBefore = seen.load();
	VProgressInterface progress;
	const VGE::Test::Deadline deadline;
	for ( int run = 0; run < 3 || ( seen.load() == seenBefore && !deadline.Passed() ); ++run ) {
		mesh->ComputeTBN( progress, VStrongRef<VTaskMan>( world ) );
	}
	stop = true;
	reader.join();
	ASSERT_TRUE( readerRan );
	EXPECT_GT( seen.load(), seenBefore ) << "the reader took arrays while the frames were computed";
	EXPECT_EQ( mesh->GetStreamFlags(), 0x37u );
	ASSERT_TRUE( Settle( { mesh->FindRenderingObj( view.Get() ).Get() } ) );
	renderer->ReleaseRenderingContext( view );
}

TEST_F( Concurrency, TwoLoadersFillOneContextWhileTheRendererWalks ) {
	const VStrongRef<RecordingContext> view = MakeContext( false );
	const int perLoader = 200;
	std::vector<VStrongRef<VMeshObj>> meshes[2];
	std::atomic<bool> walking{ true };
	std::thread walker( [&] {
		while ( walking ) {
			view->CountRecords( RenderingKind_Mesh );
			renderer->GetContextCount();
		}
	} );
	std::thread loaders[2];
	for ( int l = 0; l < 2; ++l ) {
		loaders[l] = std::thread( [&, l] {
			for ( int i = 0; i < perLoader; ++i ) {
				VStrongRef<VMeshObj> mesh( new VMeshObj( VWeakRef<VWorld>( world ) ) );
				mesh->SetVertices( 3, MakeArray<float>( { 0, 0, 0, 1, 0, 0, 0, 1, static_cast<float>( i ) } ) );
				if ( i % 3 == 0 ) {
					mesh->UpdateRenderingObjs();
				}
				meshes[l].push_back( mesh );
			}
		} );
	}
	for ( std::thread &loader : loaders ) {
		loader.join();
	}
	walking = false;
	walker.join();
	const uint64_t dropped = 2 * ( ( perLoader + 2 ) / 3 );
	EXPECT_EQ( view->CountRecords( RenderingKind_Mesh ), 2u * perLoader - dropped );
	ASSERT_TRUE( RunUntil( [&] { return world->GetMainTaskCount() == 0 && world->GetWorkerTaskCount() == 0; } ) );
	meshes[0].clear();
	meshes[1].clear();
	// a mesh whose last holder is a step still running on a worker leaves when that step ends
	EXPECT_TRUE( RunUntil( [&] { return view->CountRecords( RenderingKind_Mesh ) == 0; } ) );
	renderer->ReleaseRenderingContext( view );
}

} // namespace
} // namespace VGE::GeometryTest
