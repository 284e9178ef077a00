// The pathfinding test tool's start pick (run under xvfb-run: the tool owns a dialog). A map of
// 100 pathfinding objects of 2,000 nodes each (20 x 50 unit cells, two triangles a cell), laid
// out 10 x 10 on z = 0 and seen from above:
//   BM_StartPick     one left click through the tool: the pick ray, the walk over the map's
//                    tree, a node-map ray cast per object in its own space, the log line
//   BM_BareRayCasts  the same ray, already in each object's space, cast at the 100 node maps
// goal: ratio at most 1.5
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "app/recording_renderer.h"
#include "common/ratio_reporter.h"
#include "editor/views/vpathfindingtestmod.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"

using namespace VGE;

namespace {

constexpr int kMeshesPerSide = 10;
constexpr int kCellsX = 20, kCellsY = 50;
constexpr float kSpacing = 60.0f;
constexpr VMsgPoint kView{ 1000, 1000 };

// clang-format off
struct Scene {
	VStrongRef<VWorld>		world;
	VStrongRef<VWorldMap>	map;
	VStrongRef<VCameraObj>	camera;
	VStrongRef<VRenderingContext> context;
	VStrongRef<VPathfindingTestMod> tool;
	std::vector<VStrongRef<VPathfindingNodeMap>> nodeMaps;
	std::vector<VMatrixT4nrf> inverses;
	// clang-format on

	void Make() {
		world.Reset( new VWorld( VString( "/nonexistent-bench-root" ), {}, {} ) );
		map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Bench.vmap" ) ) );
		std::vector<float> p;
		for ( int y = 0; y < kCellsY; ++y ) {
			for ( int x = 0; x < kCellsX; ++x ) {
				const float x0 = float( x ), y0 = float( y ), x1 = x0 + 1.0f, y1 = y0 + 1.0f;
				p.insert( p.end(), { x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y0, 0, x1, y1, 0, x0, y1, 0 } );
			}
		}
		for ( int i = 0; i < kMeshesPerSide * kMeshesPerSide; ++i ) {
			const VStrongRef<VPathfindingGeometryObj> mesh( map->CreateChildObj( VString( "Nav" ), VPathfindingGeometryObj::ClassId() ) );
			const VStrongRef<VPathfindingNodeMap> nodes = mesh->ResetNodeMap();
			nodes->Build( nullptr, 0, p.size() / 3, p.data(), 0.00001f, 0.7853982f );
			VMatrixT4nrf matrix;
			matrix.Translate( VVector3nrf( float( i % kMeshesPerSide ) * kSpacing, float( i / kMeshesPerSide ) * kSpacing, 0.0f ) );
			mesh->SetTransformMatrix( matrix );
			VMatrixT4nrf inverse;
			matrix.Inverse( inverse );
			nodeMaps.push_back( nodes );
			inverses.push_back( inverse );
		}
		camera = VStrongRef<VCameraObj>( map->CreateChildObj( VString( "Camera" ), VCameraObj::ClassId() ) );
		const float middle = kSpacing * kMeshesPerSide / 2.0f;
		camera->SetEyePosition( VVector3nrf( middle, middle, 800.0f ) );
		camera->SetDirection( VVector3nrf( 0, 0, -1 ) );
		camera->SetUpDirection( VVector3nrf( 0, 1, 0 ) );
		camera->SetFov( 0.8f );
		camera->SetNearDistance( 1.0f );
		camera->SetFarDistance( 2000.0f );
		camera->SetViewSize( float( kView.x ), float( kView.y ), 1.0f );
		map->SetActiveCamera( VWeakRef<VCameraObj>( camera ) );
		map->UpdateWorldMatrices();
		context = VStrongRef<VRenderingContext>( new AppTest::RecordingContext( nullptr, VWeakRef<VWorld>( world ) ) );
		tool.Reset( new VPathfindingTestMod( VWeakRef<VWorld>( world ), map ) );
		tool->Start();
		tool->AttachView( context );
		tool->SetActive( true );
	}
	void Release() {
		tool->Stop();
		tool.Release();
		context.Release();
		camera.Release();
		nodeMaps.clear();
		map.Release();
		world->StopTaskProcessors();
		world.Release();
	}
	// The pixel of the click: over a cell of the mesh in the middle of the layout.
	static VMsgPoint Click() { return VMsgPoint{ kView.x / 2 + 7, kView.y / 2 - 15 }; }
};

Scene *scene = nullptr;

void BM_StartPick( benchmark::State &state ) {
	const VMsgHandler::Source source( GetSelfRef<VGeneralObj>( scene->context.Get() ) );
	for ( auto _ : state ) {
		scene->tool->OnMouseUp( source, VMouseButton_Left, Scene::Click(), VMsgPoint{ 0, 0 }, kView );
		state.PauseTiming();
		if ( !scene->tool->HasStart() ) {
			state.SkipWithError( "the click set no start" );
			break;
		}
		scene->tool->Stop(); // back to picking a start
		scene->tool->Start();
		state.ResumeTiming();
	}
}
BENCHMARK( BM_StartPick )->Unit( benchmark::kMicrosecond )->UseRealTime();

void BM_BareRayCasts( benchmark::State &state ) {
	VMatrixT4nrf viewProjection;
	scene->camera->GetProjectionMatrix().Multiply( viewProjection, scene->camera->GetWorldMatrix() );
	VVector3nrf origin, direction;
	VPathfindingTestMod::PickRay( viewProjection, Scene::Click(), kView, origin, direction );
	std::vector<VVector3nrf> origins, directions;
	for ( const VMatrixT4nrf &inverse : scene->inverses ) {
		VVector3nrf o;
		inverse.TransformCoord( o, origin );
		origins.push_back( o );
		directions.push_back( direction ); // the layout only translates
	}
	int hits = 0;
	for ( auto _ : state ) {
		hits = 0;
		for ( size_t i = 0; i < scene->nodeMaps.size(); ++i ) {
			VVector3nrf hit;
			hits += scene->nodeMaps[i]->RayCast( origins[i], directions[i], hit ) != nullptr;
		}
		benchmark::DoNotOptimize( hits );
	}
	if ( hits != 1 ) {
		state.SkipWithError( "the ray should hit one mesh" );
	}
}
BENCHMARK( BM_BareRayCasts )->Unit( benchmark::kMicrosecond )->UseRealTime();

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	wxApp::SetInstance( new wxApp() );
	int toolkitArgc = 1;
	char *toolkitArgv[] = { argv[0], nullptr };
	if ( !wxEntryStart( toolkitArgc, toolkitArgv ) ) {
		fprintf( stderr, "the GUI toolkit did not start (run under xvfb-run)\n" );
		return 1;
	}
	StartCore();
	GetLogManager()->SetConsoleEcho( false );
	scene = new Scene;
	scene->Make();
	Bench::RatioReporter reporter( Bench::RunFigure::RealTime, true );
	benchmark::RunSpecifiedBenchmarks( &reporter );
	reporter.PrintFigure( 60, "Start pick, us per click", "BM_StartPick/real_time", 1e6, 1 );
	reporter.PrintRatio( 60, "Start pick / 100 bare RayCast calls (goal <= 1.5)", "BM_StartPick/real_time", "BM_BareRayCasts/real_time" );
	scene->Release();
	delete scene;
	StopCore();
	wxEntryCleanup();
	benchmark::Shutdown();
	return 0;
}
