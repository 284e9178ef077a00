// The editor frame's menu keys typed ahead of a busy program: a key that edits text (Return,
// Ctrl+Z, Ctrl+Y, Ctrl+A), then Ctrl+S, every key sent before the toolkit has handled the first,
// in a script tab, a shader tab, a grid cell and a texture path cell of the material page. The
// save must write what the page shows, as it does when Ctrl+S is typed alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <wx/stc/stc.h>

#include "app/app_test_rig.h"
#include "app/vsettings.h"
#include "app/vwxstring.h"
#include "editor/grids/vmaterialproperties.h"
#include "editor/material/vmaterialeditorpane.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/veditorwnd.h"
#include "editor/text/vscripteditor.h"
#include "editor/text/vscripteditorpane.h"
#include "editor/text/vshadereditor.h"
#include "editor/text/vshadereditorpane.h"
#include "editor/trees/vmaterialobjectstreewnd.h"
#include "editor/trees/vscriptobjectstreewnd.h"
#include "editor/trees/vshaderobjectstreewnd.h"
#include "editor_frame_fixture.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/resource/vshaderobjpack.h"
#include "grid_user.h"

namespace VGE {
namespace {

using namespace VEditorId;
namespace fs = std::filesystem;

std::string Utf8( const VString &text ) {
	return ToWxString( text ).utf8_string();
}

std::string FileBytes( const fs::path &path ) {
	std::ifstream in( path, std::ios::binary );
	return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

// A script file as the script page saves it: a byte-order mark, then UTF-16 little-endian.
std::string SavedScript( const std::string &ascii ) {
	std::string out( "\xFF\xFE", 2 );
	for ( const char c : ascii ) {
		out += c;
		out += '\0';
	}
	return out;
}

// One script for each case of the script tab: a script the world has loaded opens from what it
// holds, not from its file.
constexpr const char *kScripts[] = { "Return.scr", "CtrlZ.scr", "CtrlY.scr" };

class MenuKeys : public EditorFrameFixture {
protected:
	// The scripts "a", the shader pack with "blur" ("// blur") and the material pack with "red",
	// written by the engine's own code, then the editor frame with the script, shader and
	// material pages.
	void SetUp() override {
		EditorFrameFixture::SetUp();
		root = AppTest::TempRoot();
		fs::remove_all( root / "data" );
		fs::create_directories( root / "data" / "Shaders" );
		fs::create_directories( root / "data" / "Materials" );
		for ( const char *script : kScripts ) {
			std::ofstream( root / "data" / script, std::ios::binary ) << "a";
		}
		{
			const VStrongRef<VWorld> world( new VWorld( VString( root.string().c_str() ), {}, {} ) );
			const VStrongRef<VShaderObjPack> shaders =
				world->CreateShaderObjPack( VString( "/data/Shaders/Post.shp" ), LoadFlag_KeepPresent, {} );
			ASSERT_TRUE( shaders.IsValid() );
			const VStrongRef<VShaderObj> blur( shaders->CreateEntryObject( VString( "blur" ), VStrongRef<VATDataPackVFile>() ) );
			ASSERT_TRUE( blur.IsValid() );
			blur->SetSource( VString( "// blur" ) );
			ASSERT_TRUE( shaders->Save() );
			const VStrongRef<VMaterialObjPack> materials =
				world->CreateMaterialObjPack( VString( "/data/Materials/P.mtp" ), LoadFlag_KeepPresent, {} );
			ASSERT_TRUE( materials.IsValid() );
			const VStrongRef<VMaterialObj> red( materials->CreateEntryObject( VString( "red" ), VStrongRef<VATDataPackVFile>() ) );
			ASSERT_TRUE( red.IsValid() );
			red->SetDiffuseColor( 1, 0, 0, 1 );
			ASSERT_TRUE( materials->Save() );
			world->ClearQueues();
		}
		GetEditorPaneMakers() = VEditorPaneMakers();
		for ( const VEditorPaneSlot slot : { EditorPane_Material, EditorPane_Shader, EditorPane_Script } ) {
			GetEditorPaneMakers()[slot] = GetDefaultEditorPaneMakers()[slot];
		}
		frame = new VEditorWnd( "Editor", {}, {} );
		ASSERT_TRUE( AppTest::PumpUntil( [this] { return frame->IsShownOnScreen(); }, std::chrono::seconds( 5 ) ) );
		AppTest::PumpUntilQuiet();
	}

	template <typename Pane>
	Pane *ShowPage( VEditorPaneSlot slot ) {
		Pane *pane = dynamic_cast<Pane *>( frame->GetPane( slot ) );
		EXPECT_NE( pane, nullptr );
		if ( pane != nullptr ) {
			frame->GetNotebook()->SetSelection( size_t( frame->GetNotebook()->GetPageIndex( pane ) ) );
			AppTest::PumpUntilQuiet();
		}
		return pane;
	}
	// The item selected and reported as the tree reports a double click (or a click); the
	// world's loads run in the frame's idle step.
	template <typename Pane>
	void Activate( Pane &pane, const char *path, wxEventType type, int tree ) {
		auto *items = pane.GetTree();
		const wxTreeItemId item = items->FindItemByPath( path, items->GetRootItem() );
		ASSERT_TRUE( item.IsOk() ) << path;
		items->UnselectAll();
		items->SelectItem( item );
		wxCommandEvent activated( type, tree );
		pane.GetEventHandler()->ProcessEvent( activated );
	}
	// The frame's idle step has run the world's loads and events until none is left.
	bool Settle() {
		const VStrongRef<VWorld> &world = frame->GetWorld();
		return AppTest::PumpUntil(
				   [&] { return world->GetMainTaskCount() == 0 && world->GetWorkerTaskCount() == 0 && world->GetQueuedEventCount() == 0; },
				   std::chrono::seconds( 10 ) ) &&
			   AppTest::PumpUntilQuiet();
	}
	// The window has the keyboard, the pointer over it.
	static bool Keyboard( wxWindow &window ) {
		window.SetFocus();
		EditorTest::PointInto( window );
		return AppTest::PumpUntil( [&] { return wxWindow::FindFocus() == &window; }, std::chrono::seconds( 5 ) );
	}
	// A text tab opened and given the keyboard.
	template <typename Tab, typename Pane>
	Tab *OpenTab( Pane &pane, const char *path, wxEventType type, int tree ) {
		Activate( pane, path, type, tree );
		Tab *tab = nullptr;
		if ( !AppTest::PumpUntil( [&] { return ( tab = pane.GetActiveTab() ) != nullptr; }, std::chrono::seconds( 10 ) ) ) {
			ADD_FAILURE() << "no tab opened for " << path;
			return nullptr;
		}
		AppTest::PumpUntilQuiet();
		return Keyboard( *tab ) ? tab : nullptr;
	}

	fs::path root;
};

// clang-format off
struct TextCase {
	const char *			name;
	// Typed at a typist's pace before the keys typed ahead; the tab's text then.
	std::function<bool( wxStyledTextCtrl & )> before;
	std::vector<std::string> ahead;
	const char *			shown;              // the tab's text at the end, and what the save writes
};
// clang-format on

// The tab opens on "a" with the caret before it. Typing "xy" and then "z" as two undo steps
// leaves a step to take back or make again that is not the saved text.
bool TypeTwoSteps( wxStyledTextCtrl &tab ) {
	if ( !EditorTest::TypeKeys( "xy" ) || !AppTest::PumpUntil( [&] { return tab.GetText() == "xya"; }, std::chrono::seconds( 5 ) ) ) {
		return false;
	}
	tab.EmptyUndoBuffer();
	return EditorTest::TypeKeys( "z" ) && AppTest::PumpUntil( [&] { return tab.GetText() == "xyza"; }, std::chrono::seconds( 5 ) );
}

const TextCase kTextCases[] = {
	{ "Return", []( wxStyledTextCtrl & ) { return EditorTest::TypeKeys( "xy" ); }, { "Return", "ctrl+s" }, "xy\na" },
	{ "CtrlZ", TypeTwoSteps, { "ctrl+z", "ctrl+s" }, "xya" },
	{ "CtrlY",
		[]( wxStyledTextCtrl &tab ) {
			return TypeTwoSteps( tab ) && EditorTest::TypeChordsAhead( { "ctrl+z" } ) &&
				   AppTest::PumpUntil( [&] { return tab.GetText() == "xya"; }, std::chrono::seconds( 5 ) );
		},
		{ "ctrl+y", "ctrl+s" }, "xyza" },
};

TEST_F( MenuKeys, CtrlSTypedAheadInAScriptTabSavesWhatTheTabShows ) {
	VScriptEditorPane *pane = ShowPage<VScriptEditorPane>( EditorPane_Script );
	ASSERT_NE( pane, nullptr );
	for ( const TextCase &c : kTextCases ) {
		SCOPED_TRACE( c.name );
		const std::string script = std::string( c.name ) + ".scr";
		VScriptEditor *tab = OpenTab<VScriptEditor>( *pane, script.c_str(), wxEVT_SCRIPTOBJECTS_ITEM_ACTIVATED, kScriptObjectsTree );
		ASSERT_NE( tab, nullptr );
		ASSERT_TRUE( c.before( *tab ) );
		ASSERT_TRUE( EditorTest::TypeChordsAhead( c.ahead ) );
		EXPECT_TRUE( AppTest::PumpUntil( [&] { return !tab->IsModified(); }, std::chrono::seconds( 5 ) ) ) << "the tab keeps its mark";
		EXPECT_EQ( tab->GetText().utf8_string(), c.shown );
		EXPECT_EQ( FileBytes( root / "data" / script ), SavedScript( c.shown ) );
	}
}

TEST_F( MenuKeys, CtrlSTypedAheadInAShaderTabSavesWhatTheTabShows ) {
	VShaderEditorPane *pane = ShowPage<VShaderEditorPane>( EditorPane_Shader );
	ASSERT_NE( pane, nullptr );
	pane->GetTree()->ExpandAll();
	VShaderEditor *tab = OpenTab<VShaderEditor>( *pane, "Shaders/Post.shp/blur", wxEVT_SHADEROBJECTS_ITEM_ACTIVATED, kShaderObjectsTree );
	ASSERT_NE( tab, nullptr );
	tab->DocumentEnd();
	ASSERT_TRUE( EditorTest::TypeKeys( "xy" ) );
	ASSERT_TRUE( EditorTest::TypeChordsAhead( { "Return", "ctrl+s" } ) );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return !tab->IsModified(); }, std::chrono::seconds( 5 ) ) ) << "the tab keeps its mark";
	EXPECT_EQ( tab->GetText().utf8_string(), "// blurxy\n" );
	const VStrongRef<VShaderObjPack> pack =
		frame->GetWorld()->LoadShaderObjPack( VString( "/data/Shaders/Post.shp" ), LoadFlag_KeepPresent, {} );
	ASSERT_TRUE( pack.IsValid() );
	const VStrongRef<VATDataPackFile> entry = pack->FindEntry( VString( "blur" ), VStrongRef<VATDataPackFile>() );
	ASSERT_TRUE( entry.IsValid() );
	const VStrongRef<VShaderObj> saved( new VShaderObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	ASSERT_TRUE( entry->LoadData( VStrongRef<VATDataPackVFile>( saved ) ) );
	EXPECT_EQ( Utf8( saved->GetSource() ), "// blurxy\n" );
}

// clang-format off
struct CellCase {
	const char *			name;
	const char *			row;
	const char *			typed;              // at a typist's pace, the cell's editor open
	std::vector<std::string> ahead;
	std::function<bool( VMaterialObj & )> saved; // what the pack's file holds afterwards
};
// clang-format on

std::vector<std::string> Characters( const std::string &text ) {
	std::vector<std::string> chords;
	for ( const char c : text ) {
		chords.emplace_back( 1, c );
	}
	return chords;
}

std::vector<std::string> Join( std::vector<std::string> first, const std::vector<std::string> &rest ) {
	first.insert( first.end(), rest.begin(), rest.end() );
	return first;
}

TEST_F( MenuKeys, CtrlSTypedAheadInAGridCellSavesTheCommittedValue ) {
	const auto green = []( float value ) { return [value]( VMaterialObj &m ) { return m.GetDiffuseColor()[1] == value; }; };
	const auto texture = []( const char *path ) { return [path]( VMaterialObj &m ) { return Utf8( m.GetTexturePath( 0 ) ) == path; }; };
	const CellCase cases[] = {
		{ "number, Return", "Diffuse Color.Green", "0.25", { "Return", "ctrl+s" }, green( 0.25f ) },
		{ "number, Ctrl+A", "Diffuse Color.Green", "0.25", Join( { "ctrl+a" }, Join( Characters( "0.5" ), { "Return", "ctrl+s" } ) ),
			green( 0.5f ) },
		{ "path, Return", "Diffuse Texture", "/data/a.png", { "Return", "ctrl+s" }, texture( "/data/a.png" ) },
		{ "path, Ctrl+A", "Diffuse Texture", "/data/a.png",
			Join( { "ctrl+a" }, Join( Characters( "/data/b.png" ), { "Return", "ctrl+s" } ) ), texture( "/data/b.png" ) },
	};
	VMaterialEditorPane *pane = ShowPage<VMaterialEditorPane>( EditorPane_Material );
	ASSERT_NE( pane, nullptr );
	pane->GetTree()->ExpandAll();
	Activate( *pane, "Materials/P.mtp/red", wxEVT_MATERIALOBJECTS_SEL_CHANGED, kMaterialObjectsTree );
	VMaterialProperties *grid = pane->GetPropertyGrid();
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return grid->GetGroup() != nullptr && grid->IsShownOnScreen(); }, std::chrono::seconds( 10 ) ) );
	ASSERT_TRUE( Settle() );
	grid->ExpandAll();
	const VStrongRef<VMaterialObjPack> pack =
		frame->GetWorld()->LoadMaterialObjPack( VString( "/data/Materials/P.mtp" ), LoadFlag_KeepPresent, {} );
	ASSERT_TRUE( pack.IsValid() );
	const VStrongRef<VATDataPackFile> entry = pack->FindEntry( VString( "red" ), VStrongRef<VATDataPackFile>() );
	ASSERT_TRUE( entry.IsValid() );
	const auto fileHolds = [&]( const std::function<bool( VMaterialObj & )> &holds ) {
		const VStrongRef<VMaterialObj> saved(
			new VMaterialObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
		return entry->LoadData( VStrongRef<VATDataPackVFile>( saved ) ) && holds( *saved );
	};
	for ( const CellCase &c : cases ) {
		SCOPED_TRACE( c.name );
		ASSERT_TRUE( EditorTest::GridTypeText( *grid, EditorTest::GridRow( grid->GetGroup(), c.row ), c.typed ) );
		ASSERT_TRUE( EditorTest::TypeChordsAhead( c.ahead ) );
		EXPECT_TRUE( AppTest::PumpUntil( [&] { return fileHolds( c.saved ); }, std::chrono::seconds( 5 ) ) ) << "the pack was not saved";
	}
}

} // namespace
} // namespace VGE
