// The geometry object: its own values and chunks around the nested mesh, copies, and a world
// map with a geometry object read back through the map registry on a worker.
#include <gtest/gtest.h>

#include "engine/scene/vworldmap.h"
#include "engine_geometry/geometry_test_util.h"

namespace VGE::GeometryTest {
namespace {

// Saves geometry objects into memory files and a map on disk, loads or copies them into fresh
// objects, and compares flags, tessellation, streams and chunk layout with the source. Objects
// come from the world's class factory, so each test starts from the factory's defaults. The memory
// tests write and read through one file, which must be rewound between the two. The map test also
// needs a rendering context in place before the load, since it checks the GPU object made for the
// loaded mesh.
class GeometryObj : public RenderFixture {
protected:
	VStrongRef<VGeometryObj> NewGeometry() {
		return VStrongRef<VGeometryObj>( VStrongRef<VBasicObj>( world->GetFactory<VBasicObj>().Create( VGeometryObj::ClassId() ) ) );
	}
};

TEST_F( GeometryObj, DefaultsFlagsAndChunks ) {
	const VStrongRef<VGeometryObj> geometry = NewGeometry();
	ASSERT_TRUE( geometry.IsValid() );
	EXPECT_EQ( geometry->GetClassId(), MakeClassId( "VGeometryObj" ) );
	EXPECT_EQ( geometry->GetGeometryFlags(), 3u );
	EXPECT_EQ( geometry->GetTessellationFactor(), VVector4nrf( 1, 1, 1, 1 ) );
	// Clearing and setting touch only the bits given: 3 without 0x1 is 2, and BackfaceCull then
	// adds 0x100 to make 0x102.
	geometry->ClearGeometryFlags( 0x1 );
	EXPECT_EQ( geometry->GetGeometryFlags(), 0x2u );
	geometry->SetGeometryFlags( VGeometryObj::BackfaceCull );
	EXPECT_EQ( geometry->GetGeometryFlags(), 0x102u );
	geometry->SetTessellationFactor( VVector4nrf( 2, 3, 4, 5 ) );

	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem );
	ASSERT_TRUE( geometry->VDataBlock_Obj<VBasicObj>::Save( file, true ) );
	const auto chunks = Chunks( mem->bytes );
	std::vector<uint64_t> ids;
	// Chunks steps over each payload by its size, so anything nested inside a chunk is not listed
	// here.
	for ( const auto &[id, size] : chunks ) {
		ids.push_back( id );
		if ( id == 50 ) {
			EXPECT_EQ( size, 4u );
		} else if ( id == 52 ) {
			EXPECT_EQ( size, 16u );
		} else if ( id == 51 ) {
			EXPECT_EQ( size, 88u );
		}
	}
	// Guards the iterator arithmetic below, as end() - 4 needs at least four ids.
	ASSERT_GE( ids.size(), 4u );
	EXPECT_EQ( std::vector<uint64_t>( ids.end() - 4, ids.end() ), ( std::vector<uint64_t>{ 50, 52, 51, 0 } ) );
	// Adding 4 to i rather than subtracting it from the unsigned size avoids wrapping; with six
	// ids this checks the first two and leaves the fixed tail alone.
	for ( size_t i = 0; i + 4 < ids.size(); ++i ) {
		EXPECT_TRUE( ids[i] == 1 || ids[i] == 2 || ids[i] == 3 || ids[i] == 20 || ids[i] == 21 ) << ids[i];
	}

	const VStrongRef<VGeometryObj> back = NewGeometry();
	// The save left the position at the end of the image, so the load has to start again from byte
	// 0.
	mem->pos = 0;
	ASSERT_TRUE( back->VDataBlock_Obj<VBasicObj>::Load( file, true ) );
	EXPECT_EQ( back->GetGeometryFlags(), 0x102u );
	EXPECT_EQ( back->GetTessellationFactor(), VVector4nrf( 2, 3, 4, 5 ) );

	// The loaded values differ from the defaults, so the checks after this prove that the reset
	// really restores them.
	back->VDataBlock_Obj<VBasicObj>::ResetData();
	EXPECT_EQ( back->GetGeometryFlags(), 3u );
	EXPECT_EQ( back->GetTessellationFactor(), VVector4nrf( 1, 1, 1, 1 ) );
}

// A bad nested mesh fails the object's load.
TEST_F( GeometryObj, ABadNestedMeshFailsTheLoad ) {
	const VStrongRef<VGeometryObj> geometry = NewGeometry();
	BuildQuad( *geometry );
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem );
	ASSERT_TRUE( geometry->VDataBlock_Obj<VBasicObj>::Save( file, true ) );
	// the first triangle index is the first u32 after chunk 2's count; make it point past the vertices
	const std::vector<uint8_t> triangles = FilesTest::Cat( { FilesTest::Head( 2, 8 + 24 ) } );
	auto at = std::search( mem->bytes.begin(), mem->bytes.end(), triangles.begin(), triangles.end() );
	ASSERT_NE( at, mem->bytes.end() );
	// Skips the 16-byte head and the 8-byte count to reach the first index, changing it from 0 to
	// 9 while the quad has only vertices 0 to 3.
	at[16 + 8] = 9;
	const VStrongRef<VGeometryObj> back = NewGeometry();
	mem->pos = 0;
	EXPECT_FALSE( back->VDataBlock_Obj<VBasicObj>::Load( file, true ) );
	// A failed load must not leave the object holding part of the mesh.
	EXPECT_EQ( back->GetVertexCount(), 0u );
	EXPECT_GE( log.Count( 3, "triangle index" ), 1u );
}

TEST_F( GeometryObj, CopiesTakeTheValuesAndTheMesh ) {
	const VStrongRef<VGeometryObj> source = NewGeometry();
	BuildQuad( *source );
	source->SetGeometryFlags( VGeometryObj::Billboard );
	const VStrongRef<VGeometryObj> copy = NewGeometry();
	uint32_t duplicate = VMeshObj::CopyDuplicateArrays;
	ASSERT_TRUE( copy->VDataBlock_Obj<VBasicObj>::CopyData( &duplicate, VStrongRef<VBasicObj>( source ) ) );
	EXPECT_EQ( copy->GetGeometryFlags(), 0x7u );
	EXPECT_EQ( copy->GetVertexCount(), 4u );
	// With CopyDuplicateArrays the copy owns its own position array, so the two pointers differ.
	EXPECT_NE( copy->GetPositions().Get(), source->GetPositions().Get() );
	// a plain transform object is not a geometry source
	const VStrongRef<VBasicObj> plain( world->GetFactory<VBasicObj>().Create( VTransformObj::ClassId() ) );
	EXPECT_FALSE( copy->VDataBlock_Obj<VBasicObj>::CopyData( nullptr, plain ) );
	// bounds: the object's local box is the mesh's box
	copy->UpdateBounds();
	// Runs after UpdateBounds because the local box is taken from the mesh's box; the quad spans 0
	// to 1 in x and y at z = 0, hence the centre (0.5, 0.5, 0).
	copy->RecomputeLocalBounds();
	EXPECT_EQ( copy->GetLocalBounds().centre, VVector3nrf( 0.5f, 0.5f, 0 ) );
}

// A map saved with a full-stream geometry object reads back through the registry on a worker
// with the same streams, and each context is asked for a GPU object of it.
TEST_F( GeometryObj, AMapWithGeometryLoadsOnAWorker ) {
	std::filesystem::create_directories( root.Path() / "data" / "Maps" );
	std::vector<uint8_t> savedMesh;
	uint32_t savedFlags = 0;
	{
		// The block drops the saving map and its geometry before the load; only the mesh bytes and
		// stream flags are kept for comparison.
		const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Mesh.vmap" ) ) );
		const VStrongRef<VGeometryObj> geometry( map->CreateChildObj( VString( "Body" ), VGeometryObj::ClassId() ) );
		ASSERT_TRUE( geometry.IsValid() );
		BuildFullMesh( *geometry, 6 );
		savedMesh = SaveMesh( *geometry );
		savedFlags = geometry->GetStreamFlags();
		ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	// Made after the source mesh is gone and before the load, so the objects this context creates
	// belong to the loaded mesh.
	const VStrongRef<RecordingContext> view = MakeContext( false );
	steps.Take();
	std::atomic<bool> done{ false };
	VStrongRef<VWorldMap> loaded;
	world->LoadWorldMap( VString( "/data/Maps/Mesh.vmap" ), LoadFlag_KeepPresent, VWorld::MapCompletion( [&]( VStrongRef<VWorldMap> map ) {
		// The map is stored before the flag is set, so once the waiting loop sees done, loaded is
		// filled in.
		loaded = map;
		done = true;
	} ) );
	ASSERT_TRUE( RunUntil( [&] { return done.load(); } ) );
	ASSERT_TRUE( loaded.IsValid() );
	const VStrongRef<VGeometryObj> geometry( loaded->FindChildByPath( VString( "Body" ) ) );
	ASSERT_TRUE( geometry.IsValid() );
	EXPECT_EQ( geometry->GetStreamFlags(), savedFlags );
	EXPECT_EQ( SaveMesh( *geometry ), savedMesh );
	const VStrongRef<VRenderingObj> object = geometry->FindRenderingObj( view.Get() );
	ASSERT_TRUE( object.IsValid() );
	// Pre-registration may still be running on a worker; waiting until it is idle makes the step
	// log complete before it is read.
	ASSERT_TRUE( Settle( { object.Get() } ) );
	EXPECT_TRUE( view->GetRenderingObjFor( VStrongRef<VMeshObj>( geometry ) ).IsValid() );
	std::string last;
	// The mesh may be pre-registered more than once, so only the last entry is taken as the final
	// state.
	for ( const std::string &step : steps.Take() ) {
		if ( step.rfind( "PreRegister", 0 ) == 0 ) {
			last = step;
		}
	}
	// A strip of 6 vertices has 6 - 2 = 4 triangles. The space after t=4 keeps a count such as 40
	// from matching, and the position sum that follows is not compared.
	EXPECT_EQ( last.rfind( "PreRegister ctx1#1 v=6 t=4 ", 0 ), 0u ) << last;
	renderer->ReleaseRenderingContext( view );
}

} // namespace
} // namespace VGE::GeometryTest
