/*
 * Sets up the stage for the object grid tests: a world over a recording physics back end, a map, a
 * complex object, and a real window that holds the grid. Tests fill the grid through Select, find
 * rows by path and edit them through the shared grid helpers. A change made directly on an object
 * is carried to the rows by Deliver, which runs the world's queued events, and then Idle, which
 * lets the toolkit refresh.
 */
#include "object_grid_fixture.h"

#include <wx/evtloop.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/app_test_rig.h"
#include "grid_user.h"

namespace VGE::EditorTest {

void ObjectGridTest::SetUp() {
	backEnd.Reset( new SceneTest::RecordingBackEnd( &calls ) );
	world.Reset( new VWorld( VString( AppTest::TempRoot().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>( backEnd ) ) );
	map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Grid.vmap" ) ) );
	map->SetName( VString( "Grid" ) );
	complex.Reset( new VComplexObj( VWeakRef<VWorld>( world ), VString( "/data/Objects/Rig.obj" ) ) );
	frame = new wxFrame( nullptr, wxID_ANY, "Object grid", wxPoint( 0, 0 ), wxSize( 520, 420 ) );
	grid = new VBasicObjectsProperties( wxWeakRef<VEditorWnd>(), world, frame, 6048 );
	frame->Show();
	frame->Raise();
	AppTest::PumpUntil( [this] { return frame->IsShownOnScreen(); } );
	Deliver();
	// Empties the log of physics calls made during set-up, so they are not counted as the test's
	// own.
	calls.Take();
}

void ObjectGridTest::TearDown() {
	frame->Destroy();
	// Destroying a top-level window is deferred, so events are pumped until it and its child grid
	// are gone, before the objects below are released.
	AppTest::PumpUntil( [] { return wxTopLevelWindows.empty(); }, std::chrono::seconds( 5 ) );
	complex.Release();
	map.Release();
	world.Release();
	backEnd.Release();
}

void ObjectGridTest::Select( std::initializer_list<VStrongRef<VBasicObj>> objects ) {
	Select( VWeakRef<VWorldMap>( map ), VWeakRef<VComplexObj>(), objects );
}

void ObjectGridTest::Select(
	VWeakRef<VWorldMap> owner, VWeakRef<VComplexObj> complexOwner, std::initializer_list<VStrongRef<VBasicObj>> objects ) {
	VObjectList list;
	for ( const VStrongRef<VBasicObj> &object : objects ) {
		// An empty reference is added too, so a list can have an entry and still no object.
		list.PushBack( object );
	}
	grid->SetObjects( owner, complexOwner, list );
	grid->ExpandAll();
}

wxPGProperty *ObjectGridTest::Row( const wxString &path ) const {
	return GridRow( grid->GetGroup(), path );
}

wxString ObjectGridTest::Caption() const {
	const wxPGProperty *group = grid->GetGroup();
	return group != nullptr ? group->GetLabel() : wxString();
}

std::vector<std::string> Labels( const wxPGProperty *parent ) {
	std::vector<std::string> labels;
	// A null parent gives an empty list.
	for ( unsigned i = 0; parent != nullptr && i < parent->GetChildCount(); ++i ) {
		labels.push_back( parent->Item( i )->GetLabel().utf8_string() );
	}
	return labels;
}

std::vector<std::string> ObjectGridTest::ChildLabels() const {
	return Labels( grid->GetGroup() );
}

bool ObjectGridTest::TypeInto( wxPGProperty *property, const wxString &text ) {
	return GridTypeInto( *grid, property, text );
}

bool ObjectGridTest::TypeText( wxPGProperty *property, const wxString &text ) {
	return GridTypeText( *grid, property, text );
}

bool ObjectGridTest::Toggle( wxPGProperty *property ) {
	return GridToggle( *grid, property );
}

bool ObjectGridTest::Browse( wxPGProperty *property ) {
	return GridBrowse( *grid, property );
}

bool ObjectGridTest::Change( wxPGProperty *property, const wxVariant &value ) {
	// A null row gives false, so a wrong path fails the caller's assertion before the grid is
	// touched.
	return property != nullptr && grid->ChangePropertyValue( property, value );
}

void ObjectGridTest::Deliver() {
	// Handlers may queue more events, hence the repeat; the 64-round limit stops events that keep
	// posting each other from hanging the test.
	for ( int i = 0; i < 64 && world->GetQueuedEventCount() != 0; ++i ) {
		world->Update();
	}
}

void ObjectGridTest::Idle() {
	wxEventLoopBase *loop = wxEventLoopBase::GetActive();
	for ( int i = 0; i < 3; ++i ) {
		if ( loop != nullptr ) {
			loop->YieldFor( wxEVT_CATEGORY_ALL );
		} else {
			wxYield();
		}
	}
}

VVector3nrf ShownVector( const wxPGProperty *vector ) {
	// Rows hold doubles; narrowing them lets a shown 0.1 compare equal to 0.1f. The row must have
	// at least three children.
	return VVector3nrf( float( vector->Item( 0 )->GetValue().GetDouble() ), float( vector->Item( 1 )->GetValue().GetDouble() ),
		float( vector->Item( 2 )->GetValue().GetDouble() ) );
}

} // namespace VGE::EditorTest
