/*
 * Checks the functions that turn pass, kind and type numbers into names and shader file names,
 * then the shader group that uses such names to fill its slots, one per pass and kind, from a
 * pack. The fixture writes pack files whose entries carry their own name as source, so a filled
 * slot tells which entry it came from. A group reads its pack path and base name from a memory
 * file and locates its shaders from them; the tests then compare the filled slots with a fixed
 * set. A pack that is not loaded yet is loaded on a worker, so those tests poll for the outcome.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <set>

#include "resource_test_util.h"
#include "vcore_files/files_test_util.h"

using namespace VGE;
using namespace VGE::ResourceTest;

namespace {

TEST( ShaderNames, TablesAndEntryNames ) {
	const char *passes[kShaderPassCount] = { "mesh", "mesh", "defmesh", "defmesh", "mesh", "mesh", "viewnormal", "shadow", "normal",
		"normal", "mesh", "mesh", "mesh", "mesh", "mesh", "mesh", "simplified", "simplified", "colorpick" };
	for ( int32_t pass = 0; pass < kShaderPassCount; ++pass ) {
		EXPECT_EQ( Utf8( GetShaderPassName( pass ) ), passes[pass] ) << pass;
	}
	// Numbers outside the tables fall back to the first name instead of failing: pass 99 gives
	// "mesh" and kind 7 gives "vs", the names of pass 0 and kind 0.
	EXPECT_EQ( Utf8( GetShaderPassName( 99 ) ), "mesh" );
	EXPECT_EQ( Utf8( GetShaderKindName( 3 ) ), "gs" );
	EXPECT_EQ( Utf8( GetShaderKindName( 7 ) ), "vs" );
	// The type codes have a gap: 7 falls between the GLSL and the HLSL codes and, like 0 and -3,
	// gives "NONE".
	const std::pair<int32_t, const char *> types[] = { { 0, "NONE" }, { 5, "GLSL_FS" }, { 7, "NONE" }, { 10, "HLSL_VS" }, { 14, "HLSL_FS" },
		{ -3, "NONE" } };
	for ( const auto &[code, name] : types ) {
		EXPECT_EQ( Utf8( GetShaderTypeName( code ) ), name ) << code;
	}
	// The parts join as base, renderer, pass name and kind, so pass 7 and kind 4 give
	// "rock_dx11_shadow.fs". The renderer's text goes in unchanged.
	for ( const char *renderer : { "dx11", "none", "N" } ) {
		EXPECT_EQ( Utf8( FormatShaderFileName( VString( "rock" ), VString( renderer ), 7, 4 ) ),
			std::string( "rock_" ) + renderer + "_shadow.fs" );
	}
	// The two escapes form one UTF-8 letter; the r after them is no hex digit, so it ends the
	// second escape.
	const VString foreign = VString::FromUtf8( "b\xC3\xA4r" ); // a base name outside ASCII keeps its letters
	EXPECT_EQ( Utf8( FormatShaderFileName( foreign, VString( "dx11" ), 18, 0 ) ), "b\xC3\xA4r_dx11_colorpick.vs" );
	EXPECT_EQ( Utf8( ParseShaderFileName( FormatShaderFileName( foreign, VString( "dx11" ), 18, 0 ) ) ), "b\xC3\xA4r" );

	// A name with an extension is cut at its first underscore, or at the dot if it has none; a
	// name without an extension comes back whole. A base name that itself contains an underscore
	// therefore does not survive the round trip: "a_b_dx_mesh.vs" gives "a", not "a_b".
	const std::pair<const char *, const char *> parsed[] = {
		{ "rock_dx_shadow.fs", "rock" },
		{ "rock_shadow.fs", "rock" },
		{ "rock_dx", "rock_dx" },
		{ ".fs", "" },
		{ "a_b_dx_mesh.vs", "a" },
		{ "rock.fs", "rock" },
	};
	for ( const auto &[name, base] : parsed ) {
		EXPECT_EQ( Utf8( ParseShaderFileName( VString( name ) ) ), base ) << name;
	}
}

class ShaderGroups : public ResourceFixture {
protected:
	// A pack file holding the given entries, each a vertex stage whose source is its name.
	VStrongRef<VShaderObjPack> MakePack( const char *path, std::initializer_list<const char *> names ) {
		std::filesystem::create_directories( RootPath( "/data/Shaders" ) );
		// Stays set for the rest of the test. Giving a shader its source makes the stages prepare
		// it on workers, and a compile that succeeded would put code into the entries while they
		// are being written here.
		control.refuse = true;
		VStrongRef<VShaderObjPack> pack =
			world->CreateShaderObjPack( VString( path ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
		EXPECT_TRUE( pack.IsValid() );
		for ( const char *name : names ) {
			const VStrongRef<VShaderObj> shader( pack->CreateEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ) );
			// The source repeats the entry name so that Filled can show which entry landed in a
			// slot.
			shader->SetSource( VString( name ) );
			EXPECT_TRUE( shader->SaveToPack() );
		}
		return pack;
	}
	// The group's data, as an owner's entry nests it.
	VStrongRef<VFile> GroupData( const char *packPath, const char *baseName ) {
		// The writer needs no world, as nothing but its two names is wanted in the bytes.
		VShaderGroupObj writer{ VWeakRef<VWorld>() };
		writer.SetShaderPackPathAndName( VString( packPath ), VString( baseName ) );
		FilesTest::MemFile *mem = nullptr;
		VStrongRef<VFile> file = FilesTest::Mem( mem );
		EXPECT_TRUE( writer.WriteBlocks( file ) );
		// Writing leaves the position behind the last block; a reader of the returned file has to
		// start at the first.
		mem->pos = 0;
		return file;
	}
	VStrongRef<VShaderGroupObj> NewGroup() { return VStrongRef<VShaderGroupObj>( new VShaderGroupObj( VWeakRef<VWorld>( world ) ) ); }
	// "pass.kind=source" for every filled slot.
	static std::set<std::string> Filled( VShaderGroupObj &group ) {
		// Reads through GetShader within the valid ranges, so the walk itself logs no bad slot.
		// Slots that share one entry still give separate strings, because the pass number is part
		// of each.
		std::set<std::string> out;
		for ( int32_t pass = 0; pass < kShaderPassCount; ++pass ) {
			for ( int32_t kind = 0; kind < kShaderKindCount; ++kind ) {
				const VStrongRef<VShaderObj> shader = group.GetShader( pass, kind );
				if ( shader.IsValid() ) {
					out.insert( std::to_string( pass ) + "." + std::to_string( kind ) + "=" + Utf8( shader->GetSource() ) );
				}
			}
		}
		return out;
	}
	// Derived from RockPack for base name "rock" and renderer "dx11". The ten passes named "mesh"
	// share one vertex entry, while passes 2 and 3 are named "defmesh" and stay empty; the shadow
	// entry fills pass 7, kind 4. That makes eleven slots from two entries.
	static std::set<std::string> Expected() {
		std::set<std::string> out{ "7.4=rock_dx11_shadow.fs" };
		for ( int32_t pass : { 0, 1, 4, 5, 10, 11, 12, 13, 14, 15 } ) {
			out.insert( std::to_string( pass ) + ".0=rock_dx11_mesh.vs" );
		}
		return out;
	}
	// The last three entries each miss by one part of the name: another base name, another
	// renderer, and the ending "ps", which no slot asks for.
	VStrongRef<VShaderObjPack> RockPack() {
		return MakePack( "/data/Shaders/rock.shp",
			{ "rock_dx11_mesh.vs", "rock_dx11_shadow.fs", "other_dx11_mesh.vs", "rock_none_mesh.vs", "rock_dx11_shadow.ps" } );
	}
};

TEST_F( ShaderGroups, BadSlotsAreLoggedPassFirstAndChangeNothing ) {
	const VStrongRef<VShaderGroupObj> group = NewGroup();
	// There are 19 passes, so 19 is the first number past the end.
	EXPECT_FALSE( group->GetShader( 19, 0 ).IsValid() );
	EXPECT_EQ( log.Count( 3, "VGE::VShaderGroupObj::GetShader Bad shader pass 19" ), 1u );
	EXPECT_FALSE( group->GetShader( 0, -1 ).IsValid() );
	EXPECT_EQ( log.Count( 3, "VGE::VShaderGroupObj::GetShader Bad shader type -1" ), 1u );
	// Both numbers are bad here. The missing message about type 9 shows that the pass is checked
	// first and ends the call.
	EXPECT_FALSE( group->GetShader( 25, 9 ).IsValid() );
	EXPECT_EQ( log.Count( 3, "Bad shader type 9" ), 0u );
	group->LocateShader( -1, 0 );
	EXPECT_EQ( log.Count( 3, "VGE::VShaderGroupObj::LocateShader Bad shader pass -1" ), 1u );

	const VStrongRef<VShaderObjPack> pack = RockPack();
	const VStrongRef<VShaderObj> shader( pack->FindEntryObject( VString( "rock_dx11_mesh.vs" ), VStrongRef<VATDataPackVFile>() ) );
	// The shader is a valid one, so the bad kind alone keeps it out of the group.
	group->SetShader( 0, 5, shader );
	EXPECT_EQ( log.Count( 3, "VGE::VShaderGroupObj::SetShader Bad shader type 5" ), 1u );
	EXPECT_TRUE( Filled( *group ).empty() );
}

// A shader in any slot makes a group without names non-empty, through every way a slot fills
// and empties.
TEST_F( ShaderGroups, EmptyWhileNoSlotHoldsAShaderAndNoNameIsSet ) {
	const VStrongRef<VShaderObjPack> pack = RockPack();
	const VStrongRef<VShaderObj> shader( pack->FindEntryObject( VString( "rock_dx11_mesh.vs" ), VStrongRef<VATDataPackVFile>() ) );
	const VStrongRef<VShaderGroupObj> group = NewGroup();
	EXPECT_TRUE( group->IsEmpty() );
	// Setting the same shader twice must count as one filled slot; otherwise the single clearing
	// below would leave the group non-empty.
	group->SetShader( 3, 2, shader );
	group->SetShader( 3, 2, shader );
	EXPECT_FALSE( group->IsEmpty() );
	group->SetShader( 3, 2, VStrongRef<VShaderObj>() );
	EXPECT_TRUE( group->IsEmpty() );

	group->SetShader( 1, 1, shader );
	group->SetShader( 1, 2, shader );
	group->LocateShader( 1, 1 ); // no names: the slot is emptied, nothing asked
	EXPECT_FALSE( group->IsEmpty() );
	group->LocateShader( 1, 2 );
	EXPECT_TRUE( group->IsEmpty() );

	// The first and the last slot, so that a reset which stops short at either end is noticed.
	group->SetShader( 0, 0, shader );
	group->SetShader( 18, 4, shader );
	ASSERT_TRUE( group->ReadBlocks( GroupData( "", "" ) ) ); // empty names over filled slots reset the group
	EXPECT_TRUE( group->IsEmpty() );
	EXPECT_TRUE( Filled( *group ).empty() );

	group->SetShader( 5, 0, shader );
	group->LocateShaders();
	EXPECT_TRUE( group->IsEmpty() );
	// LocateShaders has just emptied the slot, so it is filled again to give Reset something to
	// clear.
	group->SetShader( 5, 0, shader );
	group->Reset();
	EXPECT_TRUE( group->IsEmpty() );
	EXPECT_TRUE( Filled( *group ).empty() );
}

// Notices reach the groups' GPU objects as refreshes: only registered, idle objects are asked,
// and the refresh runs on the main thread with the refresh bit set.
TEST_F( ShaderGroups, ChangedSlotsRefreshRegisteredGpuObjectsOnTheMainThread ) {
	const VStrongRef<VShaderObjPack> pack = RockPack();
	const VStrongRef<VShaderObj> shader( pack->FindEntryObject( VString( "rock_dx11_mesh.vs" ), VStrongRef<VATDataPackVFile>() ) );
	const VStrongRef<VShaderGroupObj> group = NewGroup();
	// The second context's object fails its pre-registration and so is not registered. The context
	// still holds it, which is why two objects are found below, but it must get no refresh.
	second->prepare = []( RecordingObj &object ) { object.preResults = { VRenderingObj::StepFailed }; };
	first->CreateRenderingObjFor( group );
	second->CreateRenderingObjFor( group );
	ASSERT_TRUE( SettleAll( *group ) );
	EXPECT_EQ( Objects( *group ).size(), 2u );
	steps.Take();

	group->SetShader( 0, 0, VStrongRef<VShaderObj>() ); // empty into empty: no notice
	group->SetShader( 3, 2, shader );
	group->SetShader( 3, 2, shader ); // the same again: no notice
	ASSERT_TRUE( SettleAll( *group ) );
	const std::vector<std::string> seen = steps.Take();
	// Three calls and two objects give a single refresh: one call changes a slot, and one object
	// is registered.
	EXPECT_EQ( std::count_if( seen.begin(), seen.end(), []( const std::string &s ) { return s.rfind( "Refresh", 0 ) == 0; } ), 1 );
	// registered, pre-registered and refreshing, on the main thread
	EXPECT_NE( std::find_if( seen.begin(), seen.end(),
				   []( const std::string &s ) { return s.rfind( "Refresh ctx1#", 0 ) == 0 && s.ends_with( " 0x1a main" ); } ),
		seen.end() )
		<< testing::PrintToString( seen );

	// Take has emptied the log above, so the count of one below belongs to this clearing alone.
	group->SetShader( 3, 2, VStrongRef<VShaderObj>() );
	ASSERT_TRUE( SettleAll( *group ) );
	EXPECT_EQ( steps.Count( "Refresh ctx1#" ), 1u );
	EXPECT_EQ( steps.Count( "Refresh ctx2" ), 0u );
}

// A group over a pack file fills exactly the slots whose entries it holds: at once while the
// pack is loaded, after the worker's load otherwise; reading again locates again.
TEST_F( ShaderGroups, ReadingLocatesTheSlotsInThePack ) {
	VStrongRef<VShaderObjPack> pack = RockPack();
	const VStrongRef<VShaderGroupObj> group = NewGroup();
	for ( int round = 0; round < 2; ++round ) {
		// The local reference keeps the pack loaded, so the slots are compared right after the
		// read, without waiting.
		ASSERT_TRUE( group->ReadBlocks( GroupData( "/data/Shaders/rock.shp", "rock" ) ) );
		EXPECT_EQ( Filled( *group ), Expected() );
	}
	EXPECT_EQ( Utf8( group->GetShaderPackPath() ), "/data/Shaders/rock.shp" );
	EXPECT_EQ( Utf8( group->GetShaderName() ), "rock" );

	pack.Release(); // the next read loads it on a worker
	ASSERT_TRUE( group->ReadBlocks( GroupData( "/data/Shaders/rock.shp", "rock" ) ) );
	ASSERT_TRUE( RunUntil( [&] { return Filled( *group ) == Expected(); } ) );

	// an empty base name requests nothing
	const uint64_t entries = world->GetRegistry<VShaderObjPack>().GetEntryCount();
	ASSERT_TRUE( group->ReadBlocks( GroupData( "/data/Shaders/fresh.shp", "" ) ) );
	EXPECT_TRUE( Filled( *group ).empty() );
	EXPECT_EQ( world->GetRegistry<VShaderObjPack>().GetEntryCount(), entries );

	// empty names read over a named group clear it; read again, the group stays empty
	EXPECT_FALSE( group->IsEmpty() );
	// The group still has the pack path from the read before. That path alone, with no base name
	// and no filled slot, made it count as non-empty.
	for ( int round = 0; round < 2; ++round ) {
		ASSERT_TRUE( group->ReadBlocks( GroupData( "", "" ) ) );
		EXPECT_TRUE( group->IsEmpty() );
		EXPECT_EQ( Utf8( group->GetShaderPackPath() ), "" );
	}
}

TEST_F( ShaderGroups, AMissingPackLeavesTheSlotsEmptyUntilItExists ) {
	const VStrongRef<VShaderGroupObj> group = NewGroup();
	ASSERT_TRUE( group->ReadBlocks( GroupData( "/data/Shaders/rock.shp", "rock" ) ) );
	// The failed request must have left the registry before a pack is made under the same path
	// below.
	ASSERT_TRUE(
		RunUntil( [&] { return world->GetWorkerTaskCount() == 0 && world->GetRegistry<VShaderObjPack>().GetEntryCount() == 0; } ) );
	EXPECT_TRUE( Filled( *group ).empty() );
	const VStrongRef<VShaderObjPack> pack = RockPack();
	// The group has kept its two names through the failed load, so it can locate again without
	// another read.
	group->LocateShaders();
	EXPECT_EQ( Filled( *group ), Expected() );
}

// Every worker is held while the group asks for its pack; the group is gone before the load.
TEST_F( ShaderGroups, AGroupDestroyedBeforeItsCompletionIsNotTouched ) {
	{ const VStrongRef<VShaderObjPack> made = RockPack(); }
	// The pack above is already released, so its file exists but the read below has to queue a
	// load. The count of four matches the world's workers: a held worker cannot take a second
	// task, so held reaches zero once all four are blocked.
	std::latch held( 4 );
	std::latch release( 1 );
	std::latch finished( 4 );
	for ( int i = 0; i < 4; ++i ) {
		world->AddWorkerTask( VTask( [&] {
			held.count_down();
			release.wait();
			finished.count_down();
		} ) );
	}
	held.wait();
	VStrongRef<VShaderGroupObj> group = NewGroup();
	const VWeakRef<VShaderGroupObj> watch( group );
	ASSERT_TRUE( group->ReadBlocks( GroupData( "/data/Shaders/rock.shp", "rock" ) ) );
	group.Release();
	// The pending request must not hold a strong reference to the group, or the group would still
	// be alive here.
	EXPECT_TRUE( watch.IsExpired() );
	release.count_down();
	// The tasks use the latches by reference, so all four must be past them before the function
	// may return.
	finished.wait();
	// No assertion looks at the group from here on. The test is that the load runs to its end with
	// the group gone.
	ASSERT_TRUE( RunUntil( [&] {
		return world->GetWorkerTaskCount() == 0 &&
			   world->GetRegistry<VShaderObjPack>().GetEntryState( VString( "/data/Shaders/rock.shp" ) ) != 1;
	} ) );
}

} // namespace
