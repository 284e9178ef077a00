/*
 * Stands in for the renderer and builds small scenes, so that a view's drawing and picking can be
 * checked without real output. The recording renderer hands out contexts that note each frame and
 * pick and answer picks from callbacks the test sets. Worlds are rooted in the test's temporary
 * folder, where the helper models are also saved, and maps, boxes and points are then added to
 * them. After acting on a view, a test drains the world's queues or settles world and toolkit
 * together before it looks at the records.
 */
#include "editor_view_fixture.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/app_test_rig.h"
#include "common/wxpump.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/scene/vcomplexobj.h"

namespace VGE::EditorViewTest {

RecordingContext::RecordingContext( VWeakRef<VWorld> world, std::vector<std::string> *log )
	: VRenderingContext( false, std::move( world ) ), log( log ) {
}

void RecordingContext::RenderFrame( VStrongRef<VWorldMap> map, VStrongRef<VCameraObj> camera ) {
	// Frames are recorded even without a log; the log adds an entry to a list the context doesn't
	// own, which must outlive it.
	frames.push_back( { map.Get(), camera.Get() } );
	if ( log != nullptr ) {
		log->push_back( "frame" );
	}
}

VWeakRef<VBasicObj> RecordingContext::PickObject( VStrongRef<VBasicObj>, VStrongRef<VCameraObj> camera, VMsgPoint point, SceneFilter ) {
	// Counted before the checks, so a pick without a camera or an answer callback still shows.
	++picks;
	if ( !camera.IsValid() || !pointAnswer ) {
		return VWeakRef<VBasicObj>();
	}
	return VWeakRef<VBasicObj>( pointAnswer( point ) );
}

void RecordingContext::PickObjectsInRect(
	VStrongRef<VBasicObj>, VStrongRef<VCameraObj> camera, PickResult &result, PickRect rect, SceneFilter ) {
	// Cleared first, so an early return leaves an empty result and not the previous pick's
	// objects.
	result.Clear();
	rects.push_back( rect );
	if ( !camera.IsValid() || !rectAnswer ) {
		return;
	}
	for ( const VStrongRef<VBasicObj> &object : rectAnswer( rect ) ) {
		result.PushBack( VWeakRef<VBasicObj>( object ) );
	}
}

VRenderer::ContextRef RecordingRenderer::NewRenderingContext( void *, VWeakRef<VWorld> world ) {
	// Contexts made by one renderer share its log, which keeps their frames in drawing order.
	return ContextRef( new RecordingContext( std::move( world ), log ) );
}

VStrongRef<VWorld> MakeWorld( VStrongRef<VRenderer> renderer ) {
	return VStrongRef<VWorld>(
		new VWorld( VString( AppTest::TempRoot().c_str() ), std::move( renderer ), VStrongRef<VPhysicsInterface>() ) );
}

VStrongRef<VWorldMap> MakeMap( const VStrongRef<VWorld> &world, const char *path, VVector3nrf eye, VVector3nrf direction ) {
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( path ) ) );
	const VStrongRef<VCameraObj> camera( map->CreateChildObj( VString( "Camera" ), VCameraObj::ClassId() ) );
	camera->SetEyePosition( eye );
	camera->SetDirection( direction );
	camera->SetUpDirection( VVector3nrf( 0, 0, 1 ) );
	map->SetActiveCamera( VWeakRef<VCameraObj>( camera ) );
	return map;
}

namespace {

template <class T>
VStrongRef<T[]> Array( std::initializer_list<T> values ) {
	T *copy = new T[values.size()];
	std::copy( values.begin(), values.end(), copy );
	return VStrongRef<T[]>( copy );
}

} // namespace

VStrongRef<VBasicObj> AddBox( const VStrongRef<VBasicObj> &parent, const char *name, VVector3nrf at, VVector3nrf size ) {
	const VStrongRef<VMGeometryObj> box( parent->CreateChildObj( VString( name ), VMGeometryObj::ClassId() ) );
	// The corners lie around the box's own origin and the position goes only into the matrix: size
	// (2, 4, 6) gives x ±1, y ±2 and z ±3. Vertices 0 to 3 are the lower face, 4 to 7 the upper
	// one in the same order.
	const float x = size.x / 2, y = size.y / 2, z = size.z / 2;
	box->SetVertices( 8, Array<float>( { -x, -y, -z, x, -y, -z, x, y, -z, -x, y, -z, -x, -y, z, x, -y, z, x, y, z, -x, y, z } ) );
	EXPECT_TRUE( box->SetTriangles( 12, Array<uint32_t>( { 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7,
											2, 7, 6, 3, 0, 4, 3, 4, 7 } ) ) );
	box->UpdateBounds();
	VMatrixT4nrf matrix;
	// Elements 12 to 14 hold the translation.
	matrix[12] = at.x;
	matrix[13] = at.y;
	matrix[14] = at.z;
	box->SetTransformMatrix( matrix );
	parent->UpdateWorldMatrices();
	return VStrongRef<VBasicObj>( box );
}

VStrongRef<VBasicObj> AddPoint( const VStrongRef<VBasicObj> &parent, const char *name, VVector3nrf at ) {
	const VStrongRef<VTransformObj> point( parent->CreateChildObj( VString( name ), VTransformObj::ClassId() ) );
	VMatrixT4nrf matrix;
	matrix[12] = at.x;
	matrix[13] = at.y;
	matrix[14] = at.z;
	point->SetTransformMatrix( matrix );
	parent->UpdateWorldMatrices();
	return VStrongRef<VBasicObj>( point );
}

void WriteHelperModels( const VStrongRef<VWorld> &world, bool box, bool gizmo, bool rectangle ) {
	std::filesystem::create_directories( AppTest::TempRoot() / "data" / "Helpers" );
	const auto write = [&]( const char *path, std::vector<const char *> parts ) {
		const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
		for ( const char *part : parts ) {
			model->CreateChildObj( VString( part ), VMGeometryObj::ClassId() );
		}
		// A failed save leaves only this lambda, so the remaining models are still written.
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	};
	if ( box ) {
		write( "/data/Helpers/bounding_box.mdl", { "Box" } );
	}
	if ( gizmo ) {
		write( "/data/Helpers/move_gizmo.mdl", { "Ghizmo_MXAxis", "Ghizmo_MYAxis", "Ghizmo_MZAxis", "Handle" } );
	}
	if ( rectangle ) {
		write( "/data/Helpers/selection_yup.mdl", { "Quad" } );
	}
}

void RemoveHelperModels() {
	// A folder that doesn't exist is no error here, so this may run without a preceding write.
	std::filesystem::remove_all( AppTest::TempRoot() / "data" / "Helpers" );
}

void Drain( const VStrongRef<VWorld> &world ) {
	// Tasks may queue further tasks of either kind, hence the rounds. Worker tasks run on the
	// calling thread. The cap ends a chain that keeps requeuing itself, and the check below then
	// reports what is left.
	for ( int round = 0; round < 1000 && ( world->GetMainTaskCount() != 0 || world->GetWorkerTaskCount() != 0 ); ++round ) {
		while ( world->RunWorkerTask() ) {
		}
		world->RunMainTasks();
	}
	EXPECT_EQ( world->GetMainTaskCount() + world->GetWorkerTaskCount(), 0u );
}

// Runs at least one round, even with a zero limit, as the deadline is tested only after a round. A
// null world counts as quiet, leaving just the toolkit to settle.
bool Settle( const VStrongRef<VWorld> &world, std::chrono::milliseconds limit ) {
	const auto deadline = std::chrono::steady_clock::now() + limit;
	do {
		const bool toolkitQuiet = AppTest::PumpUntilQuiet( limit );
		bool worldQuiet = true;
		if ( world.IsValid() ) {
			Drain( world );
			// Handling an event can queue another, so updates repeat up to 64 times; tasks they
			// queue make the sum below non-zero and cause another round.
			for ( int round = 0; round < 64 && world->GetQueuedEventCount() != 0; ++round ) {
				world->Update();
			}
			worldQuiet = world->GetMainTaskCount() + world->GetWorkerTaskCount() + world->GetQueuedEventCount() == 0;
		}
		// A view that keeps drawing posts the world a frame's notice each time, so the world is
		// never idle by itself: quiet is a round whose world work left the toolkit nothing to do.
		if ( toolkitQuiet && worldQuiet && !Test::ToolkitHasWork() ) {
			return true;
		}
	} while ( std::chrono::steady_clock::now() < deadline );
	return false;
}

// Goes through all descendants without stopping at a match, so a helper added twice gives 2 and an
// absent one 0.
int CountHelpers( const VStrongRef<VBasicObj> &object, const char *name ) {
	int count = 0;
	const VString wanted( name );
	object->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &child ) { count += child->GetName() == wanted ? 1 : 0; } );
	return count;
}

} // namespace VGE::EditorViewTest
