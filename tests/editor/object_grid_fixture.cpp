#include "object_grid_fixture.h"

#include <wx/evtloop.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/app_test_rig.h"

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
	calls.Take();
}

void ObjectGridTest::TearDown() {
	frame->Destroy();
	AppTest::PumpUntil( [] { return wxTopLevelWindows.empty(); }, std::chrono::seconds( 5 ) );
	complex.Release();
	map.Release();
	world.Release();
	backEnd.Release();
}

void ObjectGridTest::Select( std::initializer_list<VStrongRef<VBasicObj>> objects ) {
	Select( VWeakRef<VWorldMap>( map ), VWeakRef<VComplexObj>(), objects );
}

void ObjectGridTest::Select( VWeakRef<VWorldMap> owner, VWeakRef<VComplexObj> complexOwner, std::initializer_list<VStrongRef<VBasicObj>> objects ) {
	VObjectList list;
	for ( const VStrongRef<VBasicObj> &object : objects ) {
		list.PushBack( object );
	}
	grid->SetObjects( owner, complexOwner, list );
	grid->ExpandAll();
}

// Labels may hold dots themselves ("Nr. Particles"): a child named by the whole rest of the path
// goes first.
wxPGProperty *ObjectGridTest::Row( const wxString &path ) const {
	wxPGProperty *at = grid->GetGroup();
	wxString rest = path;
	while ( at != nullptr && !rest.empty() ) {
		const auto childNamed = [at]( const wxString &name ) -> wxPGProperty * {
			for ( unsigned i = 0; i < at->GetChildCount(); ++i ) {
				if ( at->Item( i )->GetBaseName() == name ) {
					return at->Item( i );
				}
			}
			return nullptr;
		};
		if ( wxPGProperty *whole = childNamed( rest ) ) {
			at = whole;
			break;
		}
		at = childNamed( rest.BeforeFirst( '.' ) );
		rest = rest.AfterFirst( '.' );
	}
	EXPECT_NE( at, nullptr ) << "no row " << path.utf8_string();
	return at;
}

wxString ObjectGridTest::Caption() const {
	const wxPGProperty *group = grid->GetGroup();
	return group != nullptr ? group->GetLabel() : wxString();
}

std::vector<std::string> Labels( const wxPGProperty *parent ) {
	std::vector<std::string> labels;
	for ( unsigned i = 0; parent != nullptr && i < parent->GetChildCount(); ++i ) {
		labels.push_back( parent->Item( i )->GetLabel().utf8_string() );
	}
	return labels;
}

std::vector<std::string> ObjectGridTest::ChildLabels() const {
	return Labels( grid->GetGroup() );
}

bool ObjectGridTest::TypeInto( wxPGProperty *property, const wxString &text ) {
	return GridInput::TypeInto( *grid, property, text );
}

bool ObjectGridTest::TypeText( wxPGProperty *property, const wxString &text ) {
	return GridInput::TypeText( *grid, property, text );
}

bool ObjectGridTest::Toggle( wxPGProperty *property ) {
	if ( property == nullptr ) {
		return false;
	}
	const bool before = property->GetValue().GetBool();
	wxWindow *box = GridInput::SelectAndWait( *grid, property, [this] { return grid->GetEditorControl(); }, "check box" );
	if ( box == nullptr ) {
		return false;
	}
	box->SetFocus();
	wxUIActionSimulator user;
	const wxRect area = box->GetScreenRect();
	user.MouseMove( area.GetLeft() + area.GetWidth() / 2, area.GetTop() + area.GetHeight() / 2 );
	AppTest::PumpUntil( [&] { return box->HasFocus(); }, std::chrono::seconds( 2 ) );
	user.Char( WXK_SPACE );
	if ( !AppTest::PumpUntil( [&] { return property->GetValue().GetBool() != before; }, std::chrono::seconds( 10 ) ) ) {
		ADD_FAILURE() << "the space key did not toggle " << property->GetName().utf8_string();
		return false;
	}
	return true;
}

bool ObjectGridTest::Browse( wxPGProperty *property ) {
	wxWindow *button = GridInput::SelectAndWait( *grid, property, [this] { return grid->GetEditorControlSecondary(); }, "browse button" );
	if ( button == nullptr ) {
		return false;
	}
	wxCommandEvent press( wxEVT_BUTTON, button->GetId() );
	press.SetEventObject( button );
	button->GetEventHandler()->ProcessEvent( press );
	return true;
}

bool ObjectGridTest::Change( wxPGProperty *property, const wxVariant &value ) {
	return property != nullptr && grid->ChangePropertyValue( property, value );
}

void ObjectGridTest::Deliver() {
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
	return VVector3nrf( float( vector->Item( 0 )->GetValue().GetDouble() ), float( vector->Item( 1 )->GetValue().GetDouble() ),
						float( vector->Item( 2 )->GetValue().GetDouble() ) );
}

} // namespace VGE::EditorTest
