#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/geometry/vmeshobj.h"
#include "engine/resource/vlayoutobj.h"
#include "engine/resource/vmaterialobj.h"
#include "resource_test_util.h"

using namespace VGE;
using namespace VGE::ResourceTest;

namespace {

class Layouts : public ResourceFixture {
protected:
	VStrongRef<VLayoutObj> Layout( uint64_t key, uint32_t flags = LoadFlag_KeepPresent ) {
		return world->LoadLayoutObj( key, flags, VWorld::LayoutCompletion() );
	}
	VStrongRef<VMaterialObj> NewMaterial() {
		return VStrongRef<VMaterialObj>(
			new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	}
	VStrongRef<VMeshObj> NewMesh() { return VStrongRef<VMeshObj>( new VMeshObj( VWeakRef<VWorld>( world ) ) ); }
};

// The registry makes a layout for a key with its own empty shader group, hands the same one out
// while a cache holds it, and makes a new one once every cache let it go. Nothing is announced.
TEST_F( Layouts, TheRegistryGivesOneLayoutPerKeyWhileACacheHoldsIt ) {
	const VStrongRef<VMaterialObj> material = NewMaterial();
	const VStrongRef<VMeshObj> mesh = NewMesh();
	std::atomic<int> completions{ 0 };
	VWeakRef<VLayoutObj> made;
	{
		const VStrongRef<VLayoutObj> layout = world->LoadLayoutObj(
			0x1234, 0x24, VWorld::LayoutCompletion( [&]( VStrongRef<VLayoutObj> given ) { completions += given.IsValid(); } ) );
		ASSERT_TRUE( layout.IsValid() );
		EXPECT_EQ( completions.load(), 1 );
		EXPECT_EQ( layout->GetLayoutKey(), 0x1234u );
		ASSERT_TRUE( layout->GetShaderGroup().IsValid() );
		EXPECT_TRUE( layout->GetShaderGroup()->GetShaderName().IsEmpty() );
		made = layout;
		const VStrongRef<VGeneralObj> asCached( layout );
		material->AddLayout( asCached );
		material->AddLayout( asCached );
		mesh->AddLayout( asCached );
		EXPECT_EQ( material->GetLayoutCount(), 1u );
	}
	// From here on only the two caches hold the layout.
	const auto cached = [&made] { return VStrongRef<VGeneralObj>( made.Lock() ); };
	ASSERT_TRUE( made.Lock().IsValid() );

	// a held layout is handed out again; with 0x20 its completion is not called
	EXPECT_EQ( world->LoadLayoutObj( 0x1234, 0x24, VWorld::LayoutCompletion( [&]( VStrongRef<VLayoutObj> ) { ++completions; } ) ).Get(),
		made.Lock().Get() );
	EXPECT_EQ( completions.load(), 1 );
	EXPECT_NE( Layout( 0x99 ).Get(), made.Lock().Get() );

	// the material's key changes: the mesh's cache alone keeps the layout, and the registry still
	// hands it out
	material->SetFlags( 0x2 );
	EXPECT_EQ( material->GetLayoutCount(), 0u );
	ASSERT_TRUE( made.Lock().IsValid() );
	EXPECT_TRUE( mesh->HasLayout( cached() ) );
	EXPECT_EQ( Layout( 0x1234 ).Get(), made.Lock().Get() );
	material->DropLayouts(); // an empty cache stays as it is
	EXPECT_EQ( material->GetLayoutCount(), 0u );

	// once the last cache let it go the layout is gone, and the key gets a new one
	mesh->DropLayouts();
	EXPECT_FALSE( made.Lock().IsValid() );
	const VStrongRef<VLayoutObj> fresh = Layout( 0x1234 );
	ASSERT_TRUE( fresh.IsValid() );
	EXPECT_EQ( fresh->GetLayoutKey(), 0x1234u );
	EXPECT_TRUE( fresh->GetShaderGroup().IsValid() );
	world->Update();
	EXPECT_EQ( world->GetQueuedEventCount(), 0u );
}

// A cache that was dropped takes the layout it had added last again, and a layout added between
// two adds of another is kept beside it.
TEST_F( Layouts, ACacheTakesItsLastLayoutAgainAfterADrop ) {
	const VStrongRef<VMeshObj> mesh = NewMesh();
	const VStrongRef<VGeneralObj> first( Layout( 1 ) );
	const VStrongRef<VGeneralObj> second( Layout( 2 ) );
	mesh->AddLayout( first );
	mesh->DropLayouts();
	mesh->AddLayout( first );
	EXPECT_TRUE( mesh->HasLayout( first ) );
	EXPECT_EQ( mesh->GetLayoutCount(), 1u );
	mesh->AddLayout( second );
	mesh->AddLayout( first );
	mesh->AddLayout( second );
	EXPECT_TRUE( mesh->HasLayout( first ) );
	EXPECT_TRUE( mesh->HasLayout( second ) );
	EXPECT_EQ( mesh->GetLayoutCount(), 2u );
}

// A mesh drops its cache on another thread while this thread adds layouts to it.
TEST_F( Layouts, ACacheDroppedOnAWorkerWhileLayoutsAreAdded ) {
	const VStrongRef<VMeshObj> mesh = NewMesh();
	std::vector<VStrongRef<VGeneralObj>> layouts;
	for ( uint64_t key = 0; key < 64; ++key ) {
		layouts.emplace_back( Layout( key ) );
	}
	std::atomic<bool> stop{ false };
	std::thread dropper( [&] {
		while ( !stop ) {
			mesh->DropLayouts();
		}
	} );
	for ( int round = 0; round < 200; ++round ) {
		for ( const VStrongRef<VGeneralObj> &layout : layouts ) {
			mesh->AddLayout( layout );
		}
	}
	stop = true;
	dropper.join();
	mesh->DropLayouts();
	EXPECT_EQ( mesh->GetLayoutCount(), 0u );
	for ( const VStrongRef<VGeneralObj> &layout : layouts ) {
		EXPECT_TRUE( layout.IsValid() );
	}
}

} // namespace
