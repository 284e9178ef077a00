// Complex objects: their chunks, copies and clones, the relay of their subtree's events, the
// reloaded event and loads that fail.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/anim/vcontrollerlink.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/base/vwellknownnames.h"
#include "engine_maps/maps_test_util.h"

namespace VGE::MapsTest {
namespace {

class Complex : public MapFixture {
protected:
	VStrongRef<VComplexObj> Registered( const char *path ) {
		return VStrongRef<VComplexObj>( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
	}
};

TEST_F( Complex, EmptyObjectStillWritesItsTree ) {
	const VStrongRef<VComplexObj> cube = Registered( "/data/Helpers/cube.mdl" );
	const std::vector<uint8_t> image = SceneTest::SaveImage( VStrongRef<VBasicObj>( cube ) );
	ASSERT_GE( image.size(), 14u );
	EXPECT_EQ( std::string( image.begin() + 8, image.begin() + 14 ), "VL.OBJ" );
	const std::vector<Chunk> chunks = SplitChunks( image, 14 );
	ASSERT_GE( chunks.size(), 2u );
	EXPECT_EQ( chunks[chunks.size() - 2].id, 40u );
	EXPECT_EQ( chunks[chunks.size() - 2].payload, ( std::vector<uint8_t>{ 0, 0, 0, 0 } ) );
	EXPECT_EQ( chunks.back().id, 41u );
	EXPECT_EQ( chunks.back().payload, ( std::vector<uint8_t>{ 0, 0 } ) );
}

// Saved to its own ".mdl", loaded through the registry, its tree copied into a scene by clone.
TEST_F( Complex, FileRegistryAndClones ) {
	std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	{
		const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/box.mdl" );
		const VStrongRef<VBasicObj> part = Add( VStrongRef<VBasicObj>( model ), "Part", VTransformObj::ClassId() );
		Add( part, "Tip", VBoneObj::ClassId() );
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	Deliver();
	events.records.clear();
	const VStrongRef<VComplexObj> loaded =
		world->LoadComplexObj( VString( "/data/Helpers/box.mdl" ), LoadFlag_CallingThread, VWorld::ComplexCompletion() );
	ASSERT_TRUE( loaded.IsValid() );
	ASSERT_EQ( loaded->GetChildCount(), 1u );
	EXPECT_FALSE( loaded->IsComplexCopy() );
	EXPECT_FALSE( loaded->IsModified() );
	Deliver();
	EXPECT_EQ( events.Count( "cxReloaded:/data/Helpers/box.mdl" ), 1u ); // heard on the world's handler
	EXPECT_EQ( std::count_if(
				   events.records.begin(), events.records.end(), []( const std::string &r ) { return r.rfind( "cxChanged", 0 ) == 0; } ),
		2 )
		<< "one change per object read (Part, Tip); the model's own load is announced by the reloaded event alone";

	VStrongRef<VComplexObj> clone( loaded->CloneTree( 0 ) );
	ASSERT_TRUE( clone.IsValid() );
	EXPECT_TRUE( clone->IsComplexCopy() );
	EXPECT_EQ( clone->GetComplexPath(), VString( "/data/Helpers/box.mdl" ) );
	EXPECT_EQ( clone->GetChildCount(), 1u );
	EXPECT_FALSE( clone->GetInternalVF( false ).IsValid() );
	EXPECT_FALSE( clone->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	const VStrongRef<VWorldMap> scene = NewMap( "/data/Maps/Scene.vmap" );
	EXPECT_TRUE( scene->AddChildObj( VStrongRef<VBasicObj>( clone ) ) );
	events.records.clear();
	clone->RemoveFromParent();
	clone.Release();
	Deliver();
	EXPECT_EQ( events.Count( "cxGone:/data/Helpers/box.mdl" ), 0u );

	// A factory copy has no file of its own.
	const VStrongRef<VComplexObj> copy( Create( VComplexObj::ClassId() ) );
	ASSERT_TRUE( copy.IsValid() );
	EXPECT_TRUE( copy->IsComplexCopy() );
	EXPECT_FALSE( copy->GetInternalVF( true ).IsValid() );
}

TEST_F( Complex, RelaysSubtreeEventsButNotTransientOnes ) {
	const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/r.mdl" );
	const VStrongRef<VBasicObj> part = Add( VStrongRef<VBasicObj>( model ), "Part", VTransformObj::ClassId() );
	const VStrongRef<VBasicObj> temp = Add( VStrongRef<VBasicObj>( model ), "Temp", VTransformObj::ClassId() );
	temp->SetFlags( VBasicObj::Transient );
	// held by a map, which would give the bodies of any subtree it hears of to its scene
	SceneTest::EventRecorder above;
	const VStrongRef<VWorldMap> holder = NewMap( "/data/Maps/Holder.vmap" );
	holder->AddChildObj( VStrongRef<VBasicObj>( model ) );
	Deliver();
	events.records.clear();
	above.Listen( *holder );
	part->SetName( VString( "Part2" ) );
	temp->SetName( VString( "Temp2" ) );
	Deliver();
	EXPECT_EQ( events.records, ( std::vector<std::string>{ "cxRenamed:Part2" } ) );
	EXPECT_TRUE( above.records.empty() ); // both marked handled
	const VStrongRef<VBasicObj> added = Create( VTransformObj::ClassId() );
	added->SetName( VString( "New" ) );
	GiveBody( added );
	ASSERT_TRUE( VStrongRef<VTransformObj>( added )->GetBody().IsValid() );
	calls.Take();
	part->AddChildObj( added );
	Deliver();
	EXPECT_EQ( events.Count( "cxAdded:Part2>New" ), 1u );
	EXPECT_EQ( CallLog::Starting( calls.Take(), "AddToScene" ), std::vector<std::string>{} ) << "a model's parts are not simulated";
}

TEST_F( Complex, FlagChunkTurnsARegisteredObjectIntoACopy ) {
	const VStrongRef<VComplexObj> source( Create( VComplexObj::ClassId() ) );
	const std::vector<uint8_t> image = SceneTest::SaveImage( VStrongRef<VBasicObj>( source ) );
	{
		const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/c.mdl" );
		ASSERT_TRUE( SceneTest::LoadImage( VStrongRef<VBasicObj>( model ), image ) );
		EXPECT_TRUE( model->IsComplexCopy() );
		EXPECT_FALSE( model->GetInternalVF( true ).IsValid() );
		Deliver();
		events.records.clear();
	}
	Deliver();
	EXPECT_TRUE( events.records.empty() );
}

// The good file's bytes with one change a damaged copy may hold.
std::vector<uint8_t> SecondHeadSizePlus16( std::vector<uint8_t> bytes ) {
	uint64_t first = 0, second = 0;
	std::memcpy( &first, &bytes[14 + 8], 8 );
	const size_t at = 14 + 16 + first + 8;
	std::memcpy( &second, &bytes[at], 8 );
	second += 16;
	std::memcpy( &bytes[at], &second, 8 );
	return bytes;
}

// The top-level flag chunk set to 1 (a copy), and the second record of the tree naming a class
// nobody knows: the load breaks off in the tree, after the flags and the first object were read.
std::vector<uint8_t> CopyFlagAndUnknownSecondRecord( std::vector<uint8_t> bytes ) {
	for ( size_t at = 14; at + 16 <= bytes.size(); ) {
		uint64_t id = 0, size = 0;
		std::memcpy( &id, &bytes[at], 8 );
		std::memcpy( &size, &bytes[at + 8], 8 );
		if ( id == VComplexObj::ChunkComplexFlags ) {
			bytes[at + 16] = 1;
			break;
		}
		at += 16 + size;
	}
	const uint64_t transformId = VTransformObj::ClassId(), unknown = 0x0badc0de0badc0deull;
	size_t seen = 0;
	for ( size_t i = 14; i + 8 <= bytes.size(); ++i ) {
		if ( std::memcmp( &bytes[i], &transformId, 8 ) == 0 && ++seen == 2 ) {
			std::memcpy( &bytes[i], &unknown, 8 );
			break;
		}
	}
	EXPECT_EQ( seen, 2u );
	return bytes;
}

// A model whose file does not read whole keeps nothing of it, whatever it held before: no
// objects, not a copy (a flag chunk read before the break does not make it one), no history and
// no changes, so nothing asks to save it. A save is refused and leaves the file as it is; the
// reloaded event lets the references that show the model rebuild, empty.
TEST_F( Complex, AModelNotReadWholeKeepsNothingAndIsNeverSaved ) {
	std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	{
		const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/good.mdl" );
		Add( VStrongRef<VBasicObj>( model ), "One", VTransformObj::ClassId() );
		Add( VStrongRef<VBasicObj>( model ), "Two", VTransformObj::ClassId() );
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	const std::vector<uint8_t> good = ReadFile( "/data/Helpers/good.mdl" );
	ASSERT_GT( good.size(), 100u );
	std::vector<uint8_t> otherSignature = good;
	std::memcpy( &otherSignature[8], "VL.MAP", 6 );
	const struct {
		const char *path;
		bool written;
		std::vector<uint8_t> bytes;
	} cases[] = {
		{ "/data/Helpers/missing.mdl", false, {} },
		{ "/data/Helpers/signature.mdl", true, otherSignature },
		{ "/data/Helpers/cut.mdl", true, std::vector<uint8_t>( good.begin(), good.begin() + 10 ) },
		{ "/data/Helpers/head.mdl", true, SecondHeadSizePlus16( good ) },
		{ "/data/Helpers/tree.mdl", true, CopyFlagAndUnknownSecondRecord( good ) },
	};
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.path );
		if ( c.written ) {
			WriteFile( c.path, c.bytes );
		}
		// a model with objects, history and changes of its own, read again from its file
		const VStrongRef<VComplexObj> model = Registered( c.path );
		Add( VStrongRef<VBasicObj>( model ), "Before", VTransformObj::ClassId() );
		model->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
		Deliver();
		events.records.clear();
		log.Take();
		EXPECT_FALSE( model->LoadFromFile() );
		EXPECT_TRUE( model->HasLoadFailed() );
		EXPECT_EQ( model->GetChildCount(), 0u );
		EXPECT_FALSE( model->IsComplexCopy() );
		EXPECT_FALSE( model->IsModified() );
		EXPECT_EQ( model->GetUndoCount(), 0u );
		EXPECT_EQ( log.Count( 3, "could not be read whole" ), 1u );
		EXPECT_FALSE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
		EXPECT_EQ( log.Count( 3, "it is not saved" ), 1u );
		EXPECT_EQ( std::filesystem::exists( File( c.path ) ), c.written );
		if ( c.written ) {
			EXPECT_EQ( ReadFile( c.path ), c.bytes ) << "the save wrote over the file";
		}
		EXPECT_FALSE( std::filesystem::exists( File( std::string( c.path ) + ".tmp" ) ) );
		// nor is a file the caller opened given the model's chunks
		FilesTest::MemFile *mem = nullptr;
		const VStrongRef<VFile> opened = FilesTest::Mem( mem );
		EXPECT_FALSE( model->VDataBlock_Obj<VBasicObj>::Save( opened, true ) );
		EXPECT_LE( mem->bytes.size(), 14u );
		Deliver();
		EXPECT_EQ( events.Count( std::string( "cxReloaded:" ) + c.path ), 1u );
	}
	// the good file still loads whole, and a model read whole is saved
	const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/good.mdl" );
	ASSERT_TRUE( model->LoadFromFile() );
	EXPECT_FALSE( model->HasLoadFailed() );
	EXPECT_EQ( model->GetChildCount(), 2u );
	EXPECT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	EXPECT_EQ( ReadFile( "/data/Helpers/good.mdl" ), good );
}

// A load holds the model's lock when it resets the model's history, and an undo step takes the
// model's lock: a load on another thread ends while a step of the same model runs, and the step
// then takes the lock (a step run under its list's lock would wait for the load and the load for
// it; bounded here). The load leaves the saved state behind the step.
TEST_F( Complex, ALoadOnAnotherThreadEndsWhileAnUndoStepRuns ) {
	const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/u.mdl" );
	Add( VStrongRef<VBasicObj>( model ), "Part", VTransformObj::ClassId() );
	const std::vector<uint8_t> image = SceneTest::SaveImage( VStrongRef<VBasicObj>( model ) );
	std::mutex latch;
	std::condition_variable signal;
	bool loaded = false, loadedInTime = false, loadOk = false;
	uint64_t childrenSeen = 0;
	std::thread loader;
	model->AddTask( VDelegate<>( [&] {
		loader = std::thread( [&] {
			const bool ok = SceneTest::LoadImage( VStrongRef<VBasicObj>( model ), image );
			std::lock_guard<std::mutex> guard( latch );
			loadOk = ok;
			loaded = true;
			signal.notify_all();
		} );
		std::unique_lock<std::mutex> wait( latch );
		loadedInTime = signal.wait_for( wait, std::chrono::seconds( 10 ), [&] { return loaded; } );
		wait.unlock();
		if ( loadedInTime ) {
			VMutexLock hold( model->GetLock() );
			childrenSeen = model->GetChildCount();
		}
	} ),
		VDelegate<>() );
	model->Undo();
	loader.join();
	EXPECT_TRUE( loadedInTime ) << "the load waited for the undo step";
	EXPECT_TRUE( loadOk );
	EXPECT_EQ( childrenSeen, 1u );
	EXPECT_FALSE( model->IsModified() );
	EXPECT_EQ( model->GetRedoCount(), 1u );
}

// An animation named by a complex object's path drives each object of the subtree with the
// links of the complex object's object at the same name path.
TEST_F( Complex, AnimationByPathPlaysTheModelsLinks ) {
	std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	{
		const VStrongRef<VComplexObj> model = Registered( "/data/Helpers/anim.mdl" );
		const VStrongRef<VBasicObj> arm = Add( VStrongRef<VBasicObj>( model ), "Arm", VTransformObj::ClassId() );
		const VStrongRef<VController> ramp( world->CreateController( MakeClassId( "VControllernrfLinear_PosX" ) ) );
		auto *keys = dynamic_cast<VControllernrfLinear *>( ramp.Get() );
		ASSERT_NE( keys, nullptr );
		keys->Insert( 0, 0.0f );
		keys->Insert( 48, 48.0f );
		keys->SetTimes( 0, 48, 0 );
		keys->SetTimeScale( 24.0f );
		arm->SetController( VControllerLink::TypePosX, ramp );
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	const VStrongRef<VBasicObj> instance = Create( VLayerObj::ClassId() );
	instance->SetName( VString( "Instance" ) );
	const VStrongRef<VTransformObj> arm( Add( instance, "Arm", VTransformObj::ClassId() ) );
	const VString path( "/data/Helpers/anim.mdl" );
	// Held as a reference object holds its model: the channel links live in the model's objects.
	const VStrongRef<VComplexObj> model = VComplexObj::LoadFromWorld( VStrongRef<VWorld>( world ), path, LoadFlag_KeepPresent );
	ASSERT_TRUE( model.IsValid() );
	ASSERT_TRUE( instance->AddAnimation( path ) );
	ASSERT_EQ( instance->GetAnimation( path )->GetEntries().GetCount(), 1u );
	instance->PlayAnimation( path, 1.0f );
	instance->AdvanceAnimations( 0.5f );
	EXPECT_NEAR( arm->GetTransformMatrix()[12], 12.0f, 1e-4f );
	EXPECT_EQ( VStrongRef<VTransformObj>( model->FindChildByPath( VString( "Arm" ) ) )->GetTransformMatrix()[12], 0.0f );
}

} // namespace
} // namespace VGE::MapsTest
