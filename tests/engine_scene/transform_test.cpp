/*
 * Checks how scene objects derive world matrices, enclosing boxes and light directions from their
 * local data, and what a copy between different classes carries over. The tree cases build a few
 * objects under the fixture's root, write a local matrix or box, and call UpdateWorldMatrices on
 * the root. Setters only leave work pending, so world values have to be read after that pass. The
 * same pass ends a frame for ResetTransformMatrixOnce. The copy case needs neither tree nor pass,
 * because it reads back only the data that was copied.
 */
#include <cmath>
#include <string>
#include <vector>

#include "scene_test_util.h"

using namespace VGE;
using namespace VGE::SceneTest;

namespace {

using SceneTransforms = SceneFixture;

// The offset lands in elements 12 to 14, which later checks read by index.
VMatrixT4nrf Translation( float x, float y, float z ) {
	VMatrixT4nrf m;
	m.Translate( VVector3nrf( x, y, z ) );
	return m;
}

VMatrixT4nrf Scaling( float s ) {
	VMatrixT4nrf m;
	m.Scale( VVector3nrf( s, s, s ) );
	return m;
}

// Multiply is called on the transform that applies last, so the arguments here read in the order
// of application. The order matters: scaling by 2 and then moving by 10 takes (1,0,0) to 12, while
// the reverse would give (1 + 10) * 2 = 22.
VMatrixT4nrf Product( const VMatrixT4nrf &first, const VMatrixT4nrf &then ) {
	VMatrixT4nrf out;
	then.Multiply( out, first );
	return out;
}

// The tolerance is absolute and per element, which absorbs the rounding of chained products at the
// small magnitudes used here.
void ExpectNear( const VMatrixT4nrf &a, const VMatrixT4nrf &b ) {
	for ( int i = 0; i < 16; ++i ) {
		EXPECT_NEAR( a[i], b[i], 1e-5f ) << "element " << i;
	}
}

// Creating by class id works because the fixture's SetUp registers ProbeObj with the world's
// factory. A probe has no box to contribute until SetBox is called.
VStrongRef<ProbeObj> Probe( const VStrongRef<VBasicObj> &parent, const char *name ) {
	return VStrongRef<ProbeObj>( parent->CreateChildObj( VString( name ), ProbeObj::ClassId() ) );
}

TEST_F( SceneTransforms, WorldMatricesApplyTheLocalTransformThenTheParents ) {
	const auto parent = Probe( root, "Parent" );
	const auto child = Probe( parent, "Child" );
	parent->SetTransformMatrix( Product( Scaling( 2 ), Translation( 10, 0, 0 ) ) );
	child->SetTransformMatrix( Translation( 1, 0, 0 ) );
	root->UpdateWorldMatrices();
	const VMatrixT4nrf world = child->GetWorldMatrix();
	EXPECT_FLOAT_EQ( world[12], 12.0f ) << "(1,0,0) scaled by 2, then moved by 10";
	EXPECT_FLOAT_EQ( world[0], 2.0f );
	ExpectNear( child->GetParentMatrix(), parent->GetWorldMatrix() );
	ExpectNear( root->GetParentMatrix(), VBasicObj::Identity() );

	// moving the parent recomputes the clean child below it
	parent->SetTransformMatrix( Translation( 0, 5, 0 ) );
	root->UpdateWorldMatrices();
	ExpectNear( child->GetWorldMatrix(), Translation( 1, 5, 0 ) );
}

TEST_F( SceneTransforms, AnyDiscardFlagIgnoresTheParentsWholeTransform ) {
	// Three single bits and then all of them together: one bit alone must already drop the
	// parent's scale as well as its offset. With the parent applied, (1,2,3) would end at (3 + 7,
	// 6 + 8, 9 + 9) = (10,14,18).
	for ( uint32_t flag : { 0x10u, 0x20u, 0x40u, 0x70u } ) {
		const auto parent = Probe( root, "Parent" );
		const auto child = Probe( parent, "Child" );
		parent->SetTransformMatrix( Product( Scaling( 3 ), Translation( 7, 8, 9 ) ) );
		child->SetTransformMatrix( Translation( 1, 2, 3 ) );
		// The flag is set while the child's new matrix is still pending, so the case does not
		// depend on a flag change causing a recompute by itself.
		child->SetFlags( flag );
		root->UpdateWorldMatrices();
		ExpectNear( child->GetWorldMatrix(), Translation( 1, 2, 3 ) );
		root->RemoveChildObj( VStrongRef<VBasicObj>( parent ) );
	}
}

TEST_F( SceneTransforms, ACleanTreeChangesNoMatrixAndSetsNoDirtyFlag ) {
	const auto a = Probe( root, "A" );
	const auto b = Probe( a, "B" );
	a->SetTransformMatrix( Translation( 1, 1, 1 ) );
	b->SetBox( VBoundingBox( VVector3nrf( 0, 0, 0 ), VVector3nrf( 1, 1, 1 ) ) );
	root->UpdateWorldMatrices();
	root->UpdateWorldMatrices(); // the root's own box follows one update later
	// AnyDirty also reports localMatrixValid, so false means that this flag is down too, not just
	// the four dirty flags.
	EXPECT_FALSE( a->AnyDirty() );
	EXPECT_FALSE( b->AnyDirty() );
	const VMatrixT4nrf before = b->GetWorldMatrix();
	const VBoundingBox box = root->GetBoundingBox();
	root->UpdateWorldMatrices();
	// Compared exactly, unlike the derived matrices elsewhere: an idle pass may not shift a value
	// even by a rounding step.
	EXPECT_TRUE( b->GetWorldMatrix() == before );
	EXPECT_FALSE( a->AnyDirty() );
	EXPECT_FALSE( b->AnyDirty() );
	EXPECT_TRUE( root->GetBoundingBox().centre == box.centre && root->GetBoundingBox().half == box.half );
}

TEST_F( SceneTransforms, WorldBoundsEncloseTheSubtreeAndEditorOnlyChildrenStayOut ) {
	const auto group = Probe( root, "Group" );
	const auto near = Probe( group, "Near" );
	const auto far = Probe( group, "Far" );
	group->SetTransformMatrix( Translation( 100, 0, 0 ) );
	near->SetBox( VBoundingBox( VVector3nrf( 0, 0, 0 ), VVector3nrf( 1, 1, 1 ) ) );
	far->SetBox( VBoundingBox( VVector3nrf( 0, 0, 0 ), VVector3nrf( 1, 1, 1 ) ) );
	far->SetTransformMatrix( Translation( 10, 0, 0 ) );
	root->UpdateWorldMatrices();

	// Near spans 99 to 101 and far, 10 further on, spans 109 to 111; the group's box is the union
	// of the two in world space.
	VBoundingBox bounds = group->GetBoundingBox();
	EXPECT_FLOAT_EQ( bounds.GetMin().x, 99.0f );
	EXPECT_FLOAT_EQ( bounds.GetMax().x, 111.0f );
	EXPECT_FLOAT_EQ( far->GetBoundingBox().centre.x, 110.0f );
	EXPECT_FLOAT_EQ( near->GetLocalBounds().half.x, 1.0f ) << "the own box stays in local space";

	far->SetFlags( VBasicObj::EditorOnly );
	root->UpdateWorldMatrices();
	EXPECT_FLOAT_EQ( group->GetBoundingBox().GetMax().x, 111.0f ) << "nothing is recomputed before something changes";
	// This writes the matrix near already has. The write alone marks it as changed, which makes
	// the group gather its children again, now without far: 100 + 1 = 101. A setter that skipped
	// equal values would break this step.
	near->SetTransformMatrix( Translation( 0, 0, 0 ) );
	root->UpdateWorldMatrices();
	bounds = group->GetBoundingBox();
	EXPECT_FLOAT_EQ( bounds.GetMax().x, 101.0f );
	EXPECT_FLOAT_EQ( group->GetChildBounds().GetMax().x, 101.0f );
}

// A box that changes below objects that stay reaches every box above it: a moved grandchild,
// then a grandchild's own box grown in place.
TEST_F( SceneTransforms, ABoxChangedTwoLevelsDownReachesTheRoot ) {
	const auto group = Probe( root, "Group" );
	const auto inner = Probe( group, "Inner" );
	const auto leaf = Probe( inner, "Leaf" );
	leaf->SetBox( VBoundingBox( VVector3nrf( 0, 0, 0 ), VVector3nrf( 1, 1, 1 ) ) );
	root->UpdateWorldMatrices();
	EXPECT_FLOAT_EQ( root->GetBoundingBox().GetMax().x, 1.0f );

	leaf->SetTransformMatrix( Translation( 50, 0, 0 ) );
	root->UpdateWorldMatrices();
	EXPECT_FLOAT_EQ( group->GetBoundingBox().GetMax().x, 51.0f );
	EXPECT_FLOAT_EQ( root->GetBoundingBox().GetMax().x, 51.0f );

	leaf->SetBox( VBoundingBox( VVector3nrf( 0, 0, 0 ), VVector3nrf( 3, 3, 3 ) ) );
	root->UpdateWorldMatrices();
	EXPECT_FLOAT_EQ( root->GetBoundingBox().GetMax().x, 53.0f );
	// The leaf sits at 50 with half size 3, hence 47 to 53. The lower bound also shows that
	// objects without a box are left out of the union: group and inner are at the origin and would
	// otherwise pull the minimum down to 0.
	EXPECT_FLOAT_EQ( root->GetBoundingBox().GetMin().x, 47.0f ) << "the old box does not linger";
}

TEST_F( SceneTransforms, ResetTransformMatrixOnceResetsOncePerUpdate ) {
	const auto t = VStrongRef<VTransformObj>( root->CreateChildObj( VString( "T" ), VTransformObj::ClassId() ) );
	EXPECT_TRUE( t->GetLocalMatrix() == VBasicObj::Identity() );
	t->SetTransformMatrix( Translation( 1, 0, 0 ) );
	// The first call since an update resets the matrix and uses up the reset for this frame;
	// further calls do nothing until UpdateWorldMatrices runs.
	t->ResetTransformMatrixOnce();
	EXPECT_TRUE( t->GetTransformMatrix() == VBasicObj::Identity() );
	t->SetTransformMatrix( Translation( 2, 0, 0 ) );
	t->ResetTransformMatrixOnce();
	EXPECT_TRUE( t->GetTransformMatrix() == Translation( 2, 0, 0 ) ) << "a write between the two resets stays";
	root->UpdateWorldMatrices();
	t->ResetTransformMatrixOnce();
	EXPECT_TRUE( t->GetTransformMatrix() == VBasicObj::Identity() ) << "the update clears the frame's reset";
	t->SetTransformMatrix( Translation( 3, 0, 0 ) );
	// The frame's single reset was spent by the call above and no update has followed, so the
	// identity here shows that ResetData is not bound by that limit.
	t->ResetData();
	EXPECT_TRUE( t->GetLocalMatrix() == VBasicObj::Identity() );
}

TEST_F( SceneTransforms, LightsDeriveTheirWorldPositionAndDirection ) {
	const auto spot = VStrongRef<VSpotLightObj>( root->CreateChildObj( VString( "Spot" ), VSpotLightObj::ClassId() ) );
	ASSERT_TRUE( spot.IsValid() );
	EXPECT_TRUE( spot->GetAmbientColor() == VVector4nrf( 0.1f, 0.1f, 0.1f, 1.0f ) );
	EXPECT_TRUE( spot->GetDiffuseColor() == VVector4nrf( 1, 1, 1, 1 ) );
	EXPECT_TRUE( spot->GetSpecularColor() == VVector4nrf( 1, 1, 1, 1 ) );
	EXPECT_TRUE( spot->GetAttenuation() == VVector3nrf( 0.00001f, 0, 0 ) );
	EXPECT_EQ( spot->GetRange(), 100000.0f );
	EXPECT_EQ( spot->GetSpotPower(), 1.0f );
	EXPECT_EQ( spot->GetLightFlags(), 0u );
	EXPECT_TRUE( spot->GetWorldPosition() == VVector4nrf( 0, 0, 0, 1 ) );
	EXPECT_TRUE( spot->GetWorldDirection() == VVector3nrf( 1, 0, 0 ) ) << "before the first update";

	root->UpdateWorldMatrices();
	EXPECT_TRUE( spot->GetWorldDirection() == VVector3nrf( 0, 0, -1 ) );

	VMatrixT4nrf turned; // 90 degrees about +X: local -Z becomes world +Y
	// Only elements that differ from the identity a new matrix starts as are written. Elements 8
	// to 10 are the image of local +Z, here (0,-1,0), so local -Z, the way a light points, becomes
	// (0,1,0).
	turned[5] = 0.0f;
	turned[6] = 1.0f;
	turned[9] = -1.0f;
	turned[10] = 0.0f;
	turned[12] = 4.0f;
	turned[13] = 5.0f;
	turned[14] = 6.0f;
	const auto parent = Probe( root, "Holder" );
	parent->SetTransformMatrix( Scaling( 3 ) );
	ASSERT_TRUE( parent->AddChildObj( VStrongRef<VBasicObj>( spot ) ) );
	spot->SetTransformMatrix( turned );
	root->UpdateWorldMatrices();
	const VVector3nrf direction = spot->GetWorldDirection();
	EXPECT_NEAR( direction.x, 0.0f, 1e-6f );
	EXPECT_NEAR( direction.y, 1.0f, 1e-6f ) << "normalised despite the parent's scale";
	EXPECT_NEAR( direction.z, 0.0f, 1e-6f );
	// The spot's own offset (4,5,6) times the holder's scale of 3, which also shows that the spot
	// is now placed by its new parent. Small whole numbers stay exact in floats, so no tolerance
	// is needed, unlike for the normalised direction.
	EXPECT_TRUE( spot->GetWorldPosition() == VVector4nrf( 12, 15, 18, 1 ) );
}

TEST_F( SceneTransforms, CopiesRequireTheCopyingClassAfterCopyingTheCommonLevels ) {
	const auto transform = VStrongRef<VTransformObj>( Make( VTransformObj::ClassId(), "T" ) );
	const auto bone = VStrongRef<VBoneObj>( Make( VBoneObj::ClassId(), "B" ) );
	uint32_t options = 0;
	transform->SetTransformMatrix( Translation( 1, 2, 3 ) );
	// False means that the source is not of the copying class, not that the target is untouched:
	// name and matrix have already been overwritten. The other direction succeeds below, because a
	// bone also counts as a transform.
	EXPECT_FALSE( bone->CopyData( &options, VStrongRef<VBasicObj>( transform ) ) );
	EXPECT_TRUE( bone->GetTransformMatrix() == Translation( 1, 2, 3 ) ) << "the data arrived all the same";
	EXPECT_EQ( Utf8( bone->GetName() ), "T" );
	const auto target = VStrongRef<VTransformObj>( Make( VTransformObj::ClassId(), "Target" ) );
	EXPECT_TRUE( target->CopyData( &options, VStrongRef<VBasicObj>( bone ) ) );

	const auto directional = VStrongRef<VDirectionalLightObj>( Make( VDirectionalLightObj::ClassId(), "D" ) );
	const auto omni = VStrongRef<VOmniLightObj>( Make( VOmniLightObj::ClassId(), "O" ) );
	directional->SetDiffuseColor( VVector4nrf( 0.5f, 0.5f, 0.5f, 1 ) );
	omni->SetRange( 7.0f );
	// The two lights are siblings, so the copy reaches the colours they share and then reports
	// failure; the omni light keeps its own range of 7.
	EXPECT_FALSE( omni->CopyData( &options, VStrongRef<VBasicObj>( directional ) ) );
	EXPECT_TRUE( omni->GetDiffuseColor() == VVector4nrf( 0.5f, 0.5f, 0.5f, 1 ) );
	EXPECT_EQ( omni->GetRange(), 7.0f );

	const auto layer = VStrongRef<VLayerObj>( Make( VLayerObj::ClassId(), "L" ) );
	EXPECT_FALSE( layer->CopyData( &options, VStrongRef<VBasicObj>( omni ) ) );
	// An empty source is refused with false as well, so callers get the same answer as for a wrong
	// class.
	EXPECT_FALSE( layer->CopyData( &options, VStrongRef<VBasicObj>() ) );
}

} // namespace
