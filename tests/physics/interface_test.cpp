// The back end's set-up: the library test, every start-up step failing in turn, the SDK's
// memory and error channel, and the teardown order with engine data that outlives it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "physics/physics_test_util.h"
#include "physics/vphysx.h"

namespace VPhysX::Test {
namespace {

using namespace physx;

// Start-up steps that fail, for the calls table.
PxFoundation *NoFoundation( PxU32, PxAllocatorCallback &, PxErrorCallback & ) {
	return nullptr;
}
PxDefaultCpuDispatcher *NoDispatcher( PxU32, PxU32 * ) {
	return nullptr;
}
PxPhysics *NoPhysics( PxU32, PxFoundation &, const PxTolerancesScale &, bool, PxProfileZoneManager * ) {
	return nullptr;
}
bool NoExtensions( PxPhysics & ) {
	return false;
}
PxCooking *NoCooking( PxU32, PxFoundation &, const PxCookingParams & ) {
	return nullptr;
}

class Interface : public PhysicsFixture {};

// Each row sends the same message, file and line, so just the code changes the result: info maps
// to level 1, warning to 2, and the rest to 3.
TEST_F( Interface, ErrorReportsBecomeOneLogLineEach ) {
	const VStrongRef<VPhysXInterface> backEnd( new VPhysXInterface() );
	// Drops what the constructor logged. Take hands over the lines and empties the log, so each
	// later Take holds one report only.
	lines.Take();
	const struct {
		PxErrorCode::Enum code;
		uint8_t level;
		// A code without a name of its own is printed as its number: eINTERNAL_ERROR takes that
		// path and gives 32, and the cast 0 gives 0.
		const char *line;
	} cases[] = {
		{ PxErrorCode::eDEBUG_INFO, 1, "PhysX: f(7) : Info : m" },
		{ PxErrorCode::eDEBUG_WARNING, 2, "PhysX: f(7) : Warning : m" },
		{ PxErrorCode::eINVALID_PARAMETER, 3, "PhysX: f(7) : Invalid parameter : m" },
		{ PxErrorCode::eINVALID_OPERATION, 3, "PhysX: f(7) : Invalid operation : m" },
		{ PxErrorCode::eOUT_OF_MEMORY, 3, "PhysX: f(7) : Out of memory : m" },
		{ PxErrorCode::eINTERNAL_ERROR, 3, "PhysX: f(7) : Unknown Error - 32 : m" },
		{ static_cast<PxErrorCode::Enum>( 0 ), 3, "PhysX: f(7) : Unknown Error - 0 : m" },
	};
	for ( const auto &c : cases ) {
		// The arguments go in as message, file, line but come out as file(line) first: "m", "f", 7
		// reads as "f(7) : Info : m".
		backEnd->reportError( c.code, "m", "f", 7 );
		EXPECT_EQ( lines.Take(), ( std::vector<LogLines::Line>{ { c.level, c.line } } ) ) << c.line;
	}
	// file paths and messages are UTF-8
	backEnd->reportError( PxErrorCode::eDEBUG_WARNING, "d\xc3\xa9j\xc3\xa0 vu", "/src/\xc3\xa9t\xc3\xa9.cpp", 12 );
	EXPECT_EQ(
		lines.Take(), ( std::vector<LogLines::Line>{ { 2, "PhysX: /src/\xc3\xa9t\xc3\xa9.cpp(12) : Warning : d\xc3\xa9j\xc3\xa0 vu" } } ) );
	// A null message and a null file must print as empty text, not crash. That leaves "PhysX: ",
	// then "(0)", then an empty end after the last colon.
	backEnd->reportError( PxErrorCode::eDEBUG_INFO, nullptr, nullptr, 0 );
	EXPECT_EQ( lines.Take(), ( std::vector<LogLines::Line>{ { 1, "PhysX: (0) : Info : " } } ) );
}

TEST_F( Interface, AStartWithoutCudaLogsThatAndTheVersion ) {
	const VStrongRef<VPhysXInterface> backEnd( new VPhysXInterface() );
	const auto all = lines.Take();
	// An assert, because the checks below index both lines. Their order counts too: the CUDA
	// failure comes first and the version line second.
	ASSERT_EQ( all.size(), 2u );
	EXPECT_EQ( all[0].first, 3 );
	// rfind with start position 0 can match only at the very beginning, so this is a "starts with"
	// test. The message itself is looked up with find, which leaves the text between prefix and
	// message open.
	EXPECT_EQ( all[0].second.rfind( "physics_interface:", 0 ), 0u ) << all[0].second;
	EXPECT_NE( all[0].second.find( " VPhysX::VPhysXInterface::VPhysXInterface createCudaContextManager failed!" ), std::string::npos )
		<< all[0].second;
	EXPECT_EQ( all[1].first, 0 );
	EXPECT_NE( all[1].second.find( " PhysX SDK version 3.2.1 created!" ), std::string::npos ) << all[1].second;
	EXPECT_NE( backEnd->GetPhysics(), nullptr );
	EXPECT_NE( backEnd->GetCooking(), nullptr );
	ASSERT_NE( backEnd->GetCpuDispatcher(), nullptr );
	EXPECT_EQ( backEnd->GetCpuDispatcher()->getWorkerCount(), 2u );
	EXPECT_EQ( backEnd->GetCudaContextManager(), nullptr );

	// the layer allows one foundation: a second back end has no physics
	const VStrongRef<VPhysXInterface> second( new VPhysXInterface() );
	// The first back end is still held here, so its foundation still exists. The second object is
	// constructed all the same and shows the failure through a null physics pointer.
	EXPECT_EQ( second->GetPhysics(), nullptr );
	EXPECT_EQ( lines.With( "Failed to create PhysX Foundation!" ).size(), 1u );
}

// Each step failing in turn: its line, whether the version line still comes, and what the back
// end can still make.
TEST_F( Interface, EachStartStepFailingLeavesItsPartMissing ) {
	struct Case {
		const char *name;
		// Changes one entry of the call table in place. The lambdas in the rows capture nothing,
		// so they convert to this plain function pointer.
		void ( *breakStep )( VPhysXSdkCalls & );
		const char *line;
		// True in the rows where the foundation and the physics object both get made. A failing
		// dispatcher, extensions or cooking step still lets the version line out.
		bool version;
		bool bodies; // CreatePhysicsObj makes a body
		bool scenes; // CreateScene makes a scene with an SDK scene
		bool cooking;
	};
	// Reading one row: without a dispatcher the version line comes, bodies and cooking work, but
	// no SDK scene can be made, so its flags are true, true, false, true.
	const Case cases[] = {
		{ "foundation", []( VPhysXSdkCalls &c ) { c.createFoundation = &NoFoundation; }, "Failed to create PhysX Foundation!", false, false,
			false, false },
		{ "dispatcher", []( VPhysXSdkCalls &c ) { c.createCpuDispatcher = &NoDispatcher; }, "PxDefaultCpuDispatcherCreate failed!", true,
			true, false, true },
		{ "physics", []( VPhysXSdkCalls &c ) { c.createBasePhysics = &NoPhysics; }, "Failed to initialize PhysX SDK!", false, false, false,
			false },
		{ "extensions", []( VPhysXSdkCalls &c ) { c.initExtensions = &NoExtensions; }, "PxInitExtensions failed!", true, true, true, true },
		{ "cooking", []( VPhysXSdkCalls &c ) { c.createCooking = &NoCooking; }, "PxCreateCooking failed!", true, true, true, false },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		// A fresh table for each case, so the step broken in one round works again in the next.
		VPhysXSdkCalls calls = VPhysXSdkCalls::Layer();
		c.breakStep( calls );
		{
			// The inner block ends this back end before the next round. Only one foundation may
			// exist at a time, so a survivor would make every later case fail at its first step.
			// Being declared first, this reference is also dropped last, after the world, map,
			// scene and body.
			const VStrongRef<VPhysXInterface> backEnd( new VPhysXInterface( calls ) );
			const auto failed = lines.With( c.line );
			ASSERT_EQ( failed.size(), 1u );
			EXPECT_EQ( failed[0].first, 3 );
			EXPECT_EQ( failed[0].second.rfind( "physics_interface:", 0 ), 0u );
			const auto version = lines.With( "PhysX SDK version 3.2.1 created!" );
			// The size is asserted before version[0] is read. Rows with version false expect no
			// such line at all.
			ASSERT_EQ( version.size(), c.version ? 1u : 0u );
			if ( c.version ) {
				EXPECT_EQ( version[0].first, 0 );
			}
			EXPECT_EQ( backEnd->GetCooking() != nullptr, c.cooking );

			const VStrongRef<VWorld> world(
				new VWorld( VString( "/tmp/velmor-physics-root" ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>( backEnd ) ) );
			const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/A.vmap" ) ) );
			const VStrongRef<VPhysXScene> scene( map->GetSceneImpl() );
			EXPECT_EQ( scene.IsValid(), c.bodies ) << "a scene object is made whenever the physics object is";
			// IsValid comes first so that the short circuit keeps GetScene from being called
			// through an empty reference.
			EXPECT_EQ( scene.IsValid() && scene->GetScene() != nullptr, c.scenes );
			// One line in the dispatcher row only, where bodies is true and scenes is false.
			// Without a physics object no scene is attempted, so the foundation and physics rows
			// expect none.
			EXPECT_EQ( lines.With( "PhysX scene creation failed." ).size(), c.bodies && !c.scenes ? 1u : 0u );
			// A normal frame, zero, a negative step and a full second: the result must depend on
			// whether there is an SDK scene, not on the length of the step.
			for ( float seconds : { 1.0f / 60.0f, 0.0f, -1.0f, 1.0f } ) {
				EXPECT_EQ( map->Simulate( seconds ), c.scenes ) << seconds;
			}
			// Nothing is checked afterwards; the call only has to get through, also in the rows
			// where the map has no SDK scene.
			map->SetPhysicsGravity( VVector3nrf( 0, 0, -1 ) );

			VStrongRef<VIPhysicsObj> body;
			const VStrongRef<VTransformObj> object(
				VStrongRef<VBasicObj>( world->GetFactory<VBasicObj>().Create( VTransformObj::ClassId() ) ) );
			object->SetPhysicsType( PhysicsType_Dynamic );
			backEnd->CreatePhysicsObj( body, object.Get() );
			EXPECT_EQ( body.IsValid(), c.bodies );
			lines.Take();
		}
		// The block has just torn everything down, which may log as well. Emptying the log here
		// keeps the next round's exact line counts from including those lines.
		lines.Take();
	}
}

std::vector<std::string> loadAttempts;
bool SecondMissing( const char *fileName ) {
	loadAttempts.push_back( fileName );
	// The name is stored before the test, so the size is 2 during the second call and that call
	// alone fails.
	return loadAttempts.size() != 2;
}
bool AllPresent( const char *fileName ) {
	loadAttempts.push_back( fileName );
	return true;
}

TEST_F( Interface, TheLibraryTestLoadsEachLibraryOnceAndNamesTheFirstMissing ) {
	PxU32 count = 0;
	const PxRuntimeLibrary *table = PxGetRuntimeLibraries( count );
	// The expectations below use the first two entries and rely on a third that is not reached.
	ASSERT_EQ( count, 3u );

	loadAttempts.clear();
	SetRuntimeLibraryLoader( &SecondMissing );
	EXPECT_FALSE( TestPInterface() );
	EXPECT_EQ( loadAttempts, ( std::vector<std::string>{ table[0].fileName, table[1].fileName } ) ) << "the third is not tried";
	const auto all = lines.Take();
	ASSERT_EQ( all.size(), 1u );
	EXPECT_EQ( all[0].first, 3 );
	EXPECT_EQ( all[0].second.rfind( "physics_physx:", 0 ), 0u ) << all[0].second;
	// The log gives the library's name. It is the second entry, the one for which the loader
	// returned false.
	EXPECT_NE( all[0].second.find( " VPhysX::TestPInterface Failed loading PhysX3Cooking!" ), std::string::npos ) << all[0].second;

	loadAttempts.clear();
	SetRuntimeLibraryLoader( &AllPresent );
	EXPECT_TRUE( TestPInterface() );
	// Three attempts, although the first library had already loaded in the failed run: that
	// partial result is not carried over.
	EXPECT_EQ( loadAttempts.size(), 3u );
	loadAttempts.clear();
	EXPECT_TRUE( TestPInterface() );
	EXPECT_TRUE( loadAttempts.empty() ) << "loaded libraries stay loaded";
	EXPECT_TRUE( lines.Take().empty() );

	// the layer's own libraries are on this machine
	SetRuntimeLibraryLoader( nullptr );
	EXPECT_TRUE( TestPInterface() );
	EXPECT_TRUE( lines.Take().empty() );

	VPhysicsInterface *made = CreatePInterface();
	ASSERT_NE( made, nullptr );
	// The factory function hands out a raw pointer; this reference takes it over, so the back end
	// is released when the test ends.
	const VStrongRef<VPhysicsInterface> owned( made );
	EXPECT_NE( VStrongRef<VPhysXInterface>( owned )->GetPhysics(), nullptr );
}

TEST_F( Interface, AllocationsAreSixteenByteAligned ) {
	const VStrongRef<VPhysXInterface> backEnd( new VPhysXInterface() );
	// Sizes below, just under, equal to and well above the alignment, since a small request could
	// otherwise come back on a smaller boundary.
	for ( size_t size : { size_t( 1 ), size_t( 15 ), size_t( 16 ), size_t( 1000 ) } ) {
		void *block = backEnd->allocate( size, "T", "f", 1 );
		ASSERT_NE( block, nullptr ) << size;
		EXPECT_EQ( reinterpret_cast<uintptr_t>( block ) % 16, 0u ) << size;
		// Writes the whole requested size, so a block that is too short has a chance to show up as
		// heap damage.
		std::memset( block, 0xab, size );
		backEnd->deallocate( block );
	}
	backEnd->deallocate( nullptr );
}

// ---------------------------------------------------------------------------------------------
// The SDK's objects wrapped, so that the teardown's order and what is left at each release can
// be seen.

std::vector<std::string> releases;
// Set by WatchFoundation and WatchPhysics and used by the wrappers to forward calls. They are not
// cleared on release, so they may be read only while the SDK objects live.
PxFoundation *realFoundation = nullptr;
PxPhysics *realPhysics = nullptr;

// As with the SDK's own objects, release ends the wrapper's life: it notes the name, releases the
// real object, then deletes itself. The delete has to stay last, and no caller may touch the
// wrapper afterwards.
class WatchedFoundation : public PxFoundation {
public:
	void release() override {
		releases.push_back( "foundation" );
		realFoundation->release();
		delete this;
	}
	PxErrorCallback &getErrorCallback() override { return realFoundation->getErrorCallback(); }
	PxAllocatorCallback &getAllocatorCallback() override { return realFoundation->getAllocatorCallback(); }
};

class WatchedDispatcher : public PxDefaultCpuDispatcher {
public:
	explicit WatchedDispatcher( PxDefaultCpuDispatcher *inner ) : inner( inner ) {}
	PxU32 getWorkerCount() const override { return inner->getWorkerCount(); }
	void release() override {
		releases.push_back( "dispatcher" );
		inner->release();
		delete this;
	}
	PxDefaultCpuDispatcher *inner;
};

class WatchedPhysics : public PxPhysics {
public:
	void release() override {
		// The counts are read before the real object is released, because they cannot be asked for
		// afterwards. They show what the back end still had alive at this moment.
		releases.push_back( "physics with " + std::to_string( realPhysics->getNbActors() ) + " actors, " +
							std::to_string( realPhysics->getNbScenes() ) + " scenes, " + std::to_string( realPhysics->getNbMaterials() ) +
							" materials" );
		realPhysics->release();
		delete this;
	}
	const PxTolerancesScale &getTolerancesScale() const override { return realPhysics->getTolerancesScale(); }
	PxFoundation &getFoundation() override { return realPhysics->getFoundation(); }
	PxScene *createScene( const PxSceneDesc &desc ) override { return realPhysics->createScene( desc ); }
	PxU32 getNbScenes() const override { return realPhysics->getNbScenes(); }
	PxMaterial *createMaterial( PxReal s, PxReal d, PxReal r ) override { return realPhysics->createMaterial( s, d, r ); }
	PxU32 getNbMaterials() const override { return realPhysics->getNbMaterials(); }
	PxRigidDynamic *createRigidDynamic( const PxTransform &pose ) override { return realPhysics->createRigidDynamic( pose ); }
	PxRigidStatic *createRigidStatic( const PxTransform &pose ) override { return realPhysics->createRigidStatic( pose ); }
	PxU32 getNbActors() const override { return realPhysics->getNbActors(); }
	PxConvexMesh *createConvexMesh( PxInputStream &stream ) override { return realPhysics->createConvexMesh( stream ); }
	PxTriangleMesh *createTriangleMesh( PxInputStream &stream ) override { return realPhysics->createTriangleMesh( stream ); }
	PxU32 getNbConvexMeshes() const override { return realPhysics->getNbConvexMeshes(); }
	PxU32 getNbTriangleMeshes() const override { return realPhysics->getNbTriangleMeshes(); }
};

class WatchedCooking : public PxCooking {
public:
	explicit WatchedCooking( PxCooking *inner ) : inner( inner ) {}
	void release() override {
		releases.push_back( "cooking" );
		inner->release();
		delete this;
	}
	void setParams( const PxCookingParams &p ) override { inner->setParams( p ); }
	const PxCookingParams &getParams() override { return inner->getParams(); }
	bool cookConvexMesh( const PxConvexMeshDesc &d, PxOutputStream &s ) override { return inner->cookConvexMesh( d, s ); }
	bool cookTriangleMesh( const PxTriangleMeshDesc &d, PxOutputStream &s ) override { return inner->cookTriangleMesh( d, s ); }
	PxCooking *inner;
};

// A wrapper is made only around a real object. If creation fails, null is passed on, so the back
// end still sees the failure.
PxFoundation *WatchFoundation( PxU32 version, PxAllocatorCallback &a, PxErrorCallback &e ) {
	realFoundation = PxCreateFoundation( version, a, e );
	return realFoundation != nullptr ? new WatchedFoundation() : nullptr;
}
PxDefaultCpuDispatcher *WatchDispatcher( PxU32 threads, PxU32 *masks ) {
	PxDefaultCpuDispatcher *inner = PxDefaultCpuDispatcherCreate( threads, masks );
	return inner != nullptr ? new WatchedDispatcher( inner ) : nullptr;
}
// The foundation passed in is the wrapper, which the SDK did not create, so it is ignored and the
// real one is used. WatchFoundation must therefore have run before.
PxPhysics *WatchPhysics( PxU32 version, PxFoundation &, const PxTolerancesScale &scale, bool track, PxProfileZoneManager *zones ) {
	realPhysics = PxCreateBasePhysics( version, *realFoundation, scale, track, zones );
	return realPhysics != nullptr ? new WatchedPhysics() : nullptr;
}
PxCooking *WatchCooking( PxU32 version, PxFoundation &, const PxCookingParams &params ) {
	PxCooking *inner = PxCreateCooking( version, *realFoundation, params );
	return inner != nullptr ? new WatchedCooking( inner ) : nullptr;
}
// The physics argument is likewise the wrapper, so the extensions are started on the real object.
bool InitRealExtensions( PxPhysics & ) {
	return PxInitExtensions( *realPhysics );
}

// Engine data that outlives the back end: every scene and body was released while the SDK
// lived, and the data's later calls (and destructors) do nothing.
TEST_F( Interface, TeardownReleasesEverySceneAndBodyBeforeTheSdkGoes ) {
	// The list is global and would keep entries from an earlier run of this test in the same
	// process.
	releases.clear();
	VPhysXSdkCalls calls = VPhysXSdkCalls::Layer();
	calls.createFoundation = &WatchFoundation;
	calls.createCpuDispatcher = &WatchDispatcher;
	calls.createBasePhysics = &WatchPhysics;
	calls.initExtensions = &InitRealExtensions;
	calls.createCooking = &WatchCooking;
	VStrongRef<VPhysXInterface> backEnd( new VPhysXInterface( calls ) );
	ASSERT_NE( backEnd->GetPhysics(), nullptr );
	VStrongRef<VWorld> world(
		new VWorld( VString( "/tmp/velmor-physics-root" ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>( backEnd ) ) );
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/A.vmap" ) ) );
	const VStrongRef<VTransformObj> object( map->CreateChildObj( VString( "Ball" ), VTransformObj::ClassId() ) );
	object->SetPhysicsType( PhysicsType_Dynamic );
	object->SetPhysicsVolume( 1.0f );
	object->AddPhysicsModel( Model( PHYM_SPHERE ) );
	object->OnPhysicsChanged( true );
	object->AddBodyToScene( VStrongRef<VPhysicsScene>( map ) );
	// Proves that there is one live actor and one live scene to clean up; without this the zero
	// counts at the end would mean nothing.
	ASSERT_EQ( realPhysics->getNbActors(), 1u );
	ASSERT_EQ( realPhysics->getNbScenes(), 1u );
	EXPECT_EQ( backEnd->GetSceneCount(), 1u );
	EXPECT_EQ( backEnd->GetBodyCount(), 1u );

	// The world was given a strong reference to the back end, so both are dropped before the SDK
	// is expected to go. The map and the object stay held on purpose.
	world.Release();
	backEnd.Release();
	// Cooking goes first and the foundation last, with the dispatcher outliving the physics
	// object. The one actor and one scene counted above are down to 0 by the time physics is
	// released, though their engine owners still exist.
	EXPECT_EQ(
		releases, ( std::vector<std::string>{ "cooking", "physics with 0 actors, 0 scenes, 0 materials", "dispatcher", "foundation" } ) );

	EXPECT_FALSE( map->Simulate( 1.0f / 60.0f ) );
	// These late calls have no result to check; they must simply return without reaching the SDK
	// objects that are gone.
	object->SyncBody();
	object->SetPhysicsType( PhysicsType_Static );
	object->AddBodyToScene( VStrongRef<VPhysicsScene>( map ) );
	// The engine's body object is still there, but its actor pointer has been cleared, so it
	// cannot lead to a released actor.
	EXPECT_EQ( VStrongRef<VPhysXObj>( object->GetBody() )->GetActor(), nullptr );
	lines.Take();
}

} // namespace
} // namespace VPhysX::Test
