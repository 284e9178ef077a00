/*
 * Tests a world from the outside: frame timing, message handlers, ownership of its renderer,
 * physics and script machine, file searches below its root, and modules that register for frames.
 * The plain World tests put no files below their root path, while WorldFiles builds a small folder
 * tree for each test. FrameRecorder and CountingModule both receive frames through OnUpdate. The
 * world holds its handlers weakly, so a test must keep its own reference for as long as it wants
 * frames delivered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engine/script/vscriptvm.h"
#include "engine/world/vmodinterface.h"
#include "engine/world/vworld_services.h"
#include "world_test_util.h"

using namespace VGE;
using namespace VGE::WorldTest;

namespace {

// Remembers the seconds and the source of every frame message.
class FrameRecorder : public VMsgHandler {
public:
	explicit FrameRecorder( bool wantsFrame ) : wantsFrame( wantsFrame ) {}
	bool OnUpdate( UpdateSource source, float seconds ) override {
		frames.push_back( seconds );
		sourceWasWorld = source.IsValid();
		// Kept only to compare addresses; it does not keep the source alive.
		lastSource = source.Get();
		// The world combines these answers into the result of its own Update, which says whether
		// another frame is wanted.
		return wantsFrame;
	}
	bool wantsFrame;
	std::vector<float> frames;
	bool sourceWasWorld = false;
	const VInputObj *lastSource = nullptr;
};

// The two empty arguments leave the world without a renderer and without physics.
VStrongRef<VWorld> MakeWorld( const std::string &root ) {
	return VStrongRef<VWorld>( new VWorld( VString::FromUtf8( root.c_str() ), {}, {} ) );
}

TEST( World, FramesMeasureTheClockAndAStepBackGivesThePositiveDifference ) {
	const VStrongRef<VWorld> world = MakeWorld( "/tmp/velmor-world-root" );
	uint64_t now = 5000;
	// The clock captures now by reference, so assigning to now moves the world's time. The first
	// frame is measured from the 5000 it holds at this point.
	world->SetClock( VWorld::Clock( [&now] { return now; } ) );
	const VStrongRef<FrameRecorder> handler( new FrameRecorder( false ) );
	world->AddMsgHandler( handler );

	now = 5250;
	EXPECT_FALSE( world->Update() );
	EXPECT_EQ( world->GetElapsedMilliseconds(), 250u );
	now = 5100; // the test clock stepped back
	world->Update();
	// The distance between 5250 and 5100 is taken as 150. A plain unsigned subtraction would have
	// wrapped to a huge value.
	EXPECT_EQ( world->GetElapsedMilliseconds(), 150u );
	now = 5100;
	world->Update();
	// The last update came with the clock standing still, and the handler still got a frame, of
	// zero seconds.
	ASSERT_EQ( handler->frames.size(), 3u );
	EXPECT_FLOAT_EQ( handler->frames[0], 0.25f );
	EXPECT_FLOAT_EQ( handler->frames[1], 0.15f );
	EXPECT_FLOAT_EQ( handler->frames[2], 0.0f );
	EXPECT_TRUE( handler->sourceWasWorld ) << "handlers get the world's input object, not the empty source";
	// The cast makes both sides pointers to the same base class, whose address within the world
	// may differ from that of the whole object.
	EXPECT_EQ( handler->lastSource, static_cast<const VInputObj *>( world.Get() ) );
}

TEST( World, TheUpdateAnswersWhetherAnyHandlerWantsTheNextFrame ) {
	const VStrongRef<VWorld> world = MakeWorld( "/tmp/velmor-world-root" );
	EXPECT_FALSE( world->Update() ) << "no handler";
	const VStrongRef<FrameRecorder> idle( new FrameRecorder( false ) );
	VStrongRef<FrameRecorder> busy( new FrameRecorder( true ) );
	// Added before idle, so an update that stopped at the first true answer would leave idle
	// without its frame.
	world->AddMsgHandler( busy );
	world->AddMsgHandler( idle );
	EXPECT_TRUE( world->Update() );
	EXPECT_EQ( idle->frames.size(), 1u ) << "a true answer skips nobody";
	busy.Release();
	EXPECT_FALSE( world->Update() );
	EXPECT_EQ( world->GetHandlerCount(), 1u ) << "the gone handler was dropped";
}

TEST( World, KeepsTheRendererAndPhysicsItWasGivenAndOwnsItsScriptMachine ) {
	// Declared before the objects that count into it, so it is still there when their destructors
	// run. A value of 2 means that the renderer and the physics are both gone.
	std::atomic<int> destroyed{ 0 };
	VStrongRef<VRenderer> renderer( new RecordingRenderer( &destroyed ) );
	VStrongRef<VPhysicsInterface> physics( new RecordingPhysics( &destroyed ) );
	VStrongRef<VWorld> world( new VWorld( VString( "/tmp/velmor-world-root" ), renderer, physics ) );
	EXPECT_TRUE( world->GetRenderer() == renderer );
	EXPECT_TRUE( world->GetPhysicsInterface() == physics );
	// The keeper has only a weak reference, so it does not delay the destruction checked below.
	const VWorld_Keeper keeper{ VWeakRef<VWorld>( world ) };
	EXPECT_TRUE( keeper.GetPhysicsInterface() == physics );
	EXPECT_TRUE( keeper.GetWorld() == world );
	ASSERT_TRUE( world->GetScriptVM().IsValid() );
	EXPECT_NE( world->GetScriptVM()->GetHandle(), nullptr );
	renderer.Release();
	physics.Release();
	// The test's own references are gone, so the world's are what keeps the two alive.
	EXPECT_EQ( destroyed.load(), 0 );
	world.Release();
	EXPECT_EQ( destroyed.load(), 2 ) << "the world let both go";

	const VStrongRef<VWorld> bare = MakeWorld( "/tmp/velmor-world-root" );
	EXPECT_FALSE( bare->GetRenderer().IsValid() );
	EXPECT_FALSE( bare->GetPhysicsInterface().IsValid() );
	EXPECT_FALSE( bare->Update() );
}

// The folders below the world hold it as its services; such a reference is the world itself,
// and when it is the last one the whole world goes with it.
TEST( World, ItsServicesAreTheWorldItselfAndTheirLastReferenceDestroysIt ) {
	std::atomic<int> destroyed{ 0 };
	VStrongRef<VRenderer> renderer( new RecordingRenderer( &destroyed ) );
	VStrongRef<VPhysicsInterface> physics( new RecordingPhysics( &destroyed ) );
	VStrongRef<VWorld> world( new VWorld( VString( "/tmp/velmor-world-root" ), renderer, physics ) );
	const VWorld_Keeper keeper{ VWeakRef<VWorld>( world ) };

	VStrongRef<VWorld_Services> services = keeper.GetWorldServices();
	ASSERT_TRUE( services.IsValid() );
	EXPECT_TRUE( services == world );
	EXPECT_TRUE( services->GetRenderer() == renderer );
	EXPECT_TRUE( services->GetPhysicsInterface() == physics );
	EXPECT_EQ( Utf8( services->GetRootDirectory() ), "/tmp/velmor-world-root" );
	// Addresses are compared, not contents: both ways must lead to the very same registry.
	EXPECT_EQ( &services->GetRegistry<VWorldMap>(), &world->GetRegistry<VWorldMap>() );
	EXPECT_EQ( &services->GetRegistry<VTextureObj>(), &world->GetRegistry<VTextureObj>() );
	EXPECT_EQ( &services->GetFactory<VBasicObj>(), &world->GetFactory<VBasicObj>() );
	EXPECT_EQ( &services->GetWorldHandler(), static_cast<VEventHandler *>( world.Get() ) );
	// The check is made against the count before the post, so it does not depend on events that
	// are queued already.
	const uint64_t queued = world->GetQueuedEventCount();
	keeper.PostWorldEvent( EventId_WorldMapAdded, VStrongRef<VEventData>() );
	EXPECT_EQ( world->GetQueuedEventCount(), queued + 1 ) << "posted on the world's own queue";

	renderer.Release();
	physics.Release();
	world.Release();
	EXPECT_EQ( destroyed.load(), 0 ) << "the services still hold the world";
	EXPECT_TRUE( keeper.GetWorld().IsValid() );
	services.Release();
	EXPECT_EQ( destroyed.load(), 2 ) << "the world's own destructor ran and let both go";
	EXPECT_FALSE( keeper.GetWorldServices().IsValid() );
	EXPECT_FALSE( keeper.GetWorld().IsValid() );
	EXPECT_FALSE( keeper.GetPhysicsInterface().IsValid() );
	// With the world gone there is no queue to post to; the call must simply return.
	keeper.PostWorldEvent( EventId_WorldMapAdded, VStrongRef<VEventData>() );
}

// Each test gets a scratch folder with six files on three levels and a world whose root is that
// folder.
class WorldFiles : public ::testing::Test {
protected:
	void SetUp() override {
		const std::filesystem::path data = root.Path() / "data";
		std::filesystem::create_directories( data / "sub" / "deeper" );
		// The name .mdl consists of the suffix alone, and the txt files are there to be passed
		// over by a suffix search.
		for ( const char *file : { "a.mdl", ".mdl", "notes.txt", "sub/b.mdl", "sub/c.txt", "sub/deeper/c.mdl" } ) {
			std::ofstream( data / file ) << "x";
		}
		// The root is the folder above data, so the paths the world uses begin with /data/.
		world = MakeWorld( root.Path().string() );
	}
	std::vector<std::string> Found( const char *folder, const char *suffix, int32_t depth ) {
		std::vector<std::string> found;
		world->FindFiles( VString( folder ), VString( suffix ),
			VWorld::FileReport( [&found]( VString path ) { found.push_back( Utf8( path ) ); } ), depth );
		// The system lists a folder in no fixed order, so the result is sorted before it is
		// compared.
		std::sort( found.begin(), found.end() );
		return found;
	}
	ScratchFolder root;
	VStrongRef<VWorld> world;
};

using Paths = std::vector<std::string>;

TEST_F( WorldFiles, FindFilesReportsTheLevelsItsDepthAllows ) {
	// Depth counts folder levels: 0 searches none, 1 the folder itself, 2 also its direct
	// subfolders, and -1 has no limit.
	EXPECT_EQ( Found( "/data/", ".mdl", 0 ), Paths{} );
	EXPECT_EQ( Found( "/data/", ".mdl", 1 ), ( Paths{ "/data/a.mdl" } ) ) << "a name that is only the suffix is no match";
	EXPECT_EQ( Found( "/data/", ".mdl", 2 ), ( Paths{ "/data/a.mdl", "/data/sub/b.mdl" } ) );
	EXPECT_EQ( Found( "/data/", ".mdl", -1 ), ( Paths{ "/data/a.mdl", "/data/sub/b.mdl", "/data/sub/deeper/c.mdl" } ) );
	EXPECT_EQ( Found( "/data", ".mdl", 1 ), ( Paths{ "/data/a.mdl" } ) ) << "a separator is added when the folder has none";
	// An empty suffix matches each file in the folder, but the subfolder deeper is still not
	// reported.
	EXPECT_EQ( Found( "/data/sub/", "", 1 ), ( Paths{ "/data/sub/b.mdl", "/data/sub/c.txt" } ) );
	EXPECT_EQ( Found( "/data/missing/", ".mdl", -1 ), Paths{} );

	std::vector<std::string> none;
	world->FindFiles( VString( "/data/" ), VString( ".mdl" ), VWorld::FileReport(), -1 ); // no report: nothing happens
}

TEST_F( WorldFiles, FindFilesIfAsksThePredicateAboutEachFileName ) {
	std::vector<std::string> found;
	std::vector<std::string> asked;
	world->FindFilesIf( VString( "/data/" ), VWorld::NamePredicate( [&asked]( VString name ) {
		asked.push_back( Utf8( name ) );
		// Searching backwards from position 0 can match only at the start, so this asks whether
		// the name begins with c. and a dot.
		return Utf8( name ).rfind( "c.", 0 ) == 0;
	} ),
		VWorld::FileReport( [&found]( VString path ) { found.push_back( Utf8( path ) ); } ), -1 );
	std::sort( found.begin(), found.end() );
	EXPECT_EQ( found, ( Paths{ "/data/sub/c.txt", "/data/sub/deeper/c.mdl" } ) );
	// The setup made six files. The folders sub and deeper are entered without the predicate being
	// asked about them.
	EXPECT_EQ( asked.size(), 6u ) << "every file's bare name, and nothing else";
	EXPECT_EQ( std::count( asked.begin(), asked.end(), "sub" ), 0 );

	found.clear();
	world->FindFilesIf( VString( "/data/" ), VWorld::NamePredicate(),
		VWorld::FileReport( [&found]( VString path ) { found.push_back( Utf8( path ) ); } ), -1 );
	EXPECT_TRUE( found.empty() ) << "without a predicate nothing is reported";
}

// A name the system holds that is not UTF-8 is reported so that the path names that file: it is
// there by that path and no other file is made to stand for it.
TEST_F( WorldFiles, AFileWhoseNameIsNotUtf8IsFoundUnderItsOwnName ) {
	// The byte FF cannot occur in valid UTF-8, so this name has no ordinary text form.
	std::ofstream( root.Path() / "data" / "bad\xFF.mdl" ) << "x";
	std::ofstream( root.Path() / "data" / "bad\xC3\xBF.mdl" ) << "y"; // the name a byte read as U+00FF would give
	std::vector<VString> found;
	world->FindFilesIf( VString( "/data/" ), VWorld::NamePredicate( []( VString name ) { return Utf8( name ).starts_with( "bad" ); } ),
		VWorld::FileReport( [&found]( VString path ) { found.push_back( path ); } ), 1 );
	ASSERT_EQ( found.size(), 2u );
	EXPECT_FALSE( found[0] == found[1] ) << "two files reported as one";
	for ( const VString &path : found ) {
		EXPECT_TRUE( world->FileExists( path ) );
	}
	// With the second file gone, just one of the two paths may still exist. If the first name had
	// been turned into U+00FF, it would now point at nothing.
	std::filesystem::remove( root.Path() / "data" / "bad\xC3\xBF.mdl" );
	for ( const VString &path : found ) {
		const bool other = Utf8( path ) == "/data/bad\xC3\xBF.mdl";
		EXPECT_EQ( world->FileExists( path ), !other ) << Utf8( path );
	}
}

// A pipe, a socket or a device named like a data file, or a link that leads to one, is no file:
// a scan passes over it, so nothing that lists the folder's files opens it and waits for a
// writer. A link to a file is still a file, and a link to a folder is not entered.
TEST_F( WorldFiles, ScansPassOverWhatIsNoFile ) {
	const std::filesystem::path data = root.Path() / "data";
	ASSERT_EQ( mkfifo( ( data / "fifo.mdl" ).c_str(), 0644 ), 0 );
	// The link's own type is not enough to judge by: what it leads to decides, here a pipe and
	// below a device.
	std::filesystem::create_symlink( data / "fifo.mdl", data / "to-fifo.mdl" );
	std::filesystem::create_symlink( "/dev/null", data / "null.mdl" );
	std::filesystem::create_symlink( data / "a.mdl", data / "to-a.mdl" );
	std::filesystem::create_directory_symlink( data / "sub", data / "linked.mdl" );
	// linked.mdl is listed under its own name because that name matches. In the unlimited search
	// below, b.mdl appears under sub and not a second time under linked.mdl.
	EXPECT_EQ( Found( "/data/", ".mdl", 1 ), ( Paths{ "/data/a.mdl", "/data/linked.mdl", "/data/to-a.mdl" } ) );
	EXPECT_EQ( Found( "/data/", ".mdl", -1 ),
		( Paths{ "/data/a.mdl", "/data/linked.mdl", "/data/sub/b.mdl", "/data/sub/deeper/c.mdl", "/data/to-a.mdl" } ) );
	// The pipe is still in place, so it was missing from the lists because of its kind and not
	// because it had vanished.
	EXPECT_TRUE( std::filesystem::is_fifo( data / "fifo.mdl" ) );
}

TEST_F( WorldFiles, FileExistsLooksBelowTheRoot ) {
	EXPECT_TRUE( world->FileExists( VString( "/data/sub/b.mdl" ) ) );
	EXPECT_FALSE( world->FileExists( VString( "/data/sub/none.mdl" ) ) );
	EXPECT_TRUE( world->GetRootDirectory() == VString::FromUtf8( root.Path().string().c_str() ) );
}

} // namespace

namespace {

// A module as the client drives it: it registers in Start, counts its frames, unregisters in Stop.
class CountingModule : public VModInterface {
public:
	// The module is given a weak reference, so it does not keep the world alive when the test lets
	// go of it.
	explicit CountingModule( VWeakRef<VWorld> world ) : VModInterface( std::move( world ) ) {}
	void AttachView( VStrongRef<VRenderingContext> ) override {}
	void DetachView( VWeakRef<VRenderingContext> ) override {}
	bool Start() override { return RegisterWithWorld(); }
	bool Update() override { return true; }
	void Stop() override { UnregisterFromWorld(); }
	bool OnUpdate( UpdateSource source, float ) override {
		// Counts only frames that name their source, so one arriving with an empty source would
		// leave the total short.
		frames += source.IsValid() ? 1 : 0;
		return false;
	}
	int frames = 0;
};

TEST( ModInterface, AStartedModuleGetsTheWorldsFramesUntilItStops ) {
	VStrongRef<VWorld> world = MakeWorld( "/tmp/velmor-world-root" );
	const VStrongRef<CountingModule> module( new CountingModule( VWeakRef<VWorld>( world ) ) );
	world->Update();
	// Building a module does not register it; frames come only after Start.
	EXPECT_EQ( module->frames, 0 );
	EXPECT_TRUE( module->Start() );
	module->LoadMap( VString( "/data/Maps/Default.vmap" ) );
	world->Update();
	world->Update();
	EXPECT_EQ( module->frames, 2 );
	module->Stop();
	world->Update();
	EXPECT_EQ( module->frames, 2 );
	// Stop takes the handler out of the list at once, although the module object is still alive.
	EXPECT_EQ( world->GetHandlerCount(), 0u );

	world.Release();
	EXPECT_FALSE( module->Start() ) << "a module whose world is gone has nowhere to register";
	// Stopping must also work when the world is gone and the last Start has failed.
	module->Stop();
}

} // namespace
