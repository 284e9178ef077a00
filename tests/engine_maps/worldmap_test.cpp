// The world map: its file image, saving and loading through the registry on a worker, the
// active camera, the relay of object events, and one frame of the scene.
#include <algorithm>
#include <atomic>
#include <latch>
#include <thread>

#include "common/waituntil.h"
#include "compat/win32/win32_file.h"
#include "engine/anim/vcontrollerlink.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/scene/vboneobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine_maps/maps_test_util.h"

namespace VGE::MapsTest {
namespace {

class WorldMap : public MapFixture {};

// class id, "VL.MAP", chunks 1, 2, 3, 11 and 12 with the nested gravity chunk, end chunk.
TEST_F( WorldMap, NewMapSavesAsTheExactImage ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/New.vmap" );
	Bytes expected;
	expected.U64( VWorldMap::ClassId() );
	for ( char c : std::string( "VL.MAP" ) ) {
		expected.U8( static_cast<uint8_t>( c ) );
	}
	Bytes name;
	name.data = StringBytes( "Scene Root" );
	expected.Chunk( 1, name ).Chunk( 2, Bytes().U32( 0 ) ).Chunk( 3, Bytes().U64( 0 ) );
	expected.Chunk( 11, Bytes().U32( 0 ) );
	expected.Chunk( 12, Bytes().Chunk( 1, Bytes().Floats( { 0, 0, 0 } ) ).End() ).End();
	ASSERT_EQ( expected.data.size(), 194u );
	EXPECT_EQ( SceneTest::SaveImage( VStrongRef<VBasicObj>( map ) ), expected.data );
	EXPECT_EQ( map->GetName(), VString( "Scene Root" ) );
	EXPECT_FALSE( map->GetActiveCamera().IsValid() );

	// The class id is read, not compared.
	std::vector<uint8_t> other = expected.data;
	other[0] ^= 0xff;
	const VStrongRef<VWorldMap> loaded = NewMap( "/data/Maps/New.vmap" );
	EXPECT_TRUE( SceneTest::LoadImage( VStrongRef<VBasicObj>( loaded ), other ) );
	EXPECT_EQ( log.Count( 3, "" ), 0u );
}

// Built, saved through its own file, loaded again by the registry on a worker: the loaded and
// added events arrive in that order and the tree is the saved one.
TEST_F( WorldMap, SavedFileLoadsThroughTheRegistryOnAWorker ) {
	world->CreateTaskProcessors();
	VStrongRef<VWorldMap> map = NewMap( "/data/Maps/Full.vmap" );
	const VStrongRef<VBasicObj> rootObj( map );
	const VStrongRef<VBasicObj> body = Add( rootObj, "Body", VTransformObj::ClassId() );
	Add( body, "Bone", VBoneObj::ClassId() );
	Add( body, "Eye", VCameraObj::ClassId() );
	const VStrongRef<VBasicObj> layer = Add( rootObj, "Layer", VLayerObj::ClassId() );
	Add( layer, "Spot", VSpotLightObj::ClassId() );
	Add( layer, "Model", VComplexObj::ClassId() );
	const VStrongRef<VCameraObj> main( Add( rootObj, "Main", VCameraObj::ClassId() ) );
	main->SetEyePosition( VVector3nrf( 1, 2, 3 ) );
	map->SetActiveCamera( VWeakRef<VCameraObj>( main ) );
	VMatrixT4nrf placed;
	placed.Translate( VVector3nrf( 4, -2, 9 ) );
	VStrongRef<VTransformObj>( body )->SetTransformMatrix( placed );
	layer->SetFlags( VBasicObj::EditorOnly );
	ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	EXPECT_FALSE( std::filesystem::exists( File( "/data/Maps/Full.vmap.tmp" ) ) );
	EXPECT_FALSE( map->IsModified() );
	std::string want;
	DescribeTree( rootObj, 0, want );
	Deliver();
	events.records.clear();

	VStrongRef<VWorldMap> loaded;
	std::atomic<bool> done{ false };
	world->LoadWorldMap(
		VString( "/data/Maps/Full.vmap" ), LoadFlag_AnnounceLoad, VWorld::MapCompletion( [&]( VStrongRef<VWorldMap> result ) {
			loaded = result;
			done = true;
		} ) );
	ASSERT_TRUE( VGE::Test::WaitUntil( [&] {
		world->RunMainTasks();
		world->Update();
		return done.load();
	} ) )
		<< "the load never completed";
	ASSERT_TRUE( loaded.IsValid() );
	Deliver();
	const auto loadedAt = std::find( events.records.begin(), events.records.end(), "mapLoaded:/data/Maps/Full.vmap" );
	const auto addedAt = std::find( events.records.begin(), events.records.end(), "mapRegistered:/data/Maps/Full.vmap" );
	ASSERT_NE( loadedAt, events.records.end() );
	ASSERT_NE( addedAt, events.records.end() );
	EXPECT_LT( loadedAt, addedAt );
	std::string got;
	DescribeTree( VStrongRef<VBasicObj>( loaded ), 0, got );
	EXPECT_EQ( got, want );
	// every object's data too: the loaded map writes the very bytes the saved one does
	EXPECT_EQ( SceneTest::SaveImage( VStrongRef<VBasicObj>( loaded ) ), SceneTest::SaveImage( rootObj ) );
	EXPECT_EQ( loaded->FindChildByPath( VString( "Layer" ) )->GetFlags() & VBasicObj::EditorOnly, VBasicObj::EditorOnly );
	const VStrongRef<VCameraObj> active = loaded->GetActiveCamera();
	ASSERT_TRUE( active.IsValid() );
	EXPECT_EQ( active->GetName(), VString( "Main" ) );
	EXPECT_EQ( active->GetEyePosition(), VVector3nrf( 1, 2, 3 ) );
	EXPECT_FALSE( loaded->IsModified() );
	EXPECT_EQ( events.Count( "mapAdded:Body>Bone" ), 1u ); // relayed from the worker's child-added events
	EXPECT_EQ( std::count( events.records.begin(), events.records.end(), std::string( "camera:Main" ) ), 1 );
	loaded.Release();
	map.Release();
}

// A map file read back and written again is the same file byte for byte, whatever its objects
// carry (physics data and models, a negative zero, controllers, flags, a matrix, nested
// layers), and the load announces every object once, in file order (a parent before its
// children): its change, then its arrival under its parent; the map's camera notices, posted on
// the world itself, come first.
TEST_F( WorldMap, LoadedMapWritesTheFileItWasReadFrom ) {
	VStrongRef<VWorldMap> map = NewMap( "/data/Maps/Source.vmap" );
	const VStrongRef<VBasicObj> rootObj( map );
	const VStrongRef<VTransformObj> body( Add( rootObj, "Body", VTransformObj::ClassId() ) );
	body->SetPhysicsType( PhysicsType_Dynamic );
	body->SetPhysicsIsConvex( 1 );
	body->SetPhysicsMass( 3.0f );
	body->SetPhysicsStaticFriction( 0.5f );
	body->SetPhysicsRestitution( 0.25f );
	body->SetPhysicsLinearVelocity( VVector3nrf( 1, 2, 3 ) );
	VPhysicsModel box;
	box.type = PHYM_BOX;
	box.size = VVector3nrf( 1, 2, 3 );
	VPhysicsModel hull;
	hull.type = PHYM_CONVEX;
	hull.meshes.PushBack( VString( "Scene Root/Hull/" ) );
	body->AddPhysicsModel( box );
	body->AddPhysicsModel( hull );
	VMatrixT4nrf placed;
	placed.Translate( VVector3nrf( 4, -2, 9 ) );
	body->SetTransformMatrix( placed );
	const VStrongRef<VBasicObj> layer = Add( rootObj, "Layer", VLayerObj::ClassId() );
	const VStrongRef<VBasicObj> arm = Add( layer, "Arm", VTransformObj::ClassId() );
	const VStrongRef<VController> ramp( world->CreateController( MakeClassId( "VControllernrfLinear_PosX" ) ) );
	auto *keys = dynamic_cast<VControllernrfLinear *>( ramp.Get() );
	ASSERT_NE( keys, nullptr );
	keys->Insert( 0, 0.0f );
	keys->Insert( 48, 48.0f );
	arm->SetController( VControllerLink::TypePosX, ramp );
	arm->SetFlags( VBasicObj::DiscardParentScale | VBasicObj::Hidden );
	Add( arm, "Tip", VBoneObj::ClassId() );
	Add( layer, "Plain", VTransformObj::ClassId() );
	// equal to the default but not the same bits: read back, it must be written as it was
	VStrongRef<VTransformObj>( Add( layer, "Signed", VTransformObj::ClassId() ) )->SetPhysicsVolume( -0.0f );
	ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	Deliver();
	const std::vector<uint8_t> written = ReadFile( "/data/Maps/Source.vmap" );
	ASSERT_FALSE( written.empty() );

	events.records.clear();
	VStrongRef<VWorldMap> loaded = NewMap( "/data/Maps/Source.vmap" );
	ASSERT_TRUE( loaded->LoadFromFile() );
	Deliver();
	const std::vector<std::string> announced( events.records.begin(), events.records.end() );
	const std::vector<std::string> expected = { "camera:<none>", "camera:<none>", "mapChanged:Body", "mapAdded:Scene Root>Body",
		"mapChanged:Layer", "mapAdded:Scene Root>Layer", "mapChanged:Arm", "mapAdded:Layer>Arm", "mapChanged:Tip", "mapAdded:Arm>Tip",
		"mapChanged:Plain", "mapAdded:Layer>Plain", "mapChanged:Signed", "mapAdded:Layer>Signed", "mapChanged:Scene Root" };
	EXPECT_EQ( announced, expected );
	ASSERT_TRUE( loaded->SaveAs( VString( "/data/Maps/Again.vmap" ) ) );
	EXPECT_EQ( ReadFile( "/data/Maps/Again.vmap" ), written );
	loaded.Release();
	map.Release();
}

TEST_F( WorldMap, DefaultCameraIsMadeOnce ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/C.vmap" );
	map->CreateDefaultCamera();
	map->CreateDefaultCamera();
	Deliver();
	EXPECT_EQ( map->GetChildCount(), 1u );
	EXPECT_EQ( events.Count( "camera:Camera Default" ), 1u );
	const VStrongRef<VCameraObj> first = map->GetActiveCamera();
	ASSERT_TRUE( first.IsValid() );
	EXPECT_EQ( Utf8( VString::FromBuffer( first->GetPath() ) ), "Scene Root/Camera Default/" );

	// A second "Camera Default" by hand gets another name; a dead camera handed in makes a new one.
	const VStrongRef<VBasicObj> second = Add( VStrongRef<VBasicObj>( map ), "Camera Default", VCameraObj::ClassId() );
	EXPECT_NE( second->GetName(), VString( "Camera Default" ) );
	VWeakRef<VCameraObj> dead;
	{
		const VStrongRef<VCameraObj> gone( Create( VCameraObj::ClassId() ) );
		dead = VWeakRef<VCameraObj>( gone );
	}
	first->RemoveFromParent();
	map->SetActiveCamera( dead );
	const VStrongRef<VCameraObj> made = map->GetActiveCamera();
	ASSERT_TRUE( made.IsValid() );
	EXPECT_NE( made.Get(), first.Get() );
	EXPECT_EQ( made->GetParentObj().Get(), static_cast<VBasicObj *>( map.Get() ) );
}

TEST_F( WorldMap, CameraFallsBackAfterLoad ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/F.vmap" );
	const VStrongRef<VBasicObj> group = Add( VStrongRef<VBasicObj>( map ), "Group", VLayerObj::ClassId() );
	Add( group, "Inner", VCameraObj::ClassId() );
	const VStrongRef<VCameraObj> outer( Add( VStrongRef<VBasicObj>( map ), "Outer", VCameraObj::ClassId() ) );
	map->SetActiveCamera( VWeakRef<VCameraObj>( outer ) );
	std::vector<uint8_t> image = SceneTest::SaveImage( VStrongRef<VBasicObj>( map ) );
	// The saved name no longer resolves: rename "Outer" in the camera chunk to "Other".
	const std::vector<uint8_t> from = StringBytes( "Scene Root/Outer/" ), to = StringBytes( "Scene Root/Other/" );
	auto at = std::search( image.begin(), image.end(), from.begin(), from.end() );
	ASSERT_NE( at, image.end() );
	std::copy( to.begin(), to.end(), at );
	const VStrongRef<VWorldMap> loaded = NewMap( "/data/Maps/F.vmap" );
	ASSERT_TRUE( SceneTest::LoadImage( VStrongRef<VBasicObj>( loaded ), image ) );
	VStrongRef<VCameraObj> active = loaded->GetActiveCamera();
	ASSERT_TRUE( active.IsValid() );
	EXPECT_EQ( active.Get(), loaded->FindFirstObjOfClass( VCameraObj::ClassId() ).Get() );

	// Removing the active camera leaves nothing to find by name.
	active->RemoveFromParent();
	active.Release();
	Deliver();
	EXPECT_FALSE( loaded->GetActiveCamera().IsValid() );
}

// The debug screen and the screenshot asked of the next frame are the view's, not the map's: a
// map saved while they are on writes its camera's flag word without them and opens without them,
// every other bit kept, while the view that asked keeps them. A file that already carries them
// opens without them too.
TEST_F( WorldMap, TheViewsRequestsStayOutOfTheSavedCamera ) {
	constexpr uint32_t requests = VCameraObj::DebugView | VCameraObj::Screenshot;
	const struct {
		uint32_t requested;
		uint32_t kept;
	} cases[] = {
		{ VCameraObj::DebugView, VCameraObj::ViewMesh },
		{ VCameraObj::Screenshot, VCameraObj::ViewMesh | VCameraObj::SSAO | VCameraObj::HDR },
		{ requests, VCameraObj::ViewMeshWireframe | VCameraObj::OrthoView | VCameraObj::Deferred | VCameraObj::DOF },
		{ requests, ~requests }, // every other bit, those without a name too
	};
	for ( const auto &[requested, kept] : cases ) {
		SCOPED_TRACE( testing::Message() << std::hex << "requested 0x" << requested << ", kept 0x" << kept );
		const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/View.vmap" );
		const VStrongRef<VCameraObj> camera( Add( VStrongRef<VBasicObj>( map ), "Eye", VCameraObj::ClassId() ) );
		map->SetActiveCamera( VWeakRef<VCameraObj>( camera ) );
		camera->ClearCameraFlags( ~0u );
		camera->SetCameraFlags( kept | requested );
		ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
		EXPECT_EQ( camera->GetCameraFlags(), kept | requested );

		// the camera's flag chunk: id 90, four bytes
		std::vector<uint8_t> written = ReadFile( "/data/Maps/View.vmap" );
		const std::vector<uint8_t> head = Bytes().U64( VCameraObj::ChunkFlags ).U64( 4 ).data;
		const auto at = std::search( written.begin(), written.end(), head.begin(), head.end() );
		ASSERT_NE( at, written.end() );
		const auto word = at + std::ptrdiff_t( head.size() );
		ASSERT_LE( word + 4, written.end() );
		EXPECT_EQ( std::vector<uint8_t>( word, word + 4 ), Bytes().U32( kept ).data );
		// the same map as a file that stored the requests with the other bits
		const std::vector<uint8_t> stored = Bytes().U32( kept | requested ).data;
		std::copy( stored.begin(), stored.end(), word );
		WriteFile( "/data/Maps/Stored.vmap", written );

		for ( const char *path : { "/data/Maps/View.vmap", "/data/Maps/Stored.vmap" } ) {
			SCOPED_TRACE( path );
			const VStrongRef<VWorldMap> loaded = NewMap( path );
			ASSERT_TRUE( loaded->LoadFromFile() );
			const VStrongRef<VCameraObj> active = loaded->GetActiveCamera();
			ASSERT_TRUE( active.IsValid() );
			EXPECT_EQ( active->GetName(), VString( "Eye" ) );
			EXPECT_EQ( active->GetCameraFlags(), kept );
		}
	}
	EXPECT_EQ( log.Count( 3, "" ), 0u );
}

TEST_F( WorldMap, SaveAsKeepsPathAndOldFileOnFailure ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/S.vmap" );
	Add( VStrongRef<VBasicObj>( map ), "A", VTransformObj::ClassId() );
	ASSERT_TRUE( map->SaveAs( VString( "/data/Maps/Saved.vmap" ) ) );
	EXPECT_EQ( map->GetMapPath(), VString( "/data/Maps/Saved.vmap" ) );
	const std::vector<uint8_t> before = ReadFile( "/data/Maps/Saved.vmap" );
	ASSERT_FALSE( before.empty() );

	EXPECT_FALSE( map->SaveAs( VString( "/data/NoSuchFolder/X.vmap" ) ) );
	EXPECT_EQ( map->GetMapPath(), VString( "/data/Maps/Saved.vmap" ) );
	EXPECT_EQ( log.Count( 3, "Failed to open file /data/NoSuchFolder/X.vmap for writhing." ), 1u );

	// A tree deeper than a file may hold fails the save after the file was opened.
	VStrongRef<VBasicObj> parent( map );
	for ( int i = 0; i < 1100; ++i ) {
		parent = Add( parent, "L", VBasicObj::ClassId() );
	}
	EXPECT_FALSE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	EXPECT_EQ( ReadFile( "/data/Maps/Saved.vmap" ), before );
	EXPECT_FALSE( std::filesystem::exists( File( "/data/Maps/Saved.vmap.tmp" ) ) );
	map->ResetData();
}

// The text a symbolic link holds; empty when the path is no link.
std::string LinkText( const std::filesystem::path &link ) {
	std::error_code noLink;
	return std::filesystem::read_symlink( link, noLink ).string();
}

// A map reached through a link (Maps/Linked.vmap leading to a file outside the data folder) is
// saved into the file the link leads to, with its mode; the link stays, and the map's mark is
// the new file's: a change another program makes to that file since tells, the map's own save
// does not. A folder that will not sync after the rename leaves the map saved and marked all
// the same; a link to a read-only file is refused and the map stays unsaved.
TEST_F( WorldMap, SaveThroughALinkReachesTheFileItLeadsTo ) {
	const std::filesystem::path outside = root.Path() / "outside";
	const std::filesystem::path target = outside / "Target.vmap";
	const std::filesystem::path link = File( "/data/Maps/Linked.vmap" );
	std::filesystem::create_directories( outside );
	ASSERT_TRUE( NewMap( "/data/Maps/Plain.vmap" )->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	std::filesystem::copy_file( File( "/data/Maps/Plain.vmap" ), target );
	std::filesystem::permissions( target, std::filesystem::perms( 0640 ) );
	std::filesystem::create_symlink( "../../outside/Target.vmap", link );
	auto leftAround = [&] {
		std::vector<std::string> names;
		for ( const auto &folder : { outside, File( "/data/Maps" ) } ) {
			for ( const auto &entry : std::filesystem::directory_iterator( folder ) ) {
				names.push_back( entry.path().filename().string() );
			}
		}
		std::sort( names.begin(), names.end() );
		return names;
	};
	const std::vector<std::string> files = { "Linked.vmap", "Plain.vmap", "Target.vmap" };

	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/Linked.vmap" );
	ASSERT_TRUE( map->LoadFromFile() );
	Add( VStrongRef<VBasicObj>( map ), "A", VTransformObj::ClassId() );
	map->MarkModified();
	ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	EXPECT_EQ( LinkText( link ), "../../outside/Target.vmap" );
	EXPECT_EQ( std::filesystem::status( target ).permissions(), std::filesystem::perms( 0640 ) );
	EXPECT_EQ( leftAround(), files );
	EXPECT_FALSE( map->IsModified() );
	EXPECT_TRUE( map->IsFileAsLeft() );
	{
		const VStrongRef<VWorldMap> back = NewMap( "/data/Maps/Linked.vmap" );
		ASSERT_TRUE( back->LoadFromFile() );
		EXPECT_EQ( back->GetChildren().size(), 1u );
	}
	// another program's copy over the file the link leads to
	std::filesystem::copy_file( File( "/data/Maps/Plain.vmap" ), target, std::filesystem::copy_options::overwrite_existing );
	EXPECT_FALSE( map->IsFileAsLeft() );

	ASSERT_TRUE( map->LoadFromFile() );
	Add( VStrongRef<VBasicObj>( map ), "B", VTransformObj::ClassId() );
	map->MarkModified();
	Deliver();
	log.Take();
	Win32SetFolderSyncFailureForTest( EINVAL );
	const bool saved = map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true );
	Win32SetFolderSyncFailureForTest( 0 );
	EXPECT_TRUE( saved );
	EXPECT_FALSE( map->IsModified() );
	EXPECT_TRUE( map->IsFileAsLeft() );
	EXPECT_EQ( log.Count( 3, "" ), 1u );
	EXPECT_EQ( log.Count( 3, "could not be synced" ), 1u );
	EXPECT_EQ( leftAround(), files );

	std::filesystem::permissions( target, std::filesystem::perms( 0444 ) );
	const std::vector<uint8_t> before = ReadFile( "/outside/Target.vmap" );
	map->MarkModified();
	EXPECT_FALSE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	EXPECT_EQ( ReadFile( "/outside/Target.vmap" ), before );
	EXPECT_TRUE( map->IsModified() );
	EXPECT_EQ( LinkText( link ), "../../outside/Target.vmap" );
	EXPECT_EQ( log.Count( 3, "is read-only" ), 1u );
	EXPECT_EQ( leftAround(), files );
	map->ResetData();
}

TEST_F( WorldMap, RelaysObjectEventsAndAddsBodies ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/R.vmap" );
	Deliver();
	calls.Take();
	events.records.clear();
	const VStrongRef<VBasicObj> a = Create( VTransformObj::ClassId() );
	const VStrongRef<VBasicObj> b = Add( a, "B", VTransformObj::ClassId() );
	a->SetName( VString( "A" ) );
	GiveBody( a );
	GiveBody( b );
	Deliver();
	calls.Take();
	ASSERT_TRUE( map->AddChildObj( a ) ); // a subtree joins: its bodies enter the map's scene
	Deliver();
	a->SetName( VString( "A2" ) );
	b->SetFlags( 0x100 );
	Deliver();
	b->RemoveFromParent();
	Deliver();
	EXPECT_EQ( events.Count( "mapAdded:Scene Root>A" ), 1u );
	EXPECT_EQ( events.Count( "mapRenamed:A2" ), 1u );
	EXPECT_EQ( events.Count( "mapFlags:B" ), 1u );
	EXPECT_EQ( events.Count( "mapRemoved:B" ), 1u );
	// the subtree's top joins first, then its descendants
	EXPECT_EQ( CallLog::Starting( calls.Take(), "AddToScene" ), ( std::vector<std::string>{ "AddToScene A", "AddToScene B" } ) );
}

// While a worker holds the map (as a load does), the relay does not wait for it: the bodies
// join the scene from a main-thread task once the map is free.
TEST_F( WorldMap, BodiesOfABusyMapJoinOnceItIsFree ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/B.vmap" );
	const VStrongRef<VBasicObj> a = Create( VTransformObj::ClassId() );
	a->SetName( VString( "A" ) );
	GiveBody( a );
	Deliver();
	calls.Take();
	ASSERT_TRUE( map->AddChildObj( a ) );
	events.labelsOnly = true;
	std::latch held( 1 ), release( 1 );
	std::thread busy( [&] {
		VMutexLock hold( map->GetLock() );
		held.count_down();
		release.wait();
	} );
	held.wait();
	Deliver(); // returns although the map is held
	EXPECT_EQ( events.Count( "mapAdded" ), 1u );
	EXPECT_EQ( CallLog::Starting( calls.Take(), "AddToScene" ), std::vector<std::string>{} );
	release.count_down();
	busy.join();
	world->RunMainTasks();
	EXPECT_EQ( CallLog::Starting( calls.Take(), "AddToScene" ), std::vector<std::string>{ "AddToScene A" } );
}

TEST_F( WorldMap, UpdateStepsPhysicsThenSyncsEveryTransform ) {
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/U.vmap" );
	const VStrongRef<VBasicObj> a = Add( VStrongRef<VBasicObj>( map ), "A", VTransformObj::ClassId() );
	const VStrongRef<VBasicObj> b = Add( a, "B", VBoneObj::ClassId() );
	Add( VStrongRef<VBasicObj>( map ), "Cam", VCameraObj::ClassId() );
	GiveBody( a );
	GiveBody( b );
	Deliver();
	calls.Take();
	EXPECT_FALSE( map->Update( 0.016f ) );
	EXPECT_EQ( calls.Take(), ( std::vector<std::string>{ "Simulate", "Sync", "Sync" } ) );
	VMatrixT4nrf move;
	move.Translate( VVector3nrf( 0, 5, 0 ) );
	VStrongRef<VTransformObj>( a )->SetTransformMatrix( move );
	map->Update( 0.0f );
	EXPECT_EQ( a->GetWorldMatrix()[13], 5.0f );
}

} // namespace
} // namespace VGE::MapsTest
