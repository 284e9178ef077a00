// BuildRenderList over a scene of 10,000 boxes (100 groups of 100, half of them behind the eye
// and so outside the frustum) with 20 lights, against a bare recursive walk of the same tree that
// only reads each object's bounding box under the same locks (goal: ratio 3 or less). Both are
// given in ns per visited object; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ratio_reporter.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/render/vrenderlist.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/world/vworld.h"
#include "vcore/logs/vcore.h"

using namespace VGE;

namespace {

// Times building a render list from a generated scene against a plain recursive walk of the same
// tree. TheScene creates the tree once, from a fixed random seed, and both benchmarks and main
// share it. The list benchmark resets and refills one list in each iteration, while the walk only
// sums a value from each bounding box. Both divide by the same object count, so their figures
// compare directly. main releases the context, the tree and the world, in that order, before it
// returns.
constexpr int kGroups = 100, kBoxesPerGroup = 100, kLights = 20;
const std::string kRoot = ( std::filesystem::temp_directory_path() / "velmor-bench-render" ).string();

// A context that makes no GPU object: only its scene side is measured.
class SceneContext : public VRenderingContext {
public:
	explicit SceneContext( VWeakRef<VWorld> world ) : VRenderingContext( false, std::move( world ) ) {}
	uint64_t GetFeatureValue() override { return 0; }
	ID3D11Device *GetDevice() override { return nullptr; }
	ID3D11DeviceContext *GetDeviceContext() override { return nullptr; }
	VStrongRef<VRenderingObj> CreateRenderingObj( uint32_t, VGeneralObj * ) override { return VStrongRef<VRenderingObj>(); }
};

struct Scene {
	VStrongRef<VWorld> world;
	VStrongRef<VBasicObj> root;
	VStrongRef<SceneContext> context;
	VMatrixT4nrf projection;
	// Counts the nodes of every kind, not just the boxes: 1 root + 100 groups + 10,000 boxes + 20
	// lights = 10,121.
	uint64_t objects = 0;
};

Scene &TheScene() {
	static Scene scene = [] {
		StartCore();
		Scene s;
		s.world.Reset( new VWorld( VString( kRoot.c_str() ), {}, {} ) );
		const VWeakRef<VWorld> world( s.world );
		s.context.Reset( new SceneContext( world ) );
		s.projection.PerspectiveFov( 1.0f, 1.0f, 0.1f, 1000.0f );
		VStrongRef<VMaterialObj> glass( new VMaterialObj( world, VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		glass->SetFlags( VMaterialObj::Flag_Transparent );
		s.root.Reset( new VBasicObj( world ) );
		s.objects = 1;
		uint64_t random = 0x9E3779B97F4A7C15ull;
		// Takes the top 24 bits of the state, which a float holds exactly, as a fraction below 1.
		// Half way between 10 and 900, for instance, is 455. The fixed seed gives the same scene
		// on every run.
		const auto next = [&random]( float low, float high ) {
			random = random * 6364136223846793005ull + 1442695040888963407ull;
			return low + ( high - low ) * static_cast<float>( random >> 40 ) / static_cast<float>( 1ull << 24 );
		};
		std::vector<float> corners;
		for ( int c = 0; c < 8; ++c ) {
			// The three bits of c pick the signs of x, y and z, so c = 5 gives the corner (1, -1,
			// 1).
			corners.insert( corners.end(), { ( c & 1 ) ? 1.0f : -1.0f, ( c & 2 ) ? 1.0f : -1.0f, ( c & 4 ) ? 1.0f : -1.0f } );
		}
		for ( int g = 0; g < kGroups; ++g ) {
			const VStrongRef<VBasicObj> group( new VBasicObj( world ) );
			s.root->AddChildObj( group );
			++s.objects;
			for ( int b = 0; b < kBoxesPerGroup; ++b ) {
				// every other box behind the eye; the rest spread through the view cone
				const float depth = next( 10.0f, 900.0f );
				const float z = ( b % 2 == 0 ) ? -depth : depth;
				VMatrixT4nrf at;
				// Offsets grow with depth, so the boxes fill a cone: at depth 100 they lie within
				// 40 units of the axis. Only the translation elements are written, and the rest
				// keep their default values.
				at[12] = next( -0.4f, 0.4f ) * depth;
				at[13] = next( -0.4f, 0.4f ) * depth;
				at[14] = z;
				const VStrongRef<VMGeometryObj> box( new VMGeometryObj( world ) );
				// Each box gets its own copy of the corners, and the strong reference below takes
				// over the array.
				float *array = new float[corners.size()];
				std::copy( corners.begin(), corners.end(), array );
				box->SetVertices( 8, VStrongRef<float[]>( array ) );
				// The bounds are refreshed only after the vertices are set, as they depend on
				// them.
				box->UpdateBounds();
				box->SetTransformMatrix( at );
				// Picks boxes 1, 11, 21 and so on, ten per group. These indices are all odd, so
				// every transparent box lies in front of the eye, and all 1,000 share one
				// material.
				if ( b % 10 == 1 ) {
					box->SetMaterial( glass );
				}
				group->AddChildObj( VStrongRef<VBasicObj>( box ) );
				++s.objects;
			}
			// 100 / 20 = 5, so groups 0, 5, ... 95 get a light. The test below alternates them,
			// giving ten omni and ten directional lights.
			if ( g % ( kGroups / kLights ) == 0 ) {
				VStrongRef<VBasicObj> light;
				if ( ( g / ( kGroups / kLights ) ) % 2 == 0 ) {
					VStrongRef<VOmniLightObj> omni( new VOmniLightObj( world ) );
					omni->SetRange( 50.0f );
					light = VStrongRef<VBasicObj>( omni );
				} else {
					light.Reset( new VDirectionalLightObj( world ) );
				}
				VMatrixT4nrf at;
				at[14] = -next( 10.0f, 500.0f );
				// The cast is needed because the light is held as a VBasicObj. It is valid only
				// while both light classes derive from VTransformObj.
				static_cast<VTransformObj &>( *light ).SetTransformMatrix( at );
				group->AddChildObj( light );
				++s.objects;
			}
		}
		// Done once from the root when the tree is complete, so neither timed loop includes it.
		s.root->UpdateWorldMatrices();
		return s;
	}();
	return scene;
}

void BM_BuildRenderList_10000Boxes( benchmark::State &state ) {
	Scene &scene = TheScene();
	VRenderList list;
	const VMatrixT4nrf view;
	for ( auto _ : state ) {
		list.Reset( scene.projection );
		scene.context->BuildRenderList( list, view, scene.root, VRenderingContext::SceneFilter() );
		// Choosing the shadow light, here with a null camera, is part of the measured time, as is
		// the reset above.
		list.FindShadowLight( VStrongRef<VCameraObj>() );
		benchmark::DoNotOptimize( list.meshes.GetFirst() );
	}
	// Read after the loop, so the counts describe the last iteration. Opaque and transparent
	// meshes are in separate lists and have to be added.
	state.counters["visible"] = static_cast<double>( list.meshes.GetCount() + list.transparentMeshes.GetCount() );
	state.counters["lights"] = static_cast<double>( list.lights.GetCount() );
	// With 10,121 objects, an iteration of 1,012.1 microseconds comes out as 100 ns per object.
	state.counters["ns_per_object"] = benchmark::Counter(
		static_cast<double>( scene.objects ) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
}

// Returns a sum so that the box reads have a used result. An object's lock is held while its
// children are walked, so at a box the locks of the root, the group and the box are all held.
float BareWalk( const VStrongRef<VBasicObj> &object ) {
	float sum = object->GetBoundingBox().centre.z;
	VMutexLock hold( object->GetLock() );
	for ( const VStrongRef<VBasicObj> &child : object->GetChildren() ) {
		sum += BareWalk( child );
	}
	return sum;
}

void BM_BareWalkBaseline_SameTree( benchmark::State &state ) {
	Scene &scene = TheScene();
	for ( auto _ : state ) {
		benchmark::DoNotOptimize( BareWalk( scene.root ) );
	}
	state.counters["ns_per_object"] = benchmark::Counter(
		static_cast<double>( scene.objects ) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert );
}

} // namespace

// The reported names end in "/real_time" because of UseRealTime, and main's lookup must match
// them.
BENCHMARK( BM_BuildRenderList_10000Boxes )->Unit( benchmark::kMicrosecond )->UseRealTime();
BENCHMARK( BM_BareWalkBaseline_SameTree )->Unit( benchmark::kMicrosecond )->UseRealTime();

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	Bench::RatioReporter reporter( Bench::RunFigure::RealTime, true );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintRatio( 84, "BuildRenderList / bare walk reading the boxes (goal <= 3)", "BM_BuildRenderList_10000Boxes/real_time",
		"BM_BareWalkBaseline_SameTree/real_time" );
	TheScene().context.Release();
	TheScene().root.Release();
	TheScene().world.Release();
	benchmark::Shutdown();
	return 0;
}
