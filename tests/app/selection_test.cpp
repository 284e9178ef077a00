// Back-end selection and unloading, on tables of fakes that count their test calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include <d3dgl.h>

#include "app/boids/vmodboidsinterface.h"
#include "app/vbackendtables.h"
#include "app/vconfiguration.h"
#include "app/velmorcoreapp.h"
#include "app/vsettingkeys.h"
#include "app/vsettings.h"
#include "app_test_rig.h"
#include "common/waituntil.h"
#include "engine/physics/vphysicsinterface.h"
#include "engine/render/vrenderer.h"
#include "engine/render/vrenderingcontext.h"

namespace VGE {
namespace {

constexpr int kEntries = 3;
int testCalls[kEntries];
bool testPasses[kEntries];
int created = -1;
bool createdFlag = false;
std::atomic<int> destroyed{ 0 };

class FakeRenderer : public VRenderer {
public:
	explicit FakeRenderer( bool mainContext ) : VRenderer( mainContext ) {}
	~FakeRenderer() override { ++destroyed; }
	ContextRef NewRenderingContext( void *, VWeakRef<VWorld> ) override { return ContextRef(); }
	void ReleaseObject( ContextRef ) override {}
};

class FakePhysics : public VPhysicsInterface {
public:
	~FakePhysics() override { ++destroyed; }
};

template <int N>
bool CountingTest() {
	++testCalls[N];
	return testPasses[N];
}
template <int N>
VRenderer *CreateRenderer( bool flag ) {
	created = N;
	createdFlag = flag;
	return new FakeRenderer( flag );
}
template <int N>
VPhysicsInterface *CreatePhysics() {
	created = N;
	return new FakePhysics();
}

const VRendererEntry kRenderers[] = {
	{ "DirectX 11 FS 11", CountingTest<0>, CreateRenderer<0> },
	{ "DirectX 11 FS 10", CountingTest<1>, CreateRenderer<1> },
	{ "DirectX 11 FS 9.3", CountingTest<2>, CreateRenderer<2> },
};
const VPhysicsEntry kPhysics[] = {
	{ "Bullet", CountingTest<0>, CreatePhysics<0> },
	{ "PhysX", CountingTest<1>, CreatePhysics<1> },
	{ "PhysX", CountingTest<2>, CreatePhysics<2> },
};

class Selection : public testing::Test {
protected:
	void SetUp() override {
		AppTest::FreshStore();
		VSettings::GetConfig()->SetRecordDefaults( true );
		for ( int i = 0; i < kEntries; ++i ) {
			testCalls[i] = 0;
			testPasses[i] = true;
		}
		created = -1;
		destroyed = 0;
		wxGetApp().SetBackEndTables( kRenderers, kPhysics );
	}
	void TearDown() override {
		wxGetApp().UnloadRenderer();
		wxGetApp().UnloadPhysics();
		wxGetApp().SetBackEndTables( GetRendererTable(), GetPhysicsTable() );
		AppTest::FreshStore();
	}
	void Store( const char *key, const char *value ) { VSettings().Write( key, value ); }
	std::vector<int> Calls() const { return { testCalls[0], testCalls[1], testCalls[2] }; }
};

TEST_F( Selection, RendererFollowsTheStoredNameAndFallsBackToEntryZeroOnly ) {
	struct Case {
		const char *stored; // null: nothing stored
		bool passes[kEntries];
		int created; // -1: none
		std::vector<int> calls;
	};
	const Case cases[] = {
		// The default names no entry: entry 0 when it passes, never a later one.
		{ nullptr, { true, true, true }, 0, { 1, 0, 0 } },
		{ nullptr, { false, true, true }, -1, { 1, 0, 0 } },
		{ "DirectX 11 FS 9.3", { true, true, true }, 2, { 0, 0, 1 } },
		{ "DirectX 11 FS 9.3", { true, true, false }, 0, { 1, 0, 1 } },
		// The named entry 0 fails: its test runs again as the fall-back, FS 10 is never tried.
		{ "DirectX 11 FS 11", { false, true, true }, -1, { 2, 0, 0 } },
		// Exact and case-sensitive.
		{ "directx 11 fs 10", { true, true, true }, 0, { 1, 0, 0 } },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.stored != nullptr ? c.stored : "(nothing stored)" );
		TearDown();
		SetUp();
		for ( int i = 0; i < kEntries; ++i ) {
			testPasses[i] = c.passes[i];
		}
		if ( c.stored != nullptr ) {
			Store( VSettingKey::kRenderer, c.stored );
		}
		wxGetApp().SelectRenderer( true );
		EXPECT_EQ( created, c.created );
		EXPECT_EQ( static_cast<bool>( wxGetApp().GetRenderer() ), c.created >= 0 );
		EXPECT_EQ( Calls(), c.calls );
		if ( c.stored == nullptr ) {
			// Recording defaults writes the default back.
			EXPECT_EQ( VSettings().ReadString( VSettingKey::kRenderer, "?" ), "DirectX 11" );
			EXPECT_TRUE( VSettings().Has( VSettingKey::kRenderer ) );
		}
	}
}

TEST_F( Selection, PhysicsTakesTheFirstPassingEntryOfThatNameElseTheFirstPassing ) {
	struct Case {
		const char *stored;
		bool passes[kEntries];
		int created;
		std::vector<int> calls;
	};
	const Case cases[] = {
		// The default "PhysX": entry 1 matches and passes; entry 0's test never runs.
		{ nullptr, { true, true, true }, 1, { 0, 1, 0 } },
		// A matching entry that fails lets the walk go on to the next of that name.
		{ nullptr, { true, false, true }, 2, { 0, 1, 1 } },
		// No match passes: the first passing entry of the whole table.
		{ nullptr, { false, false, false }, -1, { 1, 2, 2 } },
		{ "Havok", { false, true, true }, 1, { 1, 1, 0 } },
		{ "Bullet", { true, true, true }, 0, { 1, 0, 0 } },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.stored != nullptr ? c.stored : "(nothing stored)" );
		TearDown();
		SetUp();
		for ( int i = 0; i < kEntries; ++i ) {
			testPasses[i] = c.passes[i];
		}
		if ( c.stored != nullptr ) {
			Store( VSettingKey::kPhysics, c.stored );
		}
		wxGetApp().SelectPhysics();
		EXPECT_EQ( created, c.created );
		EXPECT_EQ( static_cast<bool>( wxGetApp().GetPhysics() ), c.created >= 0 );
		EXPECT_EQ( Calls(), c.calls );
	}
	EXPECT_EQ( VSettings().ReadString( VSettingKey::kPhysics, "?" ), "Bullet" );
}

TEST_F( Selection, TheCreateFlagReachesTheRenderer ) {
	wxGetApp().SelectRenderer( false );
	ASSERT_TRUE( wxGetApp().GetRenderer() );
	EXPECT_FALSE( createdFlag );
	EXPECT_FALSE( wxGetApp().GetRenderer()->IsMainContextRenderer() );
	wxGetApp().UnloadRenderer();
	wxGetApp().SelectRenderer( true );
	EXPECT_TRUE( createdFlag );
	EXPECT_TRUE( wxGetApp().GetRenderer()->IsMainContextRenderer() );
}

VModInterface *NoModule( VWeakRef<VWorld> ) {
	return nullptr;
}

TEST_F( Selection, ModuleLookupIsExact ) {
	const VModuleEntry modules[] = { { "Demo", NoModule }, { "Boids", NoModule } };
	EXPECT_EQ( FindModule( modules, VString( "Demo" ) ), &NoModule );
	EXPECT_EQ( FindModule( modules, VString( "Boids" ) ), &NoModule );
	EXPECT_EQ( FindModule( modules, VString( "demo" ) ), nullptr );
	EXPECT_EQ( FindModule( modules, VString( "Demo " ) ), nullptr );
	EXPECT_EQ( FindModule( {}, VString( "Demo" ) ), nullptr );
}

TEST_F( Selection, UnloadWaitsForTheLastOtherHolder ) {
	wxGetApp().SelectRenderer( true );
	VStrongRef<VRenderer> worldsCopy = wxGetApp().GetRenderer();
	ASSERT_TRUE( worldsCopy );
	std::latch unloading( 1 );
	std::atomic<bool> dropped{ false };
	std::thread holder( [&] {
		unloading.wait();
		// Drop only once the application has let go, so the unload has had to wait.
		VRefCountBlock *counts = VWeakRef<VRenderer>( worldsCopy ).GetCounts();
		VGE::Test::WaitUntil( [&] { return counts->GetStrong() == 1; } );
		dropped = true;
		worldsCopy.Release();
	} );
	unloading.count_down();
	wxGetApp().UnloadRenderer();
	EXPECT_TRUE( dropped );
	EXPECT_EQ( destroyed.load(), 1 );
	EXPECT_FALSE( wxGetApp().GetRenderer() );
	holder.join();
}

TEST_F( Selection, UnloadGivesUpAtItsBoundAndKeepsWhatIsHeld ) {
	wxGetApp().SelectPhysics();
	VStrongRef<VPhysicsInterface> stuck = wxGetApp().GetPhysics();
	AppTest::ClearLog();
	const auto start = std::chrono::steady_clock::now();
	wxGetApp().UnloadPhysics( 50 );
	EXPECT_GE( std::chrono::steady_clock::now() - start, std::chrono::milliseconds( 50 ) );
	const std::vector<AppTest::LogLine> log = AppTest::TakeLog();
	ASSERT_EQ( AppTest::CountLog( log, "The physics back end is still held" ), 1u );
	EXPECT_EQ( log.back().level, 3 );
	EXPECT_EQ( destroyed.load(), 0 );
	// the holder's last release no longer destroys it: the exit goes on to stop the core
	stuck.Release();
	EXPECT_EQ( destroyed.load(), 0 );
	// An empty reference waits for nothing.
	EXPECT_TRUE( UnloadBackEnd( stuck, 0, "physics" ) );
}

} // namespace
} // namespace VGE

namespace VGE {
namespace {

// The program's own tables on this machine. The renderer keeps its libraries loaded once they
// loaded, so the case where one fails to load comes first.
TEST( RealTables, ARendererWhoseLibraryFailsIsNotSelected ) {
	AppTest::FreshStore();
	d3dgl::SetLibraryFailureForTest( u"d3d11.dll", true );
	AppTest::ClearLog();
	for ( const VRendererEntry &entry : GetRendererTable() ) {
		EXPECT_FALSE( entry.test() ) << entry.name;
	}
	EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), "Failed loading d3d11" ), GetRendererTable().size() );
	wxGetApp().SetBackEndTables( GetRendererTable(), GetPhysicsTable() );
	wxGetApp().SelectRenderer( true );
	EXPECT_FALSE( wxGetApp().GetRenderer() );
	d3dgl::SetLibraryFailureForTest( u"d3d11.dll", false );
	AppTest::FreshStore();
}

TEST( RealTables, TheBuiltRenderersAndPhysXPassHere ) {
	AppTest::FreshStore();
	// the three builds from the highest feature level down, each passing on llvmpipe and making
	// a renderer of its own short name
	const std::span<const VRendererEntry> renderers = GetRendererTable();
	ASSERT_EQ( renderers.size(), 3u );
	const char *const names[3][2] = { { "DirectX 11 FS 11", "dx11" }, { "DirectX 11 FS 10", "dx10" }, { "DirectX 11 FS 9.3", "dx9.3" } };
	for ( size_t index = 0; index < renderers.size(); ++index ) {
		const VRendererEntry &entry = renderers[index];
		EXPECT_STREQ( entry.name, names[index][0] );
		EXPECT_TRUE( entry.test() ) << entry.name;
		const VStrongRef<VRenderer> made( entry.create( false ) );
		ASSERT_TRUE( made.IsValid() ) << entry.name;
		EXPECT_EQ( made->GetName(), VString( names[index][1] ) ) << entry.name;
	}
	const std::span<const VPhysicsEntry> physics = GetPhysicsTable();
	ASSERT_EQ( physics.size(), 1u );
	EXPECT_STREQ( physics[0].name, "PhysX" );
	EXPECT_TRUE( physics[0].test() );
	EXPECT_EQ( FindModule( GetModuleTable(), VString( "demo" ) ), nullptr );
	const std::span<const VModuleEntry> modules = GetModuleTable();
	ASSERT_EQ( modules.size(), 2u );
	EXPECT_STREQ( modules[0].name, "Demo" );
	EXPECT_STREQ( modules[1].name, "Boids" );
	EXPECT_EQ( FindModule( modules, VString( "Boids" ) ), &VModBoids::VModBoidsInterface::Create );

	// A fresh store selects entry 0 for the client, and the dialog offers both back ends.
	wxGetApp().SetBackEndTables( renderers, physics );
	VSettings::GetConfig()->SetRecordDefaults( true );
	wxGetApp().SelectRenderer( true );
	wxGetApp().SelectPhysics();
	ASSERT_TRUE( wxGetApp().GetRenderer() );
	EXPECT_TRUE( wxGetApp().GetRenderer()->IsMainContextRenderer() );
	EXPECT_TRUE( wxGetApp().GetPhysics() );
	wxGetApp().UnloadRenderer();
	wxGetApp().UnloadPhysics();
	EXPECT_FALSE( wxGetApp().GetRenderer() );
	VConfiguration *dialog = new VConfiguration();
	dialog->Show();
	EXPECT_EQ( dialog->GetPhysicsBox()->GetValue(), "PhysX" );
	EXPECT_EQ( dialog->GetRendererBox()->GetValue(), "DirectX 11 FS 11" );
	dialog->Destroy();
	AppTest::FreshStore();
}

} // namespace
} // namespace VGE
