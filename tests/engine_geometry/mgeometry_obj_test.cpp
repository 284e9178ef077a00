// The material geometry object: its names block after the geometry's, the material resolved
// through the world's material-pack registry from packs written into a temporary root, the
// three material steps, copies, a map read back on a worker, and loaders that wait for a pack.
#include <gtest/gtest.h>

#include <latch>

#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/scene/vworldmap.h"
#include "engine_geometry/geometry_test_util.h"

namespace VGE::GeometryTest {
namespace {

constexpr const char *kPack = "/data/Materials/Stones.mtp";

class MGeometryObj : public RenderFixture {
protected:
	template <typename T = VMGeometryObj>
	VStrongRef<T> New() {
		return VStrongRef<T>( VStrongRef<VBasicObj>( world->GetFactory<VBasicObj>().Create( T::ClassId() ) ) );
	}
	// A material pack on disk with one material a name; each material's diffuse red is its index.
	void WritePack( const char *path, const std::vector<const char *> &names ) {
		std::filesystem::create_directories( std::filesystem::path( root.Path().string() + path ).parent_path() );
		const VStrongRef<VMaterialObjPack> pack =
			world->CreateMaterialObjPack( VString( path ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
		ASSERT_TRUE( pack.IsValid() );
		for ( size_t i = 0; i < names.size(); ++i ) {
			const VStrongRef<VMaterialObj> material( pack->CreateEntryObject( VString( names[i] ), VStrongRef<VATDataPackVFile>() ) );
			ASSERT_TRUE( material.IsValid() );
			material->SetDiffuseColor( static_cast<float>( i ), 0, 0, 1 );
			ASSERT_TRUE( material->SaveToPack() );
		}
		ASSERT_TRUE( pack->Save() );
	}
	uint64_t PackEntries() { return world->GetRegistry<VMaterialObjPack>().GetEntryCount(); }
	static std::string NameOf( const VStrongRef<VMaterialObj> &material ) {
		return material.IsValid() ? Utf8( material->GetEntry()->GetName() ) : std::string( "(none)" );
	}
};

// Block 60 comes after the geometry's blocks and holds the two names as counted UTF-16 units;
// reading it back restores them exactly, and Reset empties them.
TEST_F( MGeometryObj, NamesBlockFollowsTheGeometryBlocks ) {
	const VStrongRef<VMGeometryObj> object = New();
	ASSERT_TRUE( object.IsValid() );
	EXPECT_EQ( object->GetClassId(), MakeClassId( "VMGeometryObj" ) );
	BuildQuad( *object );
	object->SetMaterialPath( VString( u"/data/Ma/p\u00e9.mtp" ), VString( "Rock" ) );
	const std::vector<uint8_t> image = SaveObject( *object );
	std::vector<uint64_t> ids;
	uint64_t namesSize = 0;
	for ( const auto &[id, size] : Chunks( image ) ) {
		ids.push_back( id );
		namesSize = id == 60 ? size : namesSize;
	}
	ASSERT_GE( ids.size(), 5u );
	EXPECT_EQ( std::vector<uint64_t>( ids.end() - 5, ids.end() ), ( std::vector<uint64_t>{ 50, 52, 51, 60, 0 } ) );
	EXPECT_EQ( namesSize, 4u + 2 * 15 + 4u + 2 * 4 );
	const std::vector<uint8_t> tail( image.end() - 16 - 12, image.end() - 16 );
	EXPECT_EQ( tail, ( std::vector<uint8_t>{ 4, 0, 0, 0, 'R', 0, 'o', 0, 'c', 0, 'k', 0 } ) );

	const VStrongRef<VMGeometryObj> back = New();
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem, image );
	ASSERT_TRUE( back->VDataBlock_Obj<VBasicObj>::Load( file, true ) );
	EXPECT_EQ( back->GetMaterialPackPath(), VString( u"/data/Ma/p\u00e9.mtp" ) );
	EXPECT_EQ( back->GetMaterialName(), VString( "Rock" ) );
	EXPECT_EQ( back->GetVertexCount(), 4u );
	EXPECT_FALSE( back->GetMaterial().IsValid() ); // no such pack
	back->VDataBlock_Obj<VBasicObj>::ResetData();
	EXPECT_TRUE( back->GetMaterialPackPath().IsEmpty() );
	EXPECT_TRUE( back->GetMaterialName().IsEmpty() );
}

// ApplyMaterialPath resolves by name; every case that cannot resolve leaves the material empty,
// and empty names never ask the registry.
TEST_F( MGeometryObj, MaterialResolvesByName ) {
	WritePack( kPack, { "Granite", "Marble" } );
	struct Case {
		const char *packPath;
		const char *name;
		std::string material; // the entry resolved, or "(none)"
		bool asksRegistry;
		const char *logged; // a level-3 line containing this, or null
	} cases[] = {
		{ kPack, "Marble", "Marble", true, nullptr },
		{ kPack, "Granite", "Granite", true, nullptr },
		{ kPack, "Slate", "(none)", true, nullptr },
		{ kPack, "", "(none)", false, nullptr },
		{ "", "Marble", "(none)", false, nullptr },
		{ "/data/Materials/Missing.mtp", "Marble", "(none)", true, nullptr },
		{ "/tmp/Stones.mtp", "Marble", "(none)", true, "Refused resource path" },
		{ "/data/../Stones.mtp", "Marble", "(none)", true, "Refused resource path" },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( std::string( c.packPath ) + " " + c.name );
		world->GetRegistry<VMaterialObjPack>().RemoveExpired();
		ASSERT_EQ( PackEntries(), 0u );
		const size_t refusedBefore = log.Count( 3, "Refused resource path" );
		const VStrongRef<VMGeometryObj> object = New();
		object->SetMaterial( VStrongRef<VMaterialObj>() );
		ApplyMaterialPath( VStrongRef<VBasicObj>( object ), VString( c.packPath ), VString( c.name ) );
		EXPECT_EQ( NameOf( object->GetMaterial() ), c.material );
		EXPECT_EQ( object->GetMaterialPackPath(), VString( c.packPath ) );
		EXPECT_EQ( object->GetMaterialName(), VString( c.name ) );
		if ( c.material != "(none)" ) {
			EXPECT_EQ( object->GetMaterial()->GetDiffuseColor()[0], c.material == "Marble" ? 1.0f : 0.0f );
		}
		if ( !c.asksRegistry ) {
			EXPECT_EQ( PackEntries(), 0u );
		}
		EXPECT_EQ( log.Count( 3, "Refused resource path" ) - refusedBefore, c.logged != nullptr ? 1u : 0u );
	}
	// objects of other classes are left alone
	const VStrongRef<VGeometryObj> plain = New<VGeometryObj>();
	ApplyMaterialPath( VStrongRef<VBasicObj>( plain ), VString( kPack ), VString( "Marble" ) );
	ApplyMaterialPath( VStrongRef<VBasicObj>(), VString( kPack ), VString( "Marble" ) );
}

// ApplyMaterial stores the material and writes its pack path and entry name; the visible-object
// form skips transient and editor-only objects.
TEST_F( MGeometryObj, ApplyingAMaterialWritesItsNames ) {
	WritePack( kPack, { "Granite", "Marble" } );
	const VStrongRef<VMaterialObjPack> pack =
		world->LoadMaterialObjPack( VString( kPack ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
	ASSERT_TRUE( pack.IsValid() );
	const VStrongRef<VMaterialObj> marble( pack->FindEntryObject( VString( "Marble" ), VStrongRef<VATDataPackVFile>() ) );
	ASSERT_TRUE( marble.IsValid() );

	struct Case {
		uint32_t sceneFlags;
		bool visibleOnly;
		bool applied;
	} cases[] = {
		{ 0, false, true },
		{ 0, true, true },
		{ VBasicObj::Orthographic, true, true },
		{ VBasicObj::Transient, true, false },
		{ VBasicObj::EditorOnly, true, false },
		{ VBasicObj::Transient | VBasicObj::EditorOnly, true, false },
		{ VBasicObj::EditorOnly, false, true },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( testing::Message() << "flags " << c.sceneFlags << " visible only " << c.visibleOnly );
		const VStrongRef<VMGeometryObj> object = New();
		object->SetMaterialPath( VString( "/data/Old.mtp" ), VString( "Old" ) );
		object->SetFlags( c.sceneFlags );
		if ( c.visibleOnly ) {
			ApplyMaterialToVisibleObj( VStrongRef<VBasicObj>( object ), marble );
		} else {
			ApplyMaterial( VStrongRef<VBasicObj>( object ), marble );
		}
		EXPECT_EQ( object->GetMaterial().Get(), c.applied ? marble.Get() : nullptr );
		EXPECT_EQ( Utf8( object->GetMaterialPackPath() ), c.applied ? std::string( kPack ) : "/data/Old.mtp" );
		EXPECT_EQ( Utf8( object->GetMaterialName() ), c.applied ? "Marble" : "Old" );
	}
	// no material: both names become empty
	const VStrongRef<VMGeometryObj> object = New();
	object->SetMaterialPath( VString( kPack ), VString( "Marble" ) );
	ApplyMaterial( VStrongRef<VBasicObj>( object ), VStrongRef<VMaterialObj>() );
	EXPECT_TRUE( object->GetMaterialPackPath().IsEmpty() );
	EXPECT_TRUE( object->GetMaterialName().IsEmpty() );
	ApplyMaterial( VStrongRef<VBasicObj>( New<VGeometryObj>() ), marble );
	ApplyMaterialToVisibleObj( VStrongRef<VBasicObj>(), marble );
}

// A copy from another material geometry object takes the names and shares the material; one
// from a plain geometry object copies the geometry and then answers false.
TEST_F( MGeometryObj, Copies ) {
	WritePack( kPack, { "Granite" } );
	const VStrongRef<VMGeometryObj> source = New();
	BuildQuad( *source );
	ApplyMaterialPath( VStrongRef<VBasicObj>( source ), VString( kPack ), VString( "Granite" ) );
	ASSERT_TRUE( source->GetMaterial().IsValid() );

	const VStrongRef<VMGeometryObj> copy = New();
	ASSERT_TRUE( copy->VDataBlock_Obj<VBasicObj>::CopyData( nullptr, VStrongRef<VBasicObj>( source ) ) );
	EXPECT_EQ( copy->GetMaterial().Get(), source->GetMaterial().Get() );
	EXPECT_EQ( copy->GetMaterialPackPath(), VString( kPack ) );
	EXPECT_EQ( copy->GetMaterialName(), VString( "Granite" ) );
	EXPECT_EQ( copy->GetVertexCount(), 4u );
	ASSERT_TRUE( copy->VDataBlock_Obj<VBasicObj>::CopyData( nullptr, VStrongRef<VBasicObj>( copy ) ) );
	EXPECT_EQ( copy->GetMaterialName(), VString( "Granite" ) );

	const VStrongRef<VGeometryObj> plain = New<VGeometryObj>();
	BuildFullMesh( *plain, 6 );
	plain->SetGeometryFlags( VGeometryObj::Billboard );
	EXPECT_FALSE( copy->VDataBlock_Obj<VBasicObj>::CopyData( nullptr, VStrongRef<VBasicObj>( plain ) ) );
	EXPECT_EQ( copy->GetVertexCount(), 6u );
	EXPECT_EQ( copy->GetGeometryFlags(), 0x7u );
	EXPECT_EQ( copy->GetMaterialName(), VString( "Granite" ) );
}

// A map saved with a material geometry object reads back through the map registry on a worker,
// restores both names exactly and resolves the material from the pack on disk.
TEST_F( MGeometryObj, AMapRestoresTheNamesAndTheMaterial ) {
	WritePack( kPack, { "Granite", "Marble" } );
	std::filesystem::create_directories( root.Path() / "data" / "Maps" );
	const VString packPath( u"/data/Materials/Stones.mtp" );
	{
		const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Stones.vmap" ) ) );
		const VStrongRef<VMGeometryObj> geometry( map->CreateChildObj( VString( "Wall" ), VMGeometryObj::ClassId() ) );
		ASSERT_TRUE( geometry.IsValid() );
		BuildQuad( *geometry );
		ApplyMaterialPath( VStrongRef<VBasicObj>( geometry ), packPath, VString( "Marble" ) );
		ASSERT_TRUE( geometry->GetMaterial().IsValid() );
		ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	world->GetRegistry<VMaterialObjPack>().RemoveExpired();
	ASSERT_EQ( PackEntries(), 0u );
	std::atomic<bool> done{ false };
	VStrongRef<VWorldMap> loaded;
	world->LoadWorldMap(
		VString( "/data/Maps/Stones.vmap" ), LoadFlag_KeepPresent, VWorld::MapCompletion( [&]( VStrongRef<VWorldMap> map ) {
			loaded = map;
			done = true;
		} ) );
	ASSERT_TRUE( RunUntil( [&] { return done.load(); } ) );
	ASSERT_TRUE( loaded.IsValid() );
	const VStrongRef<VMGeometryObj> geometry( loaded->FindChildByPath( VString( "Wall" ) ) );
	ASSERT_TRUE( geometry.IsValid() );
	EXPECT_EQ( geometry->GetMaterialPackPath(), packPath );
	EXPECT_EQ( geometry->GetMaterialName(), VString( "Marble" ) );
	ASSERT_EQ( NameOf( geometry->GetMaterial() ), "Marble" );
	EXPECT_EQ( geometry->GetMaterial()->GetDiffuseColor()[0], 1.0f );
	EXPECT_EQ( geometry->GetVertexCount(), 4u );
}

// Four loaders on the four workers wait for one pack whose load is queued behind them: each
// waiting request runs the queued load itself, so all four finish with the material.
TEST_F( MGeometryObj, FourLoadersWaitingForAQueuedPackFinish ) {
	WritePack( kPack, { "Granite" } );
	world->GetRegistry<VMaterialObjPack>().RemoveExpired();
	ASSERT_EQ( PackEntries(), 0u );
	ASSERT_EQ( world->GetThreadCount(), 4 );
	constexpr int kLoaders = 4;
	std::vector<VStrongRef<VMGeometryObj>> objects;
	for ( int i = 0; i < kLoaders; ++i ) {
		objects.push_back( New() );
	}
	std::latch running( kLoaders );
	std::latch gate( 1 );
	std::latch finished( kLoaders );
	for ( int i = 0; i < kLoaders; ++i ) {
		const VStrongRef<VMGeometryObj> object = objects[i];
		world->QueueWorkerTask( VTask( [&, object] {
			running.count_down();
			gate.wait();
			ApplyMaterialPath( VStrongRef<VBasicObj>( object ), VString( kPack ), VString( "Granite" ) );
			finished.count_down();
		} ) );
	}
	running.wait();
	// every worker is taken: the pack's load waits in the queue behind the loaders
	world->GetRegistry<VMaterialObjPack>().LoadAsync( VString( kPack ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
	EXPECT_EQ( world->GetWorkerTaskCount(), 1u );
	gate.count_down();
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 20 );
	while ( !finished.try_wait() && std::chrono::steady_clock::now() < deadline ) {
		std::this_thread::yield();
	}
	const bool allFinished = finished.try_wait();
	// a hang would leave the workers waiting: free them so the fixture can stop them
	while ( !finished.try_wait() ) {
		world->RunWorkerTask();
	}
	ASSERT_TRUE( allFinished );
	for ( const VStrongRef<VMGeometryObj> &object : objects ) {
		EXPECT_EQ( NameOf( object->GetMaterial() ), "Granite" );
	}
	EXPECT_EQ( PackEntries(), 1u );
}

} // namespace
} // namespace VGE::GeometryTest
