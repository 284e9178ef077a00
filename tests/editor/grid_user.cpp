#include "grid_user.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/app_test_rig.h"

namespace VGE::EditorTest {

// Labels may hold dots themselves ("Nr. Particles"): a child named by the whole rest of the path
// goes first.
wxPGProperty *GridRow( wxPGProperty *group, const wxString &path ) {
	wxPGProperty *at = group;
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

bool GridTypeInto( wxPropertyGrid &grid, wxPGProperty *property, const wxString &text ) {
	if ( !GridTypeText( grid, property, text ) ) {
		return false;
	}
	wxUIActionSimulator user;
	user.Char( WXK_RETURN );
	if ( !AppTest::PumpUntil( [&] { return !grid.IsEditorsValueModified(); }, std::chrono::seconds( 10 ) ) ) {
		ADD_FAILURE() << "Enter did not commit \"" << text.utf8_string() << "\"";
		return false;
	}
	return true;
}

bool GridTypeText( wxPropertyGrid &grid, wxPGProperty *property, const wxString &text ) {
	if ( property == nullptr ) {
		return false;
	}
	grid.EnsureVisible( property );
	if ( !grid.SelectProperty( property, true ) ) {
		ADD_FAILURE() << "row not selected: " << property->GetName().utf8_string();
		return false;
	}
	wxTextCtrl *editor = nullptr;
	if ( !AppTest::PumpUntil( [&] {
			 editor = grid.GetEditorTextCtrl();
			 return editor != nullptr && editor->IsShownOnScreen();
		 } ) ) {
		ADD_FAILURE() << "no text editor on " << property->GetName().utf8_string();
		return false;
	}
	editor->SetFocus();
	editor->SelectAll();
	wxUIActionSimulator user;
	// With no window manager, keys go to the window under the pointer.
	const wxRect area = editor->GetScreenRect();
	user.MouseMove( area.GetLeft() + 4, area.GetTop() + area.GetHeight() / 2 );
	AppTest::PumpUntil( [&] { return editor->HasFocus(); }, std::chrono::seconds( 2 ) );
	if ( text.empty() ) {
		user.Char( WXK_BACK );   // the selected text goes
	} else {
		user.Text( text.utf8_str() );
	}
	if ( !AppTest::PumpUntil( [&] { return editor->GetValue() == text; }, std::chrono::seconds( 10 ) ) ) {
		ADD_FAILURE() << "the editor shows \"" << editor->GetValue().utf8_string() << "\", not \"" << text.utf8_string() << "\"";
		return false;
	}
	return true;
}

bool GridToggle( wxPropertyGrid &grid, wxPGProperty *property ) {
	if ( property == nullptr ) {
		return false;
	}
	const bool before = property->GetValue().GetBool();
	grid.EnsureVisible( property );
	if ( !grid.SelectProperty( property, true ) ) {
		ADD_FAILURE() << "row not selected: " << property->GetName().utf8_string();
		return false;
	}
	wxWindow *box = nullptr;
	if ( !AppTest::PumpUntil( [&] {
			 box = grid.GetEditorControl();
			 return box != nullptr && box->IsShownOnScreen();
		 } ) ) {
		ADD_FAILURE() << "no check box on " << property->GetName().utf8_string();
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

bool GridBrowse( wxPropertyGrid &grid, wxPGProperty *property ) {
	if ( property == nullptr ) {
		return false;
	}
	grid.EnsureVisible( property );
	if ( !grid.SelectProperty( property, true ) ) {
		ADD_FAILURE() << "row not selected: " << property->GetName().utf8_string();
		return false;
	}
	wxWindow *button = nullptr;
	if ( !AppTest::PumpUntil( [&] {
			 button = grid.GetEditorControlSecondary();
			 return button != nullptr && button->IsShownOnScreen();
		 } ) ) {
		ADD_FAILURE() << "no browse button on " << property->GetName().utf8_string();
		return false;
	}
	wxCommandEvent press( wxEVT_BUTTON, button->GetId() );
	press.SetEventObject( button );
	button->GetEventHandler()->ProcessEvent( press );
	return true;
}

} // namespace VGE::EditorTest
