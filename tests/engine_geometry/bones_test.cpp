// Bone offsets by name and the bindings a skinned mesh makes from them in its complex object.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/scene/vboneobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine_geometry/geometry_test_util.h"

namespace VGE::GeometryTest {
namespace {

class MeshBones : public WorldTest::CoreLogFixture {
protected:
	void SetUp() override {
		CoreLogFixture::SetUp();
		world.Reset( new VWorld( VString( "/tmp/velmor-bones" ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() ) );
		rig.Reset( new VComplexObj( VWeakRef<VWorld>( world ) ) );
		rig->SetName( VString( "Rig" ) );
		skin = VStrongRef<VGeometryObj>( rig->CreateChildObj( VString( "Skin" ), VGeometryObj::ClassId() ) );
		ASSERT_TRUE( skin.IsValid() );
	}
	void TearDown() override {
		skin.Release();
		rig.Release();
		world.Release();
		CoreLogFixture::TearDown();
	}
	VStrongRef<VBasicObj> AddBone( const char *name ) { return rig->CreateChildObj( VString( name ), VBoneObj::ClassId() ); }
	// (name, bone found) in walk order
	std::vector<std::pair<std::string, bool>> Walk() {
		std::vector<std::pair<std::string, bool>> seen;
		skin->ForEachBoneBinding( VMeshObj::BoneVisitor( [&]( const VString &name, const VBoneBinding &binding ) {
			seen.emplace_back( Utf8( name ), binding.bone.Lock().IsValid() );
		} ) );
		return seen;
	}

	VStrongRef<VWorld> world;
	VStrongRef<VComplexObj> rig;
	VStrongRef<VGeometryObj> skin;
};

TEST_F( MeshBones, MissingBonesKeepTheirBindingAndAreReportedOnce ) {
	AddBone( "a" );
	VStrongRef<VBasicObj> c = AddBone( "c" );
	VMatrixT4nrf offsetB;
	offsetB[13] = 4.0f;
	skin->SetBoneOffset( VString( "Rig/a" ), VMatrixT4nrf() );
	skin->SetBoneOffset( VString( "Rig/b" ), offsetB );
	skin->SetBoneOffset( VString( "Rig/c" ), VMatrixT4nrf() );
	EXPECT_TRUE( Walk().empty() );

	BindGeometryBones( VStrongRef<VBasicObj>( skin ) );
	EXPECT_EQ( log.Count( 2, "Failed to find bone Rig/b" ), 1u );
	EXPECT_EQ( log.Count( 2, "VMeshObj_AttachToBones" ), 1u );
	const auto walk = Walk();
	ASSERT_EQ( walk.size(), 3u );
	for ( const auto &[name, found] : walk ) {
		EXPECT_EQ( found, name != "Rig/b" ) << name;
	}
	// the walk order is the names' key order (hash, then length), whatever was found
	std::vector<VString> names = { VString( "Rig/a" ), VString( "Rig/b" ), VString( "Rig/c" ) };
	std::sort( names.begin(), names.end(), []( const VString &x, const VString &y ) {
		return x.GetHash() != y.GetHash() ? x.GetHash() < y.GetHash() : x.GetLength() < y.GetLength();
	} );
	for ( size_t i = 0; i < 3; ++i ) {
		EXPECT_EQ( walk[i].first, Utf8( names[i] ) );
	}
	VMatrixT4nrf seen;
	skin->ForEachBoneBinding( VMeshObj::BoneVisitor( [&]( const VString &name, const VBoneBinding &binding ) {
		if ( name == VString( "Rig/b" ) ) {
			seen = binding.offset;
		}
	} ) );
	EXPECT_EQ( seen, offsetB );

	// binding again gives the same set; a deleted bone turns its binding empty
	BindGeometryBones( VStrongRef<VBasicObj>( skin ) );
	EXPECT_EQ( Walk(), walk );
	rig->RemoveChildObj( c );
	const VWeakRef<VBasicObj> gone( c );
	c.Release();
	EXPECT_TRUE( gone.IsExpired() );
	for ( const auto &[name, found] : Walk() ) {
		EXPECT_EQ( found, name == "Rig/a" ) << name;
	}
}

// Reset drops the bindings and keeps the offsets, so binding again finds them; an empty owner
// leaves the bindings alone.
TEST_F( MeshBones, ResetKeepsTheOffsetsForTheNextBinding ) {
	AddBone( "a" );
	skin->SetBoneOffset( VString( "Rig/a" ), VMatrixT4nrf() );
	skin->BindBones( VStrongRef<VBasicObj>( skin ) );
	ASSERT_EQ( Walk().size(), 1u );
	skin->GetMeshBlocks().ResetData();
	EXPECT_TRUE( Walk().empty() );
	skin->BindBones( VStrongRef<VBasicObj>() );
	EXPECT_TRUE( Walk().empty() );
	skin->BindBones( VStrongRef<VBasicObj>( skin ) );
	EXPECT_EQ( Walk(), ( std::vector<std::pair<std::string, bool>>{ { "Rig/a", true } } ) );
	// a scene object that is not a geometry object is left alone
	BindGeometryBones( VStrongRef<VBasicObj>( rig ) );
	BindGeometryBones( VStrongRef<VBasicObj>() );
}

} // namespace
} // namespace VGE::GeometryTest
