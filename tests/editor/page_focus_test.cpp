// The editor frame's pages change only by the user's hand: a tree on a page the user has turned
// away from, filled late while the editor is still busy, takes the keyboard (as a tree that
// shows its new items does) and the notebook turned back to its page. The page stays, and the
// keyboard goes back to where the user had it.
#include <gtest/gtest.h>

#include <chrono>

#include <wx/aui/auibook.h>

#include "app/app_test_rig.h"
#include "editor/map/vmapeditorpane.h"
#include "editor/shell/veditorwnd.h"
#include "editor/text/vscripteditorpane.h"
#include "editor/trees/vcomplexobjectstreewnd.h"
#include "editor/trees/vscriptobjectstreewnd.h"
#include "editor_frame_fixture.h"
#include "engine/scene/vcomplexobj.h"
#include "grid_user.h"

namespace VGE {
namespace {

using std::chrono::seconds;

class PageFocus : public EditorFrameFixture {
protected:
	void SetUp() override {
		EditorFrameFixture::SetUp();
		GetEditorPaneMakers() = VEditorPaneMakers();
		for ( const VEditorPaneSlot slot : { EditorPane_Map, EditorPane_Script } ) {
			GetEditorPaneMakers()[slot] = GetDefaultEditorPaneMakers()[slot];
		}
		frame = new VEditorWnd( "Editor", {}, {} );
		ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->IsShownOnScreen(); }, seconds( 5 ) ) );
		AppTest::PumpUntilQuiet();
		map = dynamic_cast<VMapEditorPane *>( frame->GetPane( EditorPane_Map ) );
		script = dynamic_cast<VScriptEditorPane *>( frame->GetPane( EditorPane_Script ) );
		ASSERT_NE( map, nullptr );
		ASSERT_NE( script, nullptr );
	}

	int PageIndex( wxWindow *page ) const { return frame->GetNotebook()->GetPageIndex( page ); }

	VMapEditorPane *map = nullptr;
	VScriptEditorPane *script = nullptr;
};

TEST_F( PageFocus, ATreeFilledAfterTheUserTurnedThePageTakesNeitherThePageNorTheKeyboard ) {
	wxAuiNotebook *pages = frame->GetNotebook();
	ASSERT_EQ( pages->GetSelection(), PageIndex( map ) );
	// The user turns to the Script Editor page and clicks into its tree.
	pages->SetSelection( size_t( PageIndex( script ) ) );
	wxWindow *scripts = script->GetTree();
	scripts->SetFocus();
	EditorTest::PointInto( *scripts ); // without a window manager the window under the pointer has the keyboard
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return wxWindow::FindFocus() == scripts; } ) );
	AppTest::PumpUntilQuiet();

	// The Editor page's model tree is filled late, as the world announces a model, and takes the
	// keyboard.
	VComplexObjectsTreeWnd *models = map->GetComplexObjectsTree();
	ASSERT_NE( models, nullptr );
	ASSERT_TRUE( models->AddPathItem( VString( "/data/Characters/late.mdl" ), VStrongRef<VComplexObj>() ).IsOk() );
	models->SetFocus();
	AppTest::PumpUntilQuiet();

	EXPECT_EQ( pages->GetSelection(), PageIndex( script ) ) << "the page turned back by itself";
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return wxWindow::FindFocus() == scripts; } ) ) << "the keyboard did not come back";
	AppTest::PumpUntilQuiet();
	EXPECT_EQ( pages->GetSelection(), PageIndex( script ) );

	// The user's own turn back to the Editor page gives its windows the keyboard as before.
	pages->SetSelection( size_t( PageIndex( map ) ) );
	models->SetFocus();
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return wxWindow::FindFocus() == models; } ) );
	EXPECT_EQ( pages->GetSelection(), PageIndex( map ) );
}

} // namespace
} // namespace VGE
