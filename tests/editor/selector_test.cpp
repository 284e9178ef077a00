// The object selector on maps built in code, with small helper models in the rig's root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/app_test_rig.h"
#include "editor/views/vmapobjectselector.h"
#include "editor_view_fixture.h"
#include "engine/geometry/vmgeometryobj.h"
#include "vcore/files/vffile.h"

namespace VGE {
namespace {

using namespace EditorViewTest;

// Checks what VMapObjectSelector does to a map when a selection is set, changed, emptied or
// cleared. The fixture writes small helper models and builds a map with two boxes; each test then
// hands object lists to a selector and reads back its bounds, its notifications and the helper
// objects it hung into the map tree. The models have to be in place before a selector is built,
// because it is asked for them before any selection is made. A separate test at the end loads the
// real helper models and checks the names, flags and proportions that the selector relies on.
class CountingSelector : public VMapObjectSelector {
public:
	using VMapObjectSelector::VMapObjectSelector;
	// Keeps one entry per notification, so the size of origins is the number of notifications and
	// each entry shows whose change it was. The base version is not called.
	void OnSelectionChanged( void *origin ) override { origins.push_back( origin ); }
	std::vector<void *> origins;
};

// Makes one PushBack per argument, in order and without filtering, so a test can hand in repeated
// objects such as { b, a, b } and leave the selector to sort them out.
VMapObjectSelector::ObjList List( std::initializer_list<VStrongRef<VBasicObj>> objects ) {
	VMapObjectSelector::ObjList list;
	for ( const auto &object : objects ) {
		list.PushBack( object );
	}
	return list;
}

// Returns plain pointers in list order, so a comparison checks order as well as membership. They
// own nothing and serve only for identity.
std::vector<VBasicObj *> Selected( const VMapObjectSelector &selector ) {
	std::vector<VBasicObj *> out;
	for ( auto *node = selector.GetSelectedObjects().GetFirst(); node != nullptr; node = node->next ) {
		out.push_back( node->value.Get() );
	}
	return out;
}

// ForEachDescendant also reaches deeper levels, so the parent check keeps direct children only,
// and the last one visited wins. The result is empty when there is no child, which is why the
// caller asserts validity first.
VStrongRef<VTransformObj> LastChild( const VStrongRef<VBasicObj> &object ) {
	VStrongRef<VBasicObj> last;
	object->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &child ) {
		if ( child->GetParentObj().Get() == object.Get() ) {
			last = child;
		}
	} );
	return VStrongRef<VTransformObj>( last );
}

// Elements 0, 5 and 10 are the diagonal of the 4x4 matrix. They equal the scale only while the
// matrix holds no rotation, as is the case for the helpers checked here.
void ExpectScale( const VMatrixT4nrf &m, float x, float y, float z ) {
	EXPECT_FLOAT_EQ( m[0], x );
	EXPECT_FLOAT_EQ( m[5], y );
	EXPECT_FLOAT_EQ( m[10], z );
}

// Compares each component on its own. A tolerance of 0 asks for exact equality.
void ExpectNear( const VVector3nrf &got, const VVector3nrf &want, float tolerance = 1e-3f ) {
	EXPECT_NEAR( got.x, want.x, tolerance );
	EXPECT_NEAR( got.y, want.y, tolerance );
	EXPECT_NEAR( got.z, want.z, tolerance );
}

class Selector : public testing::Test {
protected:
	// Old helper models go first, so that each test starts from the set written here. The camera
	// stands at y = -500, and the expected gizmo scale and the bounds of an empty selection depend
	// on that position.
	void SetUp() override {
		RemoveHelperModels();
		world = MakeWorld();
		WriteHelperModels( world );
		map = MakeMap( world, "/data/Maps/select.vmap", VVector3nrf( 0, -500, 0 ) );
		a = AddBox( VStrongRef<VBasicObj>( map ), "A", VVector3nrf( 0, 0, 0 ), VVector3nrf( 10, 20, 30 ) );
		b = AddBox( VStrongRef<VBasicObj>( map ), "B", VVector3nrf( 100, 0, 0 ), VVector3nrf( 10, 10, 10 ) );
	}
	void TearDown() override { RemoveHelperModels(); }

	VStrongRef<VWorld> world;
	VStrongRef<VWorldMap> map;
	VStrongRef<VBasicObj> a, b;
	// Only its address is used, as the mark of who changed the selection; the value is never read.
	int origin = 0;
};

TEST_F( Selector, SelectionGetsItsBoxesGizmoAndBounds ) {
	CountingSelector selector( world );
	ASSERT_TRUE( selector.HasBoxModel() );
	ASSERT_TRUE( selector.HasGizmoModel() );
	selector.SetSelection( map, List( { a, b } ), &origin );
	EXPECT_EQ( selector.origins, ( std::vector<void *>{ &origin } ) );
	EXPECT_EQ( Selected( selector ), ( std::vector<VBasicObj *>{ a.Get(), b.Get() } ) );

	// Each object's own box: its last child, in its own space, flagged on every level.
	const VStrongRef<VTransformObj> box = LastChild( a );
	ASSERT_TRUE( box.IsValid() );
	EXPECT_EQ( box->GetName(), VString( "##Bounding Box##" ) );
	// The scale is the full size of A, not half of it.
	ExpectScale( box->GetTransformMatrix(), 10, 20, 30 );
	box->ForEachInTree( [&]( const VStrongRef<VBasicObj> &object ) { EXPECT_EQ( object->GetFlags() & 0xE, 0xEu ); } );

	// The selection's bounds in world space; its box and the gizmo under the map's root.
	ExpectNear( selector.GetBounds().centre, VVector3nrf( 50, 0, 0 ) );
	// In x, A covers -5 to 5 and B covers 95 to 105, so together they run from -5 to 105: centre
	// 50, half 55. In y and z the larger A decides, with 10 and 15.
	ExpectNear( selector.GetBounds().half, VVector3nrf( 55, 10, 15 ) );
	const VStrongRef<VTransformObj> whole = selector.GetSelectionBox();
	ASSERT_TRUE( whole.IsValid() );
	EXPECT_EQ( whole->GetParentObj().Get(), static_cast<VBasicObj *>( map.Get() ) );
	// Twice the half extents: 2 * 55, 2 * 10 and 2 * 15. Element 12 of the matrix, checked next,
	// is the x translation.
	ExpectScale( whole->GetTransformMatrix(), 110, 20, 30 );
	EXPECT_FLOAT_EQ( whole->GetTransformMatrix()[12], 50 );
	const VStrongRef<VTransformObj> gizmo = selector.GetGizmo();
	ASSERT_TRUE( gizmo.IsValid() );
	EXPECT_EQ( gizmo->GetName(), VString( "##Gizmo##" ) );
	// Of the three bits in the mask, the boxes carry all and the gizmo lacks 0x2.
	EXPECT_EQ( gizmo->GetFlags() & 0xE, 0xCu ); // the gizmo can be picked
	EXPECT_EQ( gizmo->GetParentObj().Get(), static_cast<VBasicObj *>( map.Get() ) );

	// The boxes stay out of the objects' own bounds.
	a->RecomputeChildBounds();
	// The box is a child of a at this point, so empty child bounds prove that it was left out of
	// the sum.
	EXPECT_TRUE( a->GetChildBounds().IsEmpty() );

	// b leaves: its box goes, a's stays.
	selector.SetSelection( map, List( { a } ), &origin );
	EXPECT_EQ( CountHelpers( b, "##Bounding Box##" ), 0 );
	EXPECT_EQ( CountHelpers( a, "##Bounding Box##" ), 1 );
	ExpectNear( selector.GetBounds().centre, VVector3nrf( 0, 0, 0 ) );
	EXPECT_EQ( selector.origins.size(), 2u );

	// Clearing removes every helper.
	selector.ClearSelection( nullptr );
	EXPECT_EQ( CountHelpers( VStrongRef<VBasicObj>( map ), "##Bounding Box##" ), 0 );
	EXPECT_EQ( CountHelpers( VStrongRef<VBasicObj>( map ), "##Gizmo##" ), 0 );
	EXPECT_FALSE( selector.GetSelectionMap().IsValid() );
	// Clearing notifies as well, even with a null origin.
	EXPECT_EQ( selector.origins.size(), 3u );
}

TEST_F( Selector, UnchangedSetsNotifyNobodyButRefreshTheHelpers ) {
	CountingSelector selector( world );
	selector.SetSelection( map, List( {} ), &origin );
	// A new selector is already empty, so setting an empty list changes nothing and must not
	// notify.
	EXPECT_TRUE( selector.origins.empty() );

	selector.SetSelection( map, List( { a, b } ), &origin );
	ASSERT_EQ( selector.origins.size(), 1u );
	// b moves; the same objects in another order refresh the box and the gizmo, silently.
	VMatrixT4nrf moved;
	moved[12] = 200;
	VStrongRef<VTransformObj>( b )->SetTransformMatrix( moved );
	// The selection's bounds are in world space, so b's new local matrix has to reach the world
	// matrices before they are measured again.
	map->UpdateWorldMatrices();
	selector.SetSelection( map, List( { b, a, b } ), &origin );
	EXPECT_EQ( selector.origins.size(), 1u );
	// The repeated b is dropped and the earlier order stays, although the list began with b.
	EXPECT_EQ( Selected( selector ), ( std::vector<VBasicObj *>{ a.Get(), b.Get() } ) );
	// A still starts at -5 and b now ends at 205, which puts the centre at 100.
	ExpectNear( selector.GetBounds().centre, VVector3nrf( 100, 0, 0 ) );
	EXPECT_FLOAT_EQ( selector.GetSelectionBox()->GetTransformMatrix()[12], 100 );
	EXPECT_FLOAT_EQ( selector.GetGizmo()->GetTransformMatrix()[12], 100 );

	// The weak form takes the live objects only.
	VMapObjectSelector::WeakObjList weak;
	weak.PushBack( VWeakRef<VBasicObj>() );
	weak.PushBack( VWeakRef<VBasicObj>( a ) );
	selector.SetSelection( map, weak, &origin );
	EXPECT_EQ( Selected( selector ), ( std::vector<VBasicObj *>{ a.Get() } ) );
	// Going from { a, b } to { a } is a real change, so this call does notify.
	EXPECT_EQ( selector.origins.size(), 2u );
}

TEST_F( Selector, BoundsWithoutExtentOrWithoutSelection ) {
	CountingSelector selector( world );
	const VStrongRef<VBasicObj> p = AddPoint( VStrongRef<VBasicObj>( map ), "P", VVector3nrf( 7, 8, 9 ) );
	const VStrongRef<VBasicObj> q = AddPoint( VStrongRef<VBasicObj>( map ), "Q", VVector3nrf( -1, -2, -3 ) );
	selector.SetSelection( map, List( { p, q } ), &origin );
	// With no extent to enclose, the centre is the position of the first object, not the midpoint
	// of both points, which would be (3, 3, 3).
	ExpectNear( selector.GetBounds().centre, VVector3nrf( 7, 8, 9 ) );
	ExpectNear( selector.GetBounds().half, VVector3nrf( 0, 0, 0 ), 0 );
	ExpectScale( selector.GetSelectionBox()->GetTransformMatrix(), 0, 0, 0 );
	EXPECT_FLOAT_EQ( selector.GetGizmo()->GetTransformMatrix()[13], 8 );

	// Emptied with the map known: 1000 on every side, 1000 ahead of the camera.
	selector.SetSelection( map, List( {} ), &origin );
	ExpectNear( selector.GetBounds().half, VVector3nrf( 1000, 1000, 1000 ), 0 );
	// The camera's y of -500 plus 1000 gives 500.
	ExpectNear( selector.GetBounds().centre, VVector3nrf( 0, 500, 0 ) );
	EXPECT_FALSE( selector.GetSelectionBox().IsValid() );
	EXPECT_FALSE( selector.GetGizmo().IsValid() );
	// Cleared: no map, so the centre is the origin.
	selector.ClearSelection( &origin );
	ExpectNear( selector.GetBounds().centre, VVector3nrf( 0, 0, 0 ), 0 );
}

TEST_F( Selector, GizmoScaleAndHighlightedAxis ) {
	CountingSelector selector( world );
	selector.SetSelection( map, List( { a } ), &origin );
	const VStrongRef<VTransformObj> gizmo = selector.GetGizmo();
	ASSERT_TRUE( gizmo.IsValid() );
	ExpectScale( gizmo->GetTransformMatrix(), 10, 10, 10 ); // the camera is 500 away
	EXPECT_EQ( VMapObjectSelector::GizmoAxisFromName( VString( "Ghizmo_MYAxis" ) ), 2 );
	// The name has to match in full: one missing letter gives 0, the value for no axis.
	EXPECT_EQ( VMapObjectSelector::GizmoAxisFromName( VString( "Ghizmo_MYAxi" ) ), 0 );

	// Finds a part of the gizmo by its exact name at any depth; the result is empty if there is
	// none.
	const auto part = [&]( const char *name ) {
		VStrongRef<VTransformObj> found;
		gizmo->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &object ) {
			if ( object->GetName() == VString( name ) ) {
				found = VStrongRef<VTransformObj>( object );
			}
		} );
		return found;
	};
	ExpectScale( part( "Ghizmo_MXAxis" )->GetTransformMatrix(), 2, 2, 2 );
	selector.SetHighlightedAxis( 2 );
	selector.UpdateGizmo();
	// Highlighting makes an arrow thicker, not longer: the scale goes from 2 to 4 across the axis
	// and stays 2 along it.
	ExpectScale( part( "Ghizmo_MYAxis" )->GetTransformMatrix(), 4, 2, 4 );
	ExpectScale( part( "Ghizmo_MXAxis" )->GetTransformMatrix(), 2, 2, 2 );
	ExpectScale( part( "Ghizmo_MZAxis" )->GetTransformMatrix(), 2, 2, 2 );
	// Other parts stay as loaded.
	ExpectScale( part( "Handle" )->GetTransformMatrix(), 1, 1, 1 );
	selector.SetHighlightedAxis( 1 );
	selector.UpdateGizmo();
	ExpectScale( part( "Ghizmo_MXAxis" )->GetTransformMatrix(), 2, 4, 4 );
	// The arrow highlighted before falls back to 2, so scales are set afresh and do not build up
	// from one update to the next.
	ExpectScale( part( "Ghizmo_MYAxis" )->GetTransformMatrix(), 2, 2, 2 );
}

TEST_F( Selector, ASelectionInAnotherMapTakesTheHelpersThere ) {
	CountingSelector selector( world );
	selector.SetSelection( map, List( { a } ), &origin );
	const VStrongRef<VWorldMap> other = MakeMap( world, "/data/Maps/other.vmap" );
	const VStrongRef<VBasicObj> c = AddBox( VStrongRef<VBasicObj>( other ), "C", VVector3nrf( 0, 0, 5 ), VVector3nrf( 2, 2, 2 ) );
	// The old map is not cleared first; the selector itself has to take its helpers out of there.
	selector.SetSelection( other, List( { c } ), &origin );
	EXPECT_EQ( CountHelpers( VStrongRef<VBasicObj>( map ), "##Gizmo##" ), 0 );
	EXPECT_EQ( CountHelpers( VStrongRef<VBasicObj>( map ), "##Bounding Box##" ), 0 );
	EXPECT_EQ( selector.GetSelectionBox()->GetParentObj().Get(), static_cast<VBasicObj *>( other.Get() ) );
	EXPECT_EQ( selector.GetGizmo()->GetParentObj().Get(), static_cast<VBasicObj *>( other.Get() ) );
	EXPECT_EQ( selector.GetSelectionMap().Get(), other.Get() );
}

TEST_F( Selector, WithoutTheBoxModelNothingStaysSelected ) {
	// The fixture has already written both models, so they are removed and a new world gets the
	// gizmo model only.
	RemoveHelperModels();
	const VStrongRef<VWorld> bare = MakeWorld();
	WriteHelperModels( bare, false, true, false );
	AppTest::ClearLog();
	CountingSelector selector( bare );
	EXPECT_FALSE( selector.HasBoxModel() );
	EXPECT_TRUE( selector.HasGizmoModel() );
	const VStrongRef<VWorldMap> scene = MakeMap( bare, "/data/Maps/bare.vmap" );
	const VStrongRef<VBasicObj> c = AddBox( VStrongRef<VBasicObj>( scene ), "C", VVector3nrf(), VVector3nrf( 2, 2, 2 ) );
	selector.SetSelection( scene, List( { c } ), &origin );
	EXPECT_TRUE( selector.IsSelectionEmpty() );
	// The selection ends up empty, yet the attempt still notifies once.
	EXPECT_EQ( selector.origins.size(), 1u );
	EXPECT_EQ( CountHelpers( VStrongRef<VBasicObj>( scene ), "##Gizmo##" ), 0 );
	AppTest::TakeLog();

	// No world at all: both models stay empty.
	CountingSelector none{ VStrongRef<VWorld>() };
	EXPECT_FALSE( none.HasBoxModel() );
	none.SetSelection( scene, List( { c } ), &origin );
	EXPECT_TRUE( none.IsSelectionEmpty() );
	EXPECT_EQ( none.origins.size(), 1u );
}

TEST_F( Selector, WithoutTheGizmoModelTheSelectionWorksWithoutGizmo ) {
	RemoveHelperModels();
	const VStrongRef<VWorld> bare = MakeWorld();
	WriteHelperModels( bare, true, false, false );
	AppTest::ClearLog();
	CountingSelector selector( bare );
	AppTest::TakeLog();
	const VStrongRef<VWorldMap> scene = MakeMap( bare, "/data/Maps/bare.vmap" );
	const VStrongRef<VBasicObj> c = AddBox( VStrongRef<VBasicObj>( scene ), "C", VVector3nrf(), VVector3nrf( 2, 2, 2 ) );
	selector.SetSelection( scene, List( { c } ), &origin );
	EXPECT_FALSE( selector.IsSelectionEmpty() );
	EXPECT_TRUE( selector.GetSelectionBox().IsValid() );
	EXPECT_FALSE( selector.GetGizmo().IsValid() );
	// Nothing is checked afterwards: the call only has to get through without a gizmo to update.
	selector.UpdateGizmo();
}

TEST_F( Selector, TheOwnersEndTakesThePerObjectBoxesAlong ) {
	{
		// The inner block ends the selector's life before the counts below, while the fixture
		// keeps a, b and the map alive.
		CountingSelector selector( world );
		selector.SetSelection( map, List( { a, b } ), &origin );
		EXPECT_EQ( CountHelpers( a, "##Bounding Box##" ), 1 );
	}
	EXPECT_EQ( CountHelpers( a, "##Bounding Box##" ), 0 );
	EXPECT_EQ( CountHelpers( b, "##Bounding Box##" ), 0 );
	// The selection box and the gizmo are transient and stay until the map goes.
	EXPECT_EQ( CountHelpers( VStrongRef<VBasicObj>( map ), "##Gizmo##" ), 1 );
}

// Helpers are transient: a map saved with a selection is the map saved without one.
TEST_F( Selector, SavedMapHasTheSameBytesWithASelection ) {
	std::filesystem::create_directories( AppTest::TempRoot() / "data" / "Maps" );
	const auto saved = [&] {
		// The qualified name calls exactly this base's Save, without virtual dispatch. The empty
		// file reference leaves the target to the map, which writes to its own path, read back
		// below.
		EXPECT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
		std::ifstream in( AppTest::TempRoot() / "data" / "Maps" / "select.vmap", std::ios::binary );
		return std::vector<char>( std::istreambuf_iterator<char>( in ), {} );
	};
	const std::vector<char> plain = saved();
	// A file that could not be opened reads as an empty vector, and two of those would compare
	// equal; this guard keeps the final comparison meaningful.
	ASSERT_GT( plain.size(), 20u );
	CountingSelector selector( world );
	selector.SetSelection( map, List( { a, b } ), &origin );
	EXPECT_EQ( saved(), plain );
}

} // namespace
} // namespace VGE

namespace VGE {
namespace {

// The helper models the build writes into the staged root.
TEST( EditorHelperModels, GizmoArrowsAndSelectionQuadAsTheToolsExpect ) {
	const VStrongRef<VWorld> world( new VWorld( VString( VELMOR_ROOT_DIR ), {}, {} ) );
	const VStrongRef<VComplexObj> gizmo = world->LoadComplexObj( VString( "/data/Helpers/move_gizmo.mdl" ), LoadFlag_KeepPresent, {} );
	ASSERT_TRUE( gizmo.IsValid() );
	ASSERT_FALSE( gizmo->HasLoadFailed() );
	EXPECT_TRUE( VStrongRef<VTransformObj>( gizmo ).IsValid() );
	int axes = 0;
	gizmo->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &part ) {
		EXPECT_EQ( part->GetFlags() & 0x303u, 0u );
		// The axis is 1, 2 or 3 for the named arrows, so axis - 1 is the index of its own
		// component.
		const int32_t axis = VMapObjectSelector::GizmoAxisFromName( part->GetName() );
		if ( axis == 0 ) {
			return;
		}
		++axes;
		// the drawn object carries the name, and its arrow runs along its own axis from the origin
		const VStrongRef<VMGeometryObj> arrow( part );
		// A failed ASSERT leaves only this lambda, so the walk goes on with the next part. The
		// arrow has been counted by then.
		ASSERT_TRUE( arrow.IsValid() );
		part->RecomputeLocalBounds();
		const VBoundingBox box = part->GetLocalBounds();
		// axis % 3 is the index of the next axis, wrapping round: for axis 1 it compares x with y,
		// for axis 3 z with x. The arrow must be over four times as long as it is thick.
		EXPECT_GT( box.half[axis - 1], 4.0f * box.half[axis % 3] );
		// Centre minus half is the lower end of the box, so the arrow starts at 0 and points in
		// the positive direction.
		EXPECT_NEAR( box.centre[axis - 1] - box.half[axis - 1], 0.0f, 1e-5f );
	} );
	EXPECT_EQ( axes, 3 );

	const VStrongRef<VComplexObj> quad = world->LoadComplexObj( VString( "/data/Helpers/selection_yup.mdl" ), LoadFlag_KeepPresent, {} );
	ASSERT_TRUE( quad.IsValid() );
	ASSERT_FALSE( quad->HasLoadFailed() );
	int drawn = 0;
	quad->ForEachDescendant( [&]( const VStrongRef<VBasicObj> &part ) {
		if ( !VStrongRef<VMGeometryObj>( part ).IsValid() ) {
			return;
		}
		++drawn;
		EXPECT_EQ( part->GetFlags() & VBasicObj::Orthographic, uint32_t( VBasicObj::Orthographic ) );
		part->RecomputeLocalBounds();
		const VBoundingBox box = part->GetLocalBounds();
		// A half extent of 0.5 makes the quad one unit wide, and with its centre at 0 it spans
		// -0.5 to 0.5 in x.
		EXPECT_FLOAT_EQ( box.half.x, 0.5f );
		EXPECT_FLOAT_EQ( box.half.y, 0.5f );
		EXPECT_FLOAT_EQ( box.centre.x, 0.0f );
	} );
	EXPECT_EQ( drawn, 1 );
	world->StopTaskProcessors();
}

} // namespace
} // namespace VGE
