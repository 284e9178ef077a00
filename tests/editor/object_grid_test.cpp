// The scene-object grid: the group chosen for a selection, the complex-object grid, the basic,
// transform and world-map groups, edited as a user does and checked on the engine objects and
// the owners' undo lists.
#include "object_grid_fixture.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <wx/combo.h>

#include "app/app_test_rig.h"
#include "editor/grids/vcustomproperties.h"
#include "editor/grids/vresourcebrowsers.h"
#include "editor/grids/vtransformobjectsproperty.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine/scene/vtransformobj.h"
#include "grid_user.h"
#include "toolkit_criticals.h"

// Last: the key symbols' macros.
#include <X11/keysym.h>

namespace VGE::EditorTest {

namespace {

using Labels_ = std::vector<std::string>;

VMatrixT4nrf Placed( float x, float y, float z ) {
	VMatrixT4nrf matrix;
	matrix[12] = x;
	matrix[13] = y;
	matrix[14] = z;
	return matrix;
}

bool SameMatrix( const VMatrixT4nrf &a, const VMatrixT4nrf &b, float tolerance = 1e-5f ) {
	for ( int i = 0; i < 16; ++i ) {
		if ( std::fabs( a[i] - b[i] ) > tolerance ) {
			return false;
		}
	}
	return true;
}

// Counts one object event on every object given, delivered by the world's update.
struct EventCount {
	void Listen( const VStrongRef<VBasicObj> &object, uint64_t eventId ) {
		object->VEventHandler::Connect( eventId, VEventCallback( [this]( VStrongRef<VEventData> ) { ++count; } ) );
	}
	int count = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Group choice

TEST_F( ObjectGridTest, SelectionsShowTheGroupOfTheMostSpecificSharedKind ) {
	const VStrongRef<VBasicObj> complexObj = Add( VComplexObj::ClassId(), "Complex" );
	const VStrongRef<VBasicObj> camera = Add( VCameraObj::ClassId(), "Camera" );
	const VStrongRef<VBasicObj> spot = Add( VSpotLightObj::ClassId(), "Spot" );
	const VStrongRef<VBasicObj> transform = Add( VTransformObj::ClassId(), "Transform" );
	const VStrongRef<VBasicObj> ref = Add( VRefObj::ClassId(), "Ref" );
	const VStrongRef<VBasicObj> unlisted( new SceneTest::ProbeObj( VWeakRef<VWorld>( world ) ) );
	const VStrongRef<VBasicObj> plain = Add( VBasicObj::ClassId(), "Plain" );
	const VStrongRef<VBasicObj> mapObj( map );
	struct Case {
		const char *name;
		std::vector<VStrongRef<VBasicObj>> objects;
		const char *caption;
	};
	const Case cases[] = {
		{ "one complex object", { complexObj }, "Transform Objects Properties" },
		{ "camera and spot light", { camera, spot }, "Basic Objects Properties" },
		{ "world map and an object", { mapObj, transform }, "Basic Objects Properties" },
		{ "world map alone", { mapObj }, "World Map Objects Properties" },
		{ "reference and complex object", { ref, complexObj }, "Transform Objects Properties" },
		{ "a class the table does not list", { unlisted }, "Basic Objects Properties" },
		{ "plain basic object", { plain }, "Basic Objects Properties" },
	};
	for ( const Case &c : cases ) {
		VObjectList list;
		for ( const auto &object : c.objects ) {
			list.PushBack( object );
		}
		grid->SetObjects( VWeakRef<VWorldMap>( map ), VWeakRef<VComplexObj>(), list );
		EXPECT_EQ( Caption(), c.caption ) << c.name;
		ASSERT_EQ( grid->GetRoot()->GetChildCount(), 1u ) << c.name;
		EXPECT_EQ( grid->GetRoot()->Item( 0 )->GetLabel(), "Properties" ) << c.name;
		EXPECT_TRUE( grid->GetRoot()->Item( 0 )->IsCategory() ) << c.name;
	}

	Select( {} );
	EXPECT_EQ( grid->GetRoot()->GetChildCount(), 0u ) << "an empty selection shows nothing, not even the category";
	Select( { VStrongRef<VBasicObj>() } );
	ASSERT_EQ( grid->GetRoot()->GetChildCount(), 1u );
	EXPECT_EQ( grid->GetRoot()->Item( 0 )->GetChildCount(), 0u ) << "an empty reference leaves only the category";
}

TEST_F( ObjectGridTest, AKindWithoutItsGroupFallsThroughToItsBaseGroup ) {
	const VStrongRef<VBasicObj> omni = Add( VOmniLightObj::ClassId(), "Omni" );
	const VObjectGroupRow *own = VFindObjectGroup( VObjectKindMask( omni ) );
	ASSERT_NE( own, nullptr );
	const VObjectGroupFactory factory = own->factory;
	const uint32_t bit = own->bit;
	std::vector<std::pair<uint32_t, VObjectGroupFactory>> removed;
	// Unregister every light row: the omni light then shows the transform group.
	for ( uint32_t lightBit : { 0x8000u, 0x4000u, 0x2000u, 0x1000u } ) {
		if ( const VObjectGroupRow *row = VFindObjectGroup( lightBit ); row != nullptr && row->bit == lightBit ) {
			removed.emplace_back( lightBit, row->factory );
			VRegisterObjectGroup( lightBit, nullptr );
		}
	}
	Select( { omni } );
	EXPECT_EQ( Caption(), "Transform Objects Properties" );
	for ( const auto &[rowBit, rowFactory] : removed ) {
		VRegisterObjectGroup( rowBit, rowFactory );
	}
	Select( { omni } );
	EXPECT_EQ( VFindObjectGroup( VObjectKindMask( omni ) )->factory, factory );
	EXPECT_EQ( VFindObjectGroup( VObjectKindMask( omni ) )->bit, bit );
}

TEST_F( ObjectGridTest, ComplexGridShowsTheReadOnlyRegistryPath ) {
	VComplexObjectsProperties *complexGrid = new VComplexObjectsProperties( wxWeakRef<VEditorWnd>(), world, frame );
	EXPECT_EQ( complexGrid->GetId(), 6051 );
	complexGrid->SetObjects( VObjectList() );
	EXPECT_EQ( complexGrid->GetRoot()->GetChildCount(), 0u );

	VObjectList list;
	list.PushBack( VStrongRef<VBasicObj>( complex ) );
	complexGrid->SetObjects( list );
	ASSERT_EQ( complexGrid->GetRoot()->GetChildCount(), 1u );
	wxPGProperty *group = complexGrid->GetRoot()->Item( 0 );
	EXPECT_EQ( group->GetLabel(), "Complex Objects Properties" );
	ASSERT_EQ( group->GetChildCount(), 1u );
	wxPGProperty *path = group->Item( 0 );
	EXPECT_EQ( path->GetLabel(), "Path" );
	EXPECT_EQ( path->GetValueAsString(), "/data/Objects/Rig.obj" );
	EXPECT_TRUE( path->HasFlag( wxPG_PROP_READONLY ) );
	EXPECT_FALSE( path->IsEnabled() ) << "a read-only row looks so";
	complexGrid->ChangePropertyValue( path, wxVariant( wxString( "/data/Objects/Other.obj" ) ) );
	EXPECT_EQ( ToWxString( complex->GetComplexPath() ), "/data/Objects/Rig.obj" );
	EXPECT_EQ( complex->GetUndoCount(), 0u );
	complexGrid->Destroy();
}

TEST_F( ObjectGridTest, AShownObjectOutlivesItsRemovalUntilTheNextSelection ) {
	VStrongRef<VBasicObj> object = Add( VTransformObj::ClassId(), "Leaving" );
	const VWeakRef<VBasicObj> watch( object );
	Select( { object } );
	EXPECT_EQ( Caption(), "Transform Objects Properties" );
	object->RemoveFromParent();
	object.Release();
	Deliver();
	EXPECT_TRUE( watch.Lock().IsValid() );
	EXPECT_EQ( Row( "Name" )->GetValueAsString(), "Leaving" );
	Select( {} );
	EXPECT_FALSE( watch.Lock().IsValid() );
}

// ---------------------------------------------------------------------------------------------
// Basic group

TEST_F( ObjectGridTest, BasicFlagsChangeOnlyTheObjectsThatDifferAsOneStepInBothOwners ) {
	const VStrongRef<VBasicObj> a = Add( VBasicObj::ClassId(), "A" );
	const VStrongRef<VBasicObj> b = Add( VBasicObj::ClassId(), "B" );
	const VStrongRef<VBasicObj> c = Add( VBasicObj::ClassId(), "C" );
	a->SetFlags( VBasicObj::Orthographic );
	c->SetFlags( VBasicObj::Orthographic );
	Deliver();
	EventCount flagEvents;
	for ( const auto &object : { a, b, c } ) {
		flagEvents.Listen( object, VBasicObj::EventFlags );
	}
	Select( VWeakRef<VWorldMap>( map ), VWeakRef<VComplexObj>( complex ), { a, b, c } );
	EXPECT_EQ( Caption(), "Basic Objects Properties" );
	EXPECT_EQ( ChildLabels(),
		( Labels_{ "Orthographic", "Discard Parent Position", "Discard Parent Rotation", "Discard Parent Scale", "Name" } ) );
	wxPGProperty *ortho = Row( "Orthographic" );
	EXPECT_TRUE( ortho->GetValue().GetBool() ) << "the first object's flag";
	EXPECT_EQ( Row( "Name" )->GetValueAsString(), "A" );
	EXPECT_TRUE( Row( "Name" )->HasFlag( wxPG_PROP_READONLY ) );
	// It looks so: drawn greyed, and chosen it opens no text box that would take no key.
	EXPECT_FALSE( Row( "Name" )->IsEnabled() );
	ASSERT_TRUE( grid->SelectProperty( Row( "Name" ), true ) );
	EXPECT_EQ( grid->GetEditorControl(), nullptr );

	ASSERT_TRUE( Toggle( ortho ) );
	const auto ortho_of = []( const VStrongRef<VBasicObj> &o ) { return ( o->GetFlags() & VBasicObj::Orthographic ) != 0; };
	EXPECT_FALSE( ortho_of( a ) );
	EXPECT_FALSE( ortho_of( b ) );
	EXPECT_FALSE( ortho_of( c ) );
	EXPECT_EQ( map->GetUndoCount(), 1u );
	EXPECT_EQ( complex->GetUndoCount(), 1u ) << "the same step in both live owners";
	Deliver();
	EXPECT_EQ( flagEvents.count, 2 ) << "one flag event per changed object";

	map->Undo();
	EXPECT_TRUE( ortho_of( a ) );
	EXPECT_FALSE( ortho_of( b ) );
	EXPECT_TRUE( ortho_of( c ) );
	map->Redo();
	EXPECT_FALSE( ortho_of( a ) );
	EXPECT_FALSE( ortho_of( c ) );

	// Ticking a flag that every object has records nothing.
	Idle();
	for ( const auto &object : { a, b, c } ) {
		object->SetFlags( VBasicObj::DiscardParentScale );
	}
	Deliver();
	Idle();
	const uint64_t steps = map->GetUndoCount();
	const int eventsBefore = flagEvents.count;
	EXPECT_TRUE( Row( "Discard Parent Scale" )->GetValue().GetBool() );
	ASSERT_TRUE( Change( Row( "Discard Parent Scale" ), wxVariant( true ) ) );
	EXPECT_EQ( map->GetUndoCount(), steps );
	Deliver();
	EXPECT_EQ( flagEvents.count, eventsBefore ) << "no flag changed";
}

TEST_F( ObjectGridTest, EditsWithBothOwnersGoneStillChangeTheObjects ) {
	const VStrongRef<VBasicObj> a = Add( VBasicObj::ClassId(), "A" );
	const VStrongRef<VBasicObj> b = Add( VBasicObj::ClassId(), "B" );
	VStrongRef<VComplexObj> gone( new VComplexObj( VWeakRef<VWorld>( world ), VString( "/data/Objects/Gone.obj" ) ) );
	const VWeakRef<VComplexObj> goneRef( gone );
	gone.Release();
	Select( VWeakRef<VWorldMap>(), goneRef, { a, b } );
	ASSERT_TRUE( Toggle( Row( "Discard Parent Rotation" ) ) );
	EXPECT_NE( a->GetFlags() & VBasicObj::DiscardParentRotation, 0u );
	EXPECT_NE( b->GetFlags() & VBasicObj::DiscardParentRotation, 0u );
	EXPECT_EQ( map->GetUndoCount(), 0u );
}

// ---------------------------------------------------------------------------------------------
// Transform group

class TransformGroupTest : public ObjectGridTest {
protected:
	void SetUp() override {
		ObjectGridTest::SetUp();
		for ( int i = 0; i < 3; ++i ) {
			const std::string name = "T" + std::to_string( i );
			objects[i] = Add<VTransformObj>( VTransformObj::ClassId(), name.c_str() );
			objects[i]->SetTransformMatrix( Placed( float( i + 1 ), float( 10 * ( i + 1 ) ), 0.0f ) );
			own[i] = objects[i]->GetTransformMatrix();
		}
		Deliver();
	}
	// Every object Dynamic, and all of them shown in the grid.
	void ShowAllDynamic() {
		for ( const auto &object : objects ) {
			object->SetPhysicsType( PhysicsType_Dynamic );
		}
		SelectAll();
		Idle();
	}
	void SelectAll() {
		Select( { VStrongRef<VBasicObj>( objects[0] ), VStrongRef<VBasicObj>( objects[1] ), VStrongRef<VBasicObj>( objects[2] ) } );
	}
	VStrongRef<VTransformObj> objects[3];
	VMatrixT4nrf own[3];
};

TEST_F( TransformGroupTest, ShowsTheBasicRowsThenItsOwn ) {
	SelectAll();
	EXPECT_EQ( Caption(), "Transform Objects Properties" );
	EXPECT_EQ( ChildLabels(),
		( Labels_{ "Orthographic", "Discard Parent Position", "Discard Parent Rotation", "Discard Parent Scale", "Name", "Transform",
			"Procedural Script", "Physics Type", "Physics Is Convex", "Physics Volume", "Physics Mass", "Physics Static Friction",
			"Physics Dynamic Friction", "Physics Restitution", "Physics Linear Velocity", "Physics Angular Velocity" } ) );
}

TEST_F( TransformGroupTest, APositionComponentGivesEveryObjectTheFirstMatrixWithItReplaced ) {
	SelectAll();
	ASSERT_TRUE( TypeInto( Row( "Transform.Position.X" ), "5" ) );
	VMatrixT4nrf expected = own[0];
	expected[12] = 5.0f;
	for ( const auto &object : objects ) {
		EXPECT_TRUE( SameMatrix( object->GetTransformMatrix(), expected ) ) << SceneTest::Utf8( object->GetName() );
	}
	EXPECT_EQ( MapSteps(), 1u );

	map->Undo();
	for ( int i = 0; i < 3; ++i ) {
		EXPECT_TRUE( SameMatrix( objects[i]->GetTransformMatrix(), own[i] ) ) << i;
	}
	Deliver();
	Idle();
	EXPECT_FLOAT_EQ( float( Row( "Transform.Position.X" )->GetValue().GetDouble() ), 1.0f ) << "the rows follow the undo";

	// A later edit of another part starts from the matrix the first edit made.
	ASSERT_TRUE( TypeInto( Row( "Transform.Position.X" ), "7" ) );
	ASSERT_TRUE( TypeInto( Row( "Transform.Rotation.Y" ), "90" ) );
	for ( const auto &object : objects ) {
		const VMatrixT4nrf m = object->GetTransformMatrix();
		EXPECT_NEAR( m[12], 7.0f, 1e-5f );
		EXPECT_NEAR( m[13], 10.0f, 1e-5f );
		EXPECT_NEAR( std::fabs( m[2] ), 1.0f, 1e-5f ) << "turned a quarter about Y";
	}
	EXPECT_EQ( MapSteps(), 2u ) << "the undone step gave way to the two new ones";

	// Moved elsewhere (a tool, a script): the rows show the new place at the next idle time.
	objects[0]->SetTransformMatrix( Placed( -4.0f, 2.0f, 9.0f ) );
	Deliver();
	Idle();
	EXPECT_EQ( ShownVector( Row( "Transform.Position" ) ), VVector3nrf( -4.0f, 2.0f, 9.0f ) );
	EXPECT_EQ( MapSteps(), 2u ) << "a refresh records nothing";
}

// The whole "Position" text typed at once, as a user edits the row: one step that undoes
// whole, however many components changed.
TEST_F( TransformGroupTest, AWholePositionTypedIsOneStep ) {
	SelectAll();
	ASSERT_TRUE( TypeInto( Row( "Transform.Position" ), "-5; 0; 3" ) );
	VMatrixT4nrf expected = own[0];
	expected[12] = -5.0f;
	expected[13] = 0.0f;
	expected[14] = 3.0f;
	for ( const auto &object : objects ) {
		EXPECT_TRUE( SameMatrix( object->GetTransformMatrix(), expected ) ) << SceneTest::Utf8( object->GetName() );
	}
	EXPECT_EQ( MapSteps(), 1u );
	map->Undo();
	for ( int i = 0; i < 3; ++i ) {
		EXPECT_TRUE( SameMatrix( objects[i]->GetTransformMatrix(), own[i] ) ) << i;
	}
}

class TransformGroupNextValue : public TransformGroupTest, public testing::WithParamInterface<NextValue> {};

// Return leaves the cell open with its text selected, so a user goes straight on typing the
// next value, whether or not the program has handled the Return yet: it replaces the text and its
// Return makes a second step. Each undo takes one value back, and the open cell, untouched since,
// shows the value its object has again.
TEST_P( TransformGroupNextValue, ReplacesTheFirstAsASecondStep ) {
	SelectAll();
	wxPGProperty *position = Row( "Transform.Position" );
	const auto placedAt = [this]( const VVector3nrf &at ) {
		for ( const auto &object : objects ) {
			const VMatrixT4nrf m = object->GetTransformMatrix();
			if ( std::fabs( m[12] - at.x ) > 1e-5f || std::fabs( m[13] - at.y ) > 1e-5f || std::fabs( m[14] - at.z ) > 1e-5f ) {
				return false;
			}
		}
		return true;
	};
	const auto cellShows = [&]( const VVector3nrf &at ) {
		return ShownVector( position ) == at && grid->GetEditorTextCtrl() != nullptr &&
			   grid->GetEditorTextCtrl()->GetValue() == position->GetDisplayedString() && CellTextSelected( *grid );
	};
	ASSERT_TRUE( GridTypeTwoValues( *grid, position, "-5; 0; 3", "10; 0; 3", GetParam() ) );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return placedAt( VVector3nrf( 10.0f, 0.0f, 3.0f ) ); }, std::chrono::seconds( 10 ) ) )
		<< "the second value went nowhere";
	EXPECT_EQ( MapSteps(), 2u );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return cellShows( VVector3nrf( 10.0f, 0.0f, 3.0f ) ); } ) );

	map->Undo();
	EXPECT_TRUE( placedAt( VVector3nrf( -5.0f, 0.0f, 3.0f ) ) ) << "one undo takes back the second value only";
	Deliver();
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return cellShows( VVector3nrf( -5.0f, 0.0f, 3.0f ) ); } ) )
		<< "the open cell did not follow the undo";
	map->Undo();
	for ( int i = 0; i < 3; ++i ) {
		EXPECT_TRUE( SameMatrix( objects[i]->GetTransformMatrix(), own[i] ) ) << i;
	}
	Deliver();
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return cellShows( VVector3nrf( 1.0f, 10.0f, 0.0f ) ); } ) )
		<< "the open cell did not follow the second undo: the first object is back at (1, 10, 0)";
}

INSTANTIATE_TEST_SUITE_P(
	Paces, TransformGroupNextValue, testing::Values( NextValue::AfterReturnIsHandled, NextValue::TypedAhead ), NextValueName );

// Three values typed with Return and a key between them, as a user fills rows one after another:
// Tab and Down open the next row's cell with its text selected, Shift+Tab and Up the one before,
// whether or not the program has handled the keys before the next ones come. Each value lands in
// its own row as a step of its own, which one undo each takes back, the last value first.
class TransformGroupRows : public TransformGroupTest, public testing::WithParamInterface<RowKeyPace> {};

TEST_P( TransformGroupRows, EachValueLandsInItsRowAsAStepOfItsOwn ) {
	const auto [key, pace] = GetParam();
	for ( const auto &object : objects ) {
		object->SetPhysicsType( PhysicsType_Dynamic );
	}
	SelectAll();
	using Getter = float ( VPhysicsObj::* )();
	struct Target {
		const char *row;
		Getter get;
	};
	std::vector<Target> rows = { { "Physics Volume", &VPhysicsObj::GetPhysicsVolume }, { "Physics Mass", &VPhysicsObj::GetPhysicsMass },
		{ "Physics Static Friction", &VPhysicsObj::GetPhysicsStaticFriction } };
	if ( !IsForward( key ) ) {
		std::reverse( rows.begin(), rows.end() );
	}
	const std::vector<wxString> values = { "1.5", "2.5", "3.5" };
	const auto landed = [&]( size_t typed ) {
		for ( size_t i = 0; i < rows.size(); ++i ) {
			for ( const auto &object : objects ) {
				if ( ( object.Get()->*rows[i].get )() != ( i < typed ? float( 0.5 + double( i + 1 ) ) : 0.0f ) ) {
					return false;
				}
			}
		}
		return true;
	};
	ASSERT_TRUE( GridTypeAcrossRows( *grid, Row( rows[0].row ), values, key, pace ) );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return landed( 3 ); }, std::chrono::seconds( 10 ) ) )
		<< "the values did not land one in each row: " << objects[0]->GetPhysicsVolume() << ", " << objects[0]->GetPhysicsMass() << ", "
		<< objects[0]->GetPhysicsStaticFriction();
	EXPECT_EQ( MapSteps(), 3u );
	EXPECT_EQ( grid->GetSelection(), Row( rows[2].row ) ) << "the last value's row is no longer open";
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return CellTextSelected( *grid ); } ) ) << "Return left the last cell unselected";
	for ( size_t typed = 3; typed-- > 0; ) {
		map->Undo();
		EXPECT_TRUE( landed( typed ) ) << "one undo did not take back the value typed into " << rows[typed].row;
	}
}

INSTANTIATE_TEST_SUITE_P( Keys, TransformGroupRows, EveryRowKeyAtBothPaces(), RowKeyPaceName );

// What a user types into a number cell is taken exactly or refused: a comma is the decimal point
// in a cell of one number, but one that would part thousands ("1,000") is refused as ambiguous;
// anything else that is not a number is refused in the editor's box,
// which names the row and the form it takes, and the cell keeps the refused text for mending.
// Nothing is applied and no step recorded for a refused text.
TEST_F( TransformGroupTest, ANumberCellTakesWhatWasTypedOrRefusesIt ) {
	for ( const auto &object : objects ) {
		object->SetPhysicsType( PhysicsType_Dynamic );
		object->SetPhysicsRestitution( 0.75f );
	}
	SelectAll();
	wxPGProperty *row = Row( "Physics Restitution" );
	struct Case {
		const char *typed;
		bool taken;
		float value;
	};
	const Case cases[] = {
		{ "0,5", true, 0.5f },
		{ "-0,25", true, -0.25f },
		{ "1e3", true, 1000.0f },
		{ " 2.5 ", true, 2.5f },
		{ "+3", true, 3.0f },
		{ "abc", false, 0.0f },
		{ "0.1.2", false, 0.0f },
		{ "0.70.70.71", false, 0.0f },
		{ "0,5,1", false, 0.0f },
		{ "1,000.5", false, 0.0f },
		{ "1,000", false, 0.0f },
		{ "-12,500", false, 0.0f },
		{ "0,125", true, 0.125f },
		{ "1234,5", true, 1234.5f },
		{ "1e", false, 0.0f },
		{ "inf", false, 0.0f },
		{ "1e39", false, 0.0f },
		{ "5 6", false, 0.0f },
		{ "", false, 0.0f },
	};
	float now = 0.75f;
	uint64_t steps = MapSteps();
	for ( const Case &c : cases ) {
		AppTest::TakeMessagesShown();
		if ( !c.taken ) {
			AppTest::QueueMessageAnswer( wxOK );
		}
		ASSERT_TRUE( TypeText( row, c.typed ) ) << c.typed << ": a character was dropped as typed";
		ASSERT_TRUE( PressKey( XK_Return ) );
		const std::vector<wxString> boxes = AppTest::TakeMessagesShown();
		if ( c.taken ) {
			now = c.value;
			++steps;
			EXPECT_TRUE( boxes.empty() ) << c.typed;
			EXPECT_FALSE( grid->IsEditorsValueModified() ) << c.typed;
			EXPECT_EQ( grid->GetEditorTextCtrl()->GetValue(), row->GetDisplayedString() ) << c.typed << ": the cell shows what it took";
		} else {
			ASSERT_EQ( boxes.size(), 1u ) << c.typed << ": no box, or the toolkit's own";
			EXPECT_TRUE( boxes[0].Contains( "Physics Restitution" ) && boxes[0].Contains( "number" ) && boxes[0].Contains( c.typed ) )
				<< boxes[0].utf8_string();
			EXPECT_EQ( grid->GetSelection(), row ) << c.typed;
			EXPECT_EQ( grid->GetEditorTextCtrl()->GetValue(), c.typed ) << "the refused text is kept for mending";
			EXPECT_TRUE( grid->IsEditorsValueModified() ) << c.typed << ": a second Return would take the refused text as unchanged";
			ASSERT_TRUE( PressKey( XK_Escape ) ); // the user gives up: the cell shows the value again
			EXPECT_EQ( grid->GetEditorTextCtrl()->GetValue(), row->GetDisplayedString() ) << c.typed;
		}
		for ( const auto &object : objects ) {
			EXPECT_EQ( object->GetPhysicsRestitution(), now ) << c.typed;
		}
		EXPECT_EQ( MapSteps(), steps ) << c.typed;
	}
}

// The cell of a whole position takes its numbers separated by ';', where a comma could part them
// as well: it is refused there, as is any part that is not a number.
TEST_F( TransformGroupTest, APositionCellRefusesWhatIsNotItsNumbers ) {
	SelectAll();
	wxPGProperty *position = Row( "Transform.Position" );
	for ( const char *typed : { "0,5; 1; 2", "0.1.2; 0; 0", "1; 2; 3; 4", "1;; 2", "x; 0; 0", "" } ) {
		AppTest::TakeMessagesShown();
		AppTest::QueueMessageAnswer( wxOK );
		ASSERT_TRUE( TypeText( position, typed ) ) << typed;
		ASSERT_TRUE( PressKey( XK_Return ) );
		const std::vector<wxString> boxes = AppTest::TakeMessagesShown();
		ASSERT_EQ( boxes.size(), 1u ) << typed;
		EXPECT_TRUE( boxes[0].Contains( "Position" ) && boxes[0].Contains( "\";\"" ) ) << boxes[0].utf8_string();
		EXPECT_EQ( grid->GetEditorTextCtrl()->GetValue(), typed );
		for ( int i = 0; i < 3; ++i ) {
			EXPECT_TRUE( SameMatrix( objects[i]->GetTransformMatrix(), own[i] ) ) << typed;
		}
		EXPECT_EQ( MapSteps(), 0u ) << typed;
		ASSERT_TRUE( PressKey( XK_Escape ) );
	}
}

TEST_F( TransformGroupTest, PhysicsTypeShowsAndHidesTheDependentRows ) {
	const auto rowsShown = [this]( bool shown ) {
		for ( const char *label : wxVTransformObjectsProperty::PhysicsDependentLabels ) {
			wxPGProperty *row = Row( label );
			EXPECT_EQ( row->HasFlag( wxPG_PROP_HIDDEN ) != 0, !shown ) << label;
			EXPECT_EQ( row->IsEnabled(), shown ) << label;
			EXPECT_EQ( row->IsVisible(), shown ) << label;
		}
	};
	objects[1]->SetPhysicsType( PhysicsType_Dynamic );
	SelectAll();
	EXPECT_EQ( Row( "Physics Type" )->GetValueAsString(), "None" );
	rowsShown( false );

	ASSERT_TRUE( Change( Row( "Physics Type" ), wxVariant( long( PhysicsType_Dynamic ) ) ) );
	Idle();
	rowsShown( true );
	for ( const auto &object : objects ) {
		EXPECT_EQ( object->GetPhysicsType(), uint32_t( PhysicsType_Dynamic ) );
	}
	EXPECT_EQ( MapSteps(), 1u ) << "also the object already Dynamic has its pair, in one step";
	ASSERT_TRUE( Change( Row( "Physics Type" ), wxVariant( long( PhysicsType_None ) ) ) );
	Idle();
	rowsShown( false );
	map->Undo();
	EXPECT_EQ( objects[0]->GetPhysicsType(), uint32_t( PhysicsType_Dynamic ) );
	Deliver();
	Idle();
	rowsShown( true );
	map->Undo();
	EXPECT_EQ( objects[0]->GetPhysicsType(), uint32_t( PhysicsType_None ) );
	EXPECT_EQ( objects[1]->GetPhysicsType(), uint32_t( PhysicsType_Dynamic ) );
}

// The row's editor opened and given the keyboard, as a click on its cell does.
wxWindow *OpenCell( VBasicObjectsProperties &grid, wxPGProperty *row ) {
	wxWindow *cell = SelectAndWait(
		grid, row, [&grid] { return grid.GetEditorControl(); }, "editor" );
	if ( cell == nullptr ) {
		return nullptr;
	}
	cell->SetFocus();
	PointInto( *cell );
	if ( !AppTest::PumpUntil( [cell] { return cell->HasFocus() || cell->IsDescendant( wxWindow::FindFocus() ); } ) ) {
		ADD_FAILURE() << "the cell did not take the keyboard";
		return nullptr;
	}
	return cell;
}

bool ChoiceListShown( const wxPropertyGrid &grid ) {
	const wxComboCtrl *choice = dynamic_cast<const wxComboCtrl *>( grid.GetEditorControl() );
	return choice != nullptr && choice->IsPopupShown();
}

// Down from the "Position" cell walks every shown row below it to the last, whatever its kind,
// and Up walks back: no value changes on the way, "Physics Type" included, and no row holds the
// keyboard.
TEST_F( TransformGroupTest, DownAndUpWalkEveryRowAndChangeNoValue ) {
	ShowAllDynamic();
	wxPGProperty *const start = Row( "Transform.Position" );
	ASSERT_NE( OpenCell( *grid, start ), nullptr );
	// The rows the key opens, one press at a time, until the selection stays or after `most`.
	const auto walk = [&]( unsigned long key, size_t most ) {
		std::vector<wxString> rows;
		while ( rows.size() < most ) {
			const wxPGProperty *before = grid->GetSelection();
			EXPECT_TRUE( PressKey( key ) );
			if ( grid->GetSelection() == before || grid->GetSelection() == nullptr ) {
				break;
			}
			rows.push_back( VRowName( *grid->GetSelection() ) );
			EXPECT_FALSE( ChoiceListShown( *grid ) ) << "the key opened " << rows.back();
		}
		return rows;
	};
	const std::vector<wxString> down = walk( XK_Down, 60 );
	const auto physicsType = std::find( down.begin(), down.end(), wxString( "Physics Type" ) );
	ASSERT_NE( physicsType, down.end() ) << testing::PrintToString( down );
	EXPECT_NE( physicsType + 1, down.end() ) << "Down stayed on Physics Type";
	EXPECT_TRUE( !down.empty() && down.back().StartsWith( "Physics Angular Velocity" ) ) << testing::PrintToString( down );
	std::vector<wxString> back = walk( XK_Up, down.size() );
	std::reverse( back.begin(), back.end() );
	std::vector<wxString> expected = { VRowName( *start ) };
	expected.insert( expected.end(), down.begin(), down.end() - 1 );
	EXPECT_EQ( back, expected ) << "Up did not walk back the rows Down walked";
	EXPECT_EQ( grid->GetSelection(), start );
	EXPECT_EQ( MapSteps(), 0u );
	for ( const auto &object : objects ) {
		EXPECT_EQ( object->GetPhysicsType(), uint32_t( PhysicsType_Dynamic ) );
	}
}

// A choice changes only from its open list, however it was opened: closed, the keys that would
// step it (Page Down, Home, End, a letter) leave it; opened, Down steps through the list and
// Escape closes it with the value as it was; opened again, Down and Return take the next type.
class PhysicsTypeOpenedBy : public TransformGroupTest, public testing::WithParamInterface<const char *> {};

TEST_P( PhysicsTypeOpenedBy, DownStepsTheListReturnTakesAndEscapePutsBack ) {
	ShowAllDynamic();
	wxPGProperty *const row = Row( "Physics Type" );
	ASSERT_NE( OpenCell( *grid, row ), nullptr );
	const wxPGChoices &types = row->GetChoices();
	const int dynamic = types.Index( int( PhysicsType_Dynamic ) );
	ASSERT_TRUE( dynamic >= 0 && unsigned( dynamic + 1 ) < types.GetCount() );
	const auto allAre = [&]( int type ) {
		return std::all_of(
			std::begin( objects ), std::end( objects ), [type]( const auto &o ) { return o->GetPhysicsType() == uint32_t( type ); } );
	};

	ASSERT_TRUE( TypeChordsAhead( { "Page_Down", "End", "Home", "s", "k" } ) );
	Idle();
	EXPECT_FALSE( ChoiceListShown( *grid ) );
	EXPECT_TRUE( allAre( PhysicsType_Dynamic ) ) << "a key changed the closed choice";

	ASSERT_TRUE( TypeChordsAhead( { GetParam() } ) );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return ChoiceListShown( *grid ); } ) ) << GetParam() << " did not open the list";
	ASSERT_TRUE( TypeChordsToPopup( { "Down", "Escape" } ) );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return !ChoiceListShown( *grid ); } ) ) << "Escape left the list open";
	Idle();
	EXPECT_TRUE( allAre( PhysicsType_Dynamic ) ) << "Escape kept the type stepped to";
	EXPECT_EQ( MapSteps(), 0u );

	ASSERT_TRUE( TypeChordsAhead( { GetParam() } ) );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return ChoiceListShown( *grid ); } ) ) << GetParam() << " did not open the list again";
	ASSERT_TRUE( TypeChordsToPopup( { "Down", "Return" } ) );
	const int next = types.GetValue( unsigned( dynamic + 1 ) );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return allAre( next ); } ) )
		<< "Return did not take " << types.GetLabel( unsigned( dynamic + 1 ) );
	EXPECT_FALSE( ChoiceListShown( *grid ) );
	EXPECT_EQ( MapSteps(), 1u );
}

INSTANTIATE_TEST_SUITE_P( Keys, PhysicsTypeOpenedBy, testing::Values( "F4", "alt+Down", "Return", "F2" ),
	[]( const testing::TestParamInfo<const char *> &key ) {
	std::string name = key.param;
	name.erase( std::remove( name.begin(), name.end(), '+' ), name.end() );
	return name;
} );

// In a grid as narrow as the editor's pane the three "Discard Parent ..." labels are cut to the
// same few letters; with the pointer on one, its tip shows the whole label.
TEST_F( TransformGroupTest, ALabelTheColumnCutsShowsWholeUnderThePointer ) {
	SelectAll();
	frame->SetClientSize( 240, 400 );
	AppTest::PumpUntil( [&] { return grid->GetClientSize().GetWidth() == 240; } );
	for ( const char *label : { "Discard Parent Position", "Discard Parent Rotation", "Discard Parent Scale" } ) {
		wxPGProperty *row = Row( label );
		ASSERT_NE( row, nullptr ) << label;
		ASSERT_GT( grid->GetTextExtent( label ).x, grid->GetSplitterPosition() - 30 ) << label << " is not cut at this width";
		EXPECT_TRUE( LabelShowsWholeOnHover( *grid, row ) );
	}
}

// Scrolled to each in turn, every label the column cuts shows whole under the pointer: the tip
// names the row the pointer is on, not one as many rows away as the grid is scrolled.
TEST_F( TransformGroupTest, EveryCutLabelShowsWholeUnderThePointerInAScrolledGrid ) {
	SelectAll();
	ASSERT_NO_FATAL_FAILURE( ShortenGrid( *frame, *grid ) );
	ExpectEveryCutLabelWholeOnHover( *grid, 4 );
}

// Down walks every row of a grid too short for them and Up walks back, scrolling it on the way,
// a key at a time and typed ahead: GTK complains of nothing (a scroll that moved an editor the
// grid had closed, still a hidden child, drew a complaint on standard error).
TEST_F( TransformGroupTest, AWalkThatScrollsTheGridDrawsNoToolkitComplaint ) {
	ShowAllDynamic();
	ASSERT_NO_FATAL_FAILURE( ShortenGrid( *frame, *grid ) );
	ASSERT_NE( OpenCell( *grid, Row( "Transform.Position" ) ), nullptr );
	const ToolkitCriticals complaints;
	int mostScrolled = 0;
	for ( const unsigned long key : { XK_Down, XK_Up } ) {
		for ( int press = 0; press < 40; ++press ) {
			const wxPGProperty *before = grid->GetSelection();
			ASSERT_TRUE( PressKey( key ) );
			mostScrolled = std::max( mostScrolled, grid->GetViewStart().y );
			if ( grid->GetSelection() == before ) {
				break;
			}
		}
	}
	EXPECT_GT( mostScrolled, 0 ) << "the walk never scrolled the grid";
	ASSERT_TRUE( TypeChordsAhead( std::vector<std::string>( 30, "Down" ) ) );
	ASSERT_TRUE( TypeChordsAhead( std::vector<std::string>( 30, "Up" ) ) );
	AppTest::PumpUntilQuiet();
	EXPECT_TRUE( complaints.messages.empty() ) << testing::PrintToString( complaints.messages );
	EXPECT_EQ( MapSteps(), 0u );
}

// The row the user is in shows what an undo or a redo brought back without the user leaving it:
// a choice taken from its list, a check box ticked, and a number cell whose caret the user has
// placed (the user's, but holding nothing typed).
TEST_F( TransformGroupTest, TheRowTheUserIsInFollowsUndoAndRedo ) {
	ShowAllDynamic();
	const auto follows = [&]( wxPGProperty *row, const wxVariant &before, const wxVariant &after ) {
		SCOPED_TRACE( row->GetLabel().utf8_string() );
		ASSERT_EQ( grid->GetSelection(), row );
		// Undo, redo, undo again.
		const wxVariant shown[] = { before, after, before };
		for ( int step = 0; step < 3; ++step ) {
			const bool redo = step == 1;
			redo ? map->Redo() : map->Undo();
			Deliver();
			Idle();
			EXPECT_EQ( grid->GetSelection(), row ) << "the user was taken out of the row";
			EXPECT_EQ( row->GetValue(), shown[step] ) << ( redo ? "after the redo" : "after an undo" );
			const wxString text = row->GetValueAsString( wxPG_EDITABLE_VALUE );
			if ( const wxTextCtrl *cell = grid->GetEditorTextCtrl() ) {
				EXPECT_EQ( cell->GetValue(), text ) << "the open cell";
			} else if ( const wxComboCtrl *choice = dynamic_cast<const wxComboCtrl *>( grid->GetEditorControl() ) ) {
				EXPECT_EQ( choice->GetValue(), text ) << "the open choice";
			}
		}
		map->Redo(); // the edit stays for the next row's
		Deliver();
		Idle();
	};

	wxPGProperty *const type = Row( "Physics Type" );
	ASSERT_NE( OpenCell( *grid, type ), nullptr );
	ASSERT_TRUE( TypeChordsAhead( { "F4" } ) );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return ChoiceListShown( *grid ); } ) ) << "F4 did not open the list";
	ASSERT_TRUE( TypeChordsToPopup( { "Down", "Return" } ) );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return objects[0]->GetPhysicsType() != uint32_t( PhysicsType_Dynamic ); } ) );
	Idle();
	follows( type, wxVariant( long( PhysicsType_Dynamic ) ), wxVariant( long( objects[0]->GetPhysicsType() ) ) );

	wxPGProperty *const convex = Row( "Physics Is Convex" );
	ASSERT_TRUE( Toggle( convex ) );
	Idle();
	follows( convex, wxVariant( false ), wxVariant( true ) );

	wxPGProperty *const mass = Row( "Physics Mass" );
	const wxVariant massBefore = mass->GetValue();
	ASSERT_TRUE( TypeInto( mass, "2.5" ) );
	ASSERT_NE( grid->GetEditorTextCtrl(), nullptr );
	grid->GetEditorTextCtrl()->SetInsertionPointEnd();
	Idle();
	ASSERT_FALSE( VIsCellTextSelected( *grid ) ) << "the caret was not placed";
	follows( mass, massBefore, wxVariant( 2.5 ) );
}

TEST_F( TransformGroupTest, ATypeChangeRebuildsTheBodyOnceAndOtherValuesOnlyStore ) {
	for ( const auto &object : objects ) {
		object->SetPhysicsType( PhysicsType_Dynamic );
		object->OnPhysicsChanged( true );
	}
	calls.Take();
	SelectAll();
	ASSERT_TRUE( TypeInto( Row( "Physics Mass" ), "2.5" ) );
	EXPECT_TRUE( SceneTest::CallLog::Starting( calls.Take(), "Create" ).empty() ) << "a mass change builds no body";
	ASSERT_TRUE( Change( Row( "Physics Type" ), wxVariant( long( PhysicsType_Kinematic ) ) ) );
	EXPECT_EQ( SceneTest::CallLog::Starting( calls.Take(), "Create" ), ( Labels_{ "Create type 1", "Create type 1", "Create type 1" } ) );
}

TEST_F( TransformGroupTest, FloatEditsRecordAPairForEveryObjectAndStoreTheNearestFloat ) {
	objects[1]->SetPhysicsType( PhysicsType_Dynamic );
	objects[0]->SetPhysicsType( PhysicsType_Dynamic );
	objects[0]->SetPhysicsMass( 1.0f );
	objects[1]->SetPhysicsMass( 2.5f );
	objects[2]->SetPhysicsMass( 4.0f );
	SelectAll();
	ASSERT_TRUE( TypeInto( Row( "Physics Mass" ), "2.5" ) );
	for ( const auto &object : objects ) {
		EXPECT_EQ( object->GetPhysicsMass(), 2.5f );
	}
	EXPECT_EQ( MapSteps(), 1u );
	// The object that already held 2.5 has its pair too: undo puts 2.5 back over a later value.
	objects[1]->SetPhysicsMass( 9.0f );
	map->Undo();
	EXPECT_EQ( objects[0]->GetPhysicsMass(), 1.0f );
	EXPECT_EQ( objects[1]->GetPhysicsMass(), 2.5f );
	EXPECT_EQ( objects[2]->GetPhysicsMass(), 4.0f );

	Idle();
	ASSERT_TRUE( TypeInto( Row( "Physics Restitution" ), "0.1" ) );
	EXPECT_EQ( objects[2]->GetPhysicsRestitution(), 0.1f );
	ASSERT_TRUE( TypeInto( Row( "Physics Linear Velocity.Y" ), "3" ) );
	EXPECT_EQ( objects[2]->GetPhysicsLinearVelocity(), VVector3nrf( 0.0f, 3.0f, 0.0f ) );
	ASSERT_TRUE( Toggle( Row( "Physics Is Convex" ) ) );
	EXPECT_EQ( objects[2]->GetPhysicsIsConvex(), 1u );
	EXPECT_EQ( MapSteps(), 3u );
}

TEST_F( TransformGroupTest, AHalfWhoseObjectIsGoneDoesNothing ) {
	SelectAll();
	ASSERT_TRUE( TypeInto( Row( "Transform.Position.Z" ), "3" ) );
	const VWeakRef<VTransformObj> watch( objects[2] );
	objects[2]->RemoveFromParent();
	objects[2].Release();
	Select( { VStrongRef<VBasicObj>( objects[0] ) } );
	Deliver();
	ASSERT_FALSE( watch.Lock().IsValid() ) << "the step holds the transform objects weakly";
	map->Undo();
	EXPECT_TRUE( SameMatrix( objects[0]->GetTransformMatrix(), own[0] ) );
	map->Redo();
	EXPECT_NEAR( objects[1]->GetTransformMatrix()[14], 3.0f, 1e-5f );
}

TEST_F( TransformGroupTest, ProceduralScriptShowsNothingAndChangesNothing ) {
	SelectAll();
	wxPGProperty *script = Row( "Procedural Script" );
	EXPECT_EQ( script->GetValueAsString(), "" );
	EXPECT_EQ( script->GetEditorClass(), wxPGEditor_TextCtrlAndButton );
	ASSERT_TRUE( TypeInto( script, "Spawn" ) );
	EXPECT_EQ( script->GetValueAsString(), "" );
	EXPECT_EQ( MapSteps(), 0u );
	for ( int i = 0; i < 3; ++i ) {
		EXPECT_TRUE( SameMatrix( objects[i]->GetTransformMatrix(), own[i] ) );
	}
}

// The browse button opens the script picker; neither its OK nor its cancel changes an object.
TEST_F( TransformGroupTest, ProceduralScriptBrowseOpensThePickerAndChangesNothing ) {
	SelectAll();
	wxPGProperty *script = Row( "Procedural Script" );
	for ( const int answer : { int( wxID_OK ), int( wxID_CANCEL ) } ) {
		bool opened = false;
		AppTest::QueueModalAnswer( [&]( wxDialog &dialog ) {
			opened = dynamic_cast<VScriptBrowser *>( &dialog ) != nullptr;
			EXPECT_EQ( dialog.GetTitle(), "Script Browser" );
			return answer;
		} );
		ASSERT_TRUE( Browse( script ) );
		EXPECT_TRUE( opened ) << answer;
		EXPECT_EQ( script->GetValueAsString(), "" );
		EXPECT_EQ( MapSteps(), 0u ) << answer;
		for ( int i = 0; i < 3; ++i ) {
			EXPECT_TRUE( SameMatrix( objects[i]->GetTransformMatrix(), own[i] ) ) << answer;
		}
	}
}

// Showing and refreshing differing objects never writes; a committed edit writes once.
TEST_F( TransformGroupTest, ShowingAndRefreshingAMixedSelectionChangesNothing ) {
	objects[0]->SetFlags( VBasicObj::Orthographic );
	objects[1]->SetPhysicsType( PhysicsType_Static );
	objects[1]->SetPhysicsMass( 3.0f );
	Deliver();
	SelectAll();
	grid->RefreshGroup();
	objects[0]->SetTransformMatrix( Placed( 1.0f, 1.0f, 1.0f ) );
	Deliver();
	Idle();
	EXPECT_EQ( MapSteps(), 0u );
	EXPECT_EQ( objects[1]->GetFlags() & VBasicObj::Orthographic, 0u );
	EXPECT_EQ( objects[1]->GetPhysicsMass(), 3.0f );
	EXPECT_EQ( objects[2]->GetPhysicsType(), uint32_t( PhysicsType_None ) );
	ASSERT_TRUE( Toggle( Row( "Orthographic" ) ) );
	EXPECT_EQ( MapSteps(), 1u );
}

// A row the user is typing into keeps the typed text while the object changes; the other rows
// follow it.
TEST_F( TransformGroupTest, ARefreshLeavesTheRowBeingEditedAlone ) {
	objects[0]->SetPhysicsType( PhysicsType_Dynamic );
	SelectAll();
	ASSERT_TRUE( TypeText( Row( "Physics Mass" ), "12" ) );
	objects[0]->SetPhysicsMass( 3.0f );
	objects[0]->SetName( VString( "Renamed" ) );
	Deliver();
	Idle();
	EXPECT_EQ( grid->GetEditorTextCtrl()->GetValue(), "12" );
	EXPECT_EQ( Row( "Name" )->GetValueAsString(), "Renamed" );
	EXPECT_EQ( MapSteps(), 0u );
}

// A pane that hands a new selection to the grid from its change handler: the grid takes it
// once the commit is over.
TEST_F( TransformGroupTest, ASelectionGivenDuringACommitWaitsForIt ) {
	const VStrongRef<VBasicObj> other = Add( VCameraObj::ClassId(), "Camera" );
	objects[0]->SetPhysicsType( PhysicsType_Dynamic );
	SelectAll();
	VObjectList next;
	next.PushBack( other );
	grid->Bind(
		wxEVT_PG_CHANGED, [&]( wxPropertyGridEvent & ) { grid->SetObjects( VWeakRef<VWorldMap>( map ), VWeakRef<VComplexObj>(), next ); } );
	ASSERT_TRUE( TypeInto( Row( "Physics Volume" ), "4" ) );
	ASSERT_TRUE( AppTest::PumpUntil( [this] { return Caption() != "Transform Objects Properties"; } ) );
	EXPECT_EQ( objects[2]->GetPhysicsVolume(), 4.0f );
	EXPECT_EQ( Row( "Name" )->GetValueAsString(), "Camera" );
}

// ---------------------------------------------------------------------------------------------
// World-map group

TEST_F( ObjectGridTest, GravityReachesTheMapAndItsSceneAsOneStepOfTheMapOnly ) {
	EventCount changes;
	changes.Listen( VStrongRef<VBasicObj>( map ), VBasicObj::EventChange );
	map->SetPhysicsGravity( VVector3nrf( 0.0f, -1.0f, 0.0f ) );
	calls.Take();
	Select( VWeakRef<VWorldMap>( map ), VWeakRef<VComplexObj>( complex ), { VStrongRef<VBasicObj>( map ) } );
	EXPECT_EQ( Caption(), "World Map Objects Properties" );
	EXPECT_EQ( ChildLabels().back(), "Physics Gravity" );
	ASSERT_TRUE( TypeInto( Row( "Physics Gravity.Y" ), "-9.81" ) );
	EXPECT_EQ( map->GetPhysicsGravity(), VVector3nrf( 0.0f, -9.81f, 0.0f ) );
	EXPECT_EQ( calls.Take(), ( Labels_{ "SetGravity -9" } ) ) << "the running scene has it at once";
	EXPECT_EQ( map->GetUndoCount(), 1u );
	EXPECT_EQ( complex->GetUndoCount(), 0u ) << "gravity steps stay in the map's list";

	map->Undo();
	EXPECT_EQ( map->GetPhysicsGravity(), VVector3nrf( 0.0f, -1.0f, 0.0f ) );
	EXPECT_EQ( calls.Take(), ( Labels_{ "SetGravity -1" } ) );
	map->Redo();
	calls.Take();
	Deliver();
	Idle();
	EXPECT_FLOAT_EQ( float( Row( "Physics Gravity.Y" )->GetValue().GetDouble() ), -9.81f );

	// The value the map already has is still one step.
	ASSERT_TRUE( Change( Row( "Physics Gravity.Y" ), wxVariant( -9.81 ) ) );
	EXPECT_EQ( map->GetUndoCount(), 2u );
	Deliver();
	EXPECT_EQ( changes.count, 0 ) << "gravity posts no object event";
}

} // namespace VGE::EditorTest
