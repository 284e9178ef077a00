// The call records of the rendering context: set-material calls walked over a helper subtree,
// shader-variant tasks, the helper-model request of a context that may be gone, and the layout
// variant request as the draw makes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/geometry/vmgeometryobj.h"
#include "engine/resource/vlayoutobj.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/scene/vcomplexobj.h"
#include "engine_geometry/geometry_test_util.h"
#include "ren_objcall.h"

namespace VGE {
namespace {

using namespace REN_NAMESPACE;

// clang-format off
std::vector<std::string> visited;   // the invoker below writes here; one test at a time
// clang-format on

void RecordVisit( VStrongRef<VBasicObj> target, VString packPath, VString materialName ) {
	visited.push_back( WorldTest::Utf8( target->GetName() ) + " " + WorldTest::Utf8( packPath ) + " " + WorldTest::Utf8( materialName ) );
}

class ObjCalls : public WorldTest::CoreLogFixture {
protected:
	void SetUp() override {
		CoreLogFixture::SetUp();
		world.Reset( new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() ) );
		visited.clear();
	}
	void TearDown() override {
		world.Release();
		CoreLogFixture::TearDown();
	}
	template <typename T>
	VStrongRef<T> Node( const char *name, const VStrongRef<VBasicObj> &parent = VStrongRef<VBasicObj>() ) {
		VStrongRef<T> made( new T( VWeakRef<VWorld>( world ) ) );
		made->SetName( VString( name ) );
		if ( parent.IsValid() ) {
			EXPECT_TRUE( parent->AddChildObj( VStrongRef<VBasicObj>( made ) ) );
		}
		return made;
	}

	VGE::Test::TempFolder root{ "velmor-objcall" };
	VStrongRef<VWorld> world;
};

// A helper whose root is no geometry object: the root is called first, every other node after
// its own descendants, and the set-material call changes only the geometry objects.
TEST_F( ObjCalls, TheRootComesFirstAndEachNodeAfterItsDescendants ) {
	const VStrongRef<VBasicObj> helper = Node<VBasicObj>( "helper" );
	const VStrongRef<VMGeometryObj> a = Node<VMGeometryObj>( "a", helper );
	const VStrongRef<VMGeometryObj> a1 = Node<VMGeometryObj>( "a1", VStrongRef<VBasicObj>( a ) );
	const VStrongRef<VBasicObj> a2 = Node<VBasicObj>( "a2", VStrongRef<VBasicObj>( a ) );
	const VStrongRef<VMGeometryObj> b = Node<VMGeometryObj>( "b", helper );

	DX11_ObjCall recording = MakeSetMaterialCall( VString( "/data/Helpers/Helpers.mtp" ), "shadowHelper" );
	recording.invoker = &RecordVisit;
	ApplyObjCall( helper, recording );
	const std::string tail = " /data/Helpers/Helpers.mtp shadowHelper";
	EXPECT_EQ( visited, ( std::vector<std::string>{ "helper" + tail, "a1" + tail, "a2" + tail, "a" + tail, "b" + tail } ) );

	std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	const VStrongRef<VMaterialObjPack> pack =
		world->CreateMaterialObjPack( VString( "/data/Helpers/Helpers.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
	ASSERT_TRUE( pack.IsValid() );
	const VStrongRef<VMaterialObj> material( pack->CreateEntryObject( VString( "shadowHelper" ), VStrongRef<VATDataPackVFile>() ) );
	ASSERT_TRUE( material.IsValid() );
	ApplyObjCall( helper, MakeSetMaterialCall( VString( "/data/Helpers/Helpers.mtp" ), "shadowHelper" ) );
	for ( const auto &geometry : { a, a1, b } ) {
		EXPECT_EQ( geometry->GetMaterial(), material ) << WorldTest::Utf8( geometry->GetName() );
		EXPECT_EQ( WorldTest::Utf8( geometry->GetMaterialPackPath() ), "/data/Helpers/Helpers.mtp" );
		EXPECT_EQ( WorldTest::Utf8( geometry->GetMaterialName() ), "shadowHelper" );
	}
	// a name the pack lacks, and a pack that does not exist: names set, no material
	ApplyObjCall( VStrongRef<VBasicObj>( b ), MakeSetMaterialCall( VString( "/data/Helpers/Helpers.mtp" ), "DefSpotLight" ) );
	EXPECT_FALSE( b->GetMaterial().IsValid() );
	EXPECT_EQ( WorldTest::Utf8( b->GetMaterialName() ), "DefSpotLight" );
	ApplyObjCall( VStrongRef<VBasicObj>( a ), MakeSetMaterialCall( VString( "/data/Helpers/Missing.mtp" ), "DefOmniLight" ) );
	for ( const auto &geometry : { a, a1 } ) {
		EXPECT_FALSE( geometry->GetMaterial().IsValid() );
		EXPECT_EQ( WorldTest::Utf8( geometry->GetMaterialPackPath() ), "/data/Helpers/Missing.mtp" );
		EXPECT_EQ( WorldTest::Utf8( geometry->GetMaterialName() ), "DefOmniLight" );
	}
	// a name made at run time
	ApplyObjCall( VStrongRef<VBasicObj>( b ), MakeSetMaterialCall( VString( "/data/Helpers/Helpers.mtp" ),
												  VString::FromUtf8( std::string( "shadow" ).append( "Helper" ).c_str() ) ) );
	EXPECT_EQ( b->GetMaterial(), material );
	// nothing to walk
	ApplyObjCall( VStrongRef<VBasicObj>(), recording );
	ApplyObjCall( helper, DX11_ObjCall() );
	EXPECT_EQ( visited.size(), 5u );
}

struct VariantSeen {
	bool called = false;
	bool materialAlive = false, layoutAlive = false;
	uint32_t flags = 0;
};
VariantSeen seen;

void RecordVariant( VWeakRef<VMaterialObj> material, const uint32_t *flags, VWeakRef<VLayoutObj> layout ) {
	seen.called = true;
	seen.materialAlive = material.Lock().IsValid();
	seen.layoutAlive = layout.Lock().IsValid();
	seen.flags = *flags;
}

// The task carries the draw flags and both objects weakly: a queued task keeps neither alive.
TEST_F( ObjCalls, AShaderVariantTaskHoldsItsObjectsWeakly ) {
	VStrongRef<VMaterialObj> material(
		new VMaterialObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	VStrongRef<VLayoutObj> layout = world->LoadLayoutObj( 0x77, 0x24, VWorld::LayoutCompletion() );
	ASSERT_TRUE( layout.IsValid() );
	world->AddWorkerTask(
		VTask( MakeShaderVariantTask( &RecordVariant, VWeakRef<VMaterialObj>( material ), 0x47, VWeakRef<VLayoutObj>( layout ) ) ) );
	seen = VariantSeen();
	ASSERT_TRUE( world->RunWorkerTask() );
	EXPECT_TRUE( seen.called && seen.materialAlive && seen.layoutAlive );
	EXPECT_EQ( seen.flags, 0x47u );

	world->AddWorkerTask(
		VTask( MakeShaderVariantTask( &RecordVariant, VWeakRef<VMaterialObj>( material ), 0x7, VWeakRef<VLayoutObj>( layout ) ) ) );
	const VWeakRef<VMaterialObj> watchMaterial( material );
	const VWeakRef<VLayoutObj> watchLayout( layout );
	material.Release();
	layout.Release();
	EXPECT_TRUE( watchMaterial.IsExpired() );
	EXPECT_TRUE( watchLayout.IsExpired() );
	seen = VariantSeen();
	ASSERT_TRUE( world->RunWorkerTask() );
	EXPECT_TRUE( seen.called );
	EXPECT_FALSE( seen.materialAlive || seen.layoutAlive );
	seen = VariantSeen();
	MakeShaderVariantTask( nullptr, {}, 0, {} )();
	EXPECT_FALSE( seen.called );
}

// What stands for the rendering context in its helper-model request: a completion bound to it
// weakly and posted to the main thread.
class ModelReceiver : public virtual VGeneralObj {
public:
	explicit ModelReceiver( int *models ) : models( models ) {}
	void OnHelperModel( VStrongRef<VComplexObj> model ) { *models += model.IsValid() ? 1 : 1000; }
	int *models;
};

// The request with flags 0x14 answers on the main queue through a weak binding: a receiver
// still alive gets the model, one released before the model arrived gets no call.
TEST_F( ObjCalls, AHelperModelArrivingAfterItsReceiverIsGoneCallsNothing ) {
	for ( const bool releaseFirst : { false, true } ) {
		SCOPED_TRACE( releaseFirst ? "released first" : "alive" );
		int models = 0;
		VStrongRef<ModelReceiver> receiver( new ModelReceiver( &models ) );
		world->LoadComplexObjAsync( "/data/Helpers/bounding_box.mdl", 0x14,
			VWorld::ComplexCompletion( VBindWeak( &ModelReceiver::OnHelperModel, VWeakRef<ModelReceiver>( receiver ) ) ) );
		while ( world->RunWorkerTask() ) {
		}
		ASSERT_GE( world->GetMainTaskCount(), 1u ) << "the completion waits for the main thread";
		if ( releaseFirst ) {
			receiver.Release();
		}
		world->RunMainTasks();
		EXPECT_EQ( models, releaseFirst ? 0 : 1 );
	}
}

// The draw's layout variant request (flags 0x24): a new key makes its layout and calls the
// completion once; the same key again gives the same layout without the completion; the key
// with all bits set gives nothing and calls nothing.
TEST_F( ObjCalls, LayoutVariantRequestsCompleteOnlyForANewVariant ) {
	int completions = 0;
	const auto request = [&]( uint64_t key ) {
		return world->LoadLayoutObj( key, 0x24,
			VWorld::LayoutCompletion( [&completions]( VStrongRef<VLayoutObj> made ) { completions += made.IsValid() ? 1 : 100; } ) );
	};
	const VStrongRef<VLayoutObj> made = request( 859621078619720714ull );
	ASSERT_TRUE( made.IsValid() );
	EXPECT_EQ( completions, 1 );
	EXPECT_EQ( made->GetLayoutKey(), 859621078619720714ull );
	EXPECT_EQ( request( 859621078619720714ull ), made );
	EXPECT_EQ( completions, 1 );
	EXPECT_FALSE( request( 0xFFFFFFFFFFFFFFFFull ).IsValid() );
	EXPECT_EQ( completions, 1 );
	EXPECT_EQ( world->GetLayoutRegistry().GetEntryCount(), 1u );
	EXPECT_EQ( world->GetWorkerTaskCount() + world->GetMainTaskCount(), 0u ) << "made and loaded on the calling thread";
}

} // namespace
} // namespace VGE
