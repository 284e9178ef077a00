// The script pane: verifying and running the active tab's script on the world's machine, new
// scripts through the data-folder picker, deletion, the tools' states, the Edit and View menus,
// the saved state, and Ctrl+S typed into a tab.
#include "text_pane_fixture.h"

#include <wx/uiaction.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/filesizelimit.h"
#include "editor/shell/veditorids.h"
#include "editor/text/vscripteditorpane.h"
#include "engine/script/vscriptvm.h"
#include "squirrel.h"

namespace VGE::TextTest {
namespace {

using namespace VEditorId;

class ScriptPane : public TextFixture {
protected:
	// AI/boid.scr and Main.scr, read by the tree when the pane builds it.
	void SetUp() override {
		TextFixture::SetUp();
		WriteFile( "/data/AI/boid.scr", "print(\"boid\");" );
		WriteFile( "/data/Main.scr", "local x = 1;" );
		pane = new VScriptEditorPane( wxWeakRef<VEditorWnd>(), world, notebook, wxSize( 800, 600 ) );
		tree = pane->GetTree();
		ASSERT_NE( tree, nullptr );
		Drain();
		AppTest::TakeLog();
	}
	void TearDown() override {
		std::filesystem::remove_all( root / "data" / "AI" );
		TextFixture::TearDown();
	}

	// The world's queued loads, completions and events, until none is left.
	void Drain() {
		for ( int round = 0; round < 100; ++round ) {
			while ( world->RunWorkerTask() ) {
			}
			world->RunMainTasks();
			Deliver();
			if ( world->GetMainTaskCount() == 0 && world->GetWorkerTaskCount() == 0 && world->GetQueuedEventCount() == 0 ) {
				return;
			}
		}
	}
	wxTreeItemId Item( const char *path ) {
		const wxTreeItemId item = tree->FindItemByPath( path, tree->GetRootItem() );
		EXPECT_TRUE( item.IsOk() ) << path;
		return item;
	}
	VScriptEditor *OpenFromTree( const char *path ) {
		tree->UnselectAll();
		tree->SelectItem( Item( path ) );
		wxCommandEvent activated( wxEVT_SCRIPTOBJECTS_ITEM_ACTIVATED, kScriptObjectsTree );
		pane->GetEventHandler()->ProcessEvent( activated );
		return pane->GetActiveTab();
	}
	void Command( int id ) {
		wxCommandEvent event( wxEVT_MENU, id );
		pane->GetEventHandler()->ProcessEvent( event );
	}
	bool Enabled( int id ) {
		wxUpdateUIEvent event( id );
		pane->GetEventHandler()->ProcessEvent( event );
		return event.GetEnabled();
	}
	SQInteger Top() { return sq_gettop( world->GetScriptVM()->GetHandle() ); }

	VScriptEditorPane *pane = nullptr;
	VScriptObjectsTreeWnd *tree = nullptr;
};

TEST_F( ScriptPane, VerifyCompilesWithoutRunningAndRunPrintsToTheLog ) {
	ASSERT_TRUE( world->GetScriptVM().IsValid() );
	VScriptEditor *tab = OpenFromTree( "AI/boid.scr" );
	ASSERT_NE( tab, nullptr );
	const SQInteger top = Top();

	tab->SetText( "print(\"ran\");\nlocal a = ;\n" );
	ASSERT_TRUE( tab->Save() );
	AppTest::TakeLog();
	Command( kVerifyActiveScript );
	std::vector<AppTest::LogLine> lines = Records( 1 );
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_EQ( lines[0].level, 3 );
	EXPECT_NE( lines[0].text.find( "/data/AI/boid.scr line = (2) column = (" ), std::string::npos ) << lines[0].text;
	EXPECT_EQ( Top(), top );

	tab->SetText( "local a = 1;\nprint(\"never\");\n" );
	ASSERT_TRUE( tab->Save() );
	AppTest::TakeLog();
	Command( kVerifyActiveScriptTool );
	EXPECT_TRUE( Records( 1 ).empty() ) << "a correct script compiles silently and runs nothing";
	EXPECT_EQ( Top(), top );

	struct Case {
		const char *text;
		int level;
		const char *record;
	};
	world->GetScriptVM()->SetTimeBudget( 300 );
	for ( const Case &c : { Case{ "print(\"hi\");", 1, "hi" }, Case{ "local t = null; t.x = 1;", 3, "" },
			  Case{ "while (true) {}", 3, "script interrupted" } } ) {
		tab->SetText( c.text );
		ASSERT_TRUE( tab->Save() );
		AppTest::TakeLog();
		Command( kRunActiveScriptTool );
		lines = Records( 1 );
		ASSERT_FALSE( lines.empty() ) << c.text;
		EXPECT_EQ( lines[0].level, c.level ) << c.text;
		if ( c.level == 1 ) {
			EXPECT_EQ( lines.size(), 1u );
			EXPECT_EQ( lines[0].text, c.record );
		} else {
			EXPECT_NE( AppTest::CountLog( lines, c.record ), 0u ) << c.text;
		}
		EXPECT_EQ( Top(), top ) << c.text;
	}
}

// Verify and Ctrl+R check the text the tab shows, saved or not: a broken script mended in the tab
// passes, a good one broken in the tab fails on the shown line, and neither saves anything.
TEST_F( ScriptPane, VerifyChecksTheTextTheTabShowsNotTheSavedOne ) {
	VScriptEditor *tab = OpenFromTree( "AI/boid.scr" );
	ASSERT_NE( tab, nullptr );
	struct Case {
		const char *saved;
		const char *shown;
		bool fails;
	};
	for ( const Case &c :
		{ Case{ "local a = ;\n", "local a = 1;\n", false }, Case{ "local a = 1;\n", "local a = 1;\n\nlocal b = ;\n", true } } ) {
		SCOPED_TRACE( c.shown );
		tab->SetText( c.saved );
		ASSERT_TRUE( tab->Save() );
		tab->SetText( c.shown );
		for ( const int command : { kVerifyActiveScript, kVerifyActiveScriptTool } ) {
			AppTest::TakeLog();
			Command( command );
			const std::vector<AppTest::LogLine> lines = Records( 1 );
			if ( c.fails ) {
				ASSERT_EQ( lines.size(), 1u );
				EXPECT_NE( lines[0].text.find( "/data/AI/boid.scr line = (3) column = (" ), std::string::npos ) << lines[0].text;
			} else {
				EXPECT_TRUE( lines.empty() ) << testing::PrintToString( AppTest::Texts( lines ) );
			}
		}
		EXPECT_TRUE( tab->IsUnsaved() ) << "the check saved the tab";
		EXPECT_EQ( FileBytes( root / "data" / "AI" / "boid.scr" ), std::string( "\xFF\xFE", 2 ) + Utf16Le( c.saved ) )
			<< "the check wrote the file";
	}
}

TEST_F( ScriptPane, NewScriptOpensAfterTheLoadAndNeverEmptiesAnOpenScript ) {
	std::vector<std::string> folders;
	std::string chosen;
	SetFileAnswerer( [&]( wxFileDialog &dialog, wxString &path ) {
		folders.push_back( dialog.GetDirectory().utf8_string() );
		path = wxString::FromUTF8( chosen );
		return static_cast<int>( wxID_OK );
	} );
	chosen = ( root / "data" / "New.scr" ).string();
	Command( kNewScript );
	EXPECT_EQ( folders.back(), ( root / "data" ).string() + "/" );
	EXPECT_EQ( pane->GetNotebook()->GetPageCount(), 0u ) << "the tab opens once the load has ended";
	Drain();
	VScriptEditor *made = pane->GetActiveTab();
	ASSERT_NE( made, nullptr );
	EXPECT_EQ( PageText( *pane->GetNotebook(), made ), "/data/New.scr" );
	EXPECT_EQ( FileBytes( root / "data" / "New.scr" ), std::string( "\xFF\xFE", 2 ) );
	EXPECT_TRUE( tree->FindItemByPath( "New.scr", tree->GetRootItem() ).IsOk() );

	// An open script is opened, not made again: its file and unsaved tab stay.
	VScriptEditor *boid = OpenFromTree( "AI/boid.scr" );
	boid->AppendText( " // edited" );
	tree->UnselectAll();
	tree->SelectItem( Item( "AI" ) );
	chosen = ( root / "data" / "AI" / "boid.scr" ).string();
	Command( kNewScript );
	Drain();
	EXPECT_EQ( folders.back(), ( root / "data" / "AI" ).string() + "/" );
	EXPECT_EQ( pane->GetActiveTab(), boid );
	EXPECT_EQ( boid->GetText(), "print(\"boid\"); // edited" );
	EXPECT_EQ( FileBytes( root / "data" / "AI" / "boid.scr" ), "print(\"boid\");" );
	EXPECT_EQ( pane->GetNotebook()->GetPageCount(), 2u );

	chosen = ( root / "elsewhere.scr" ).string();
	answers.push_back( wxOK );
	Command( kNewScript );
	Drain();
	ASSERT_EQ( boxes.size(), 1u );
	EXPECT_EQ( boxes[0].message, "File is required to be in the DATA directory (" + ( root / "data" / "AI" ).string() + "/)!" );
	EXPECT_FALSE( std::filesystem::exists( root / "elsewhere.scr" ) );
}

// A new script whose file cannot be made (its folder is not there; the disk is full) opens no tab: a tab would stand for a file that is not there,
// and save over one another program puts there later. The box names the file and the system's
// reason, and once the way is clear the same path is made anew.
TEST_F( ScriptPane, ANewScriptWhoseFileCannotBeMadeOpensNoTab ) {
	struct Case {
		const char *path;
		std::filesystem::path obstacle; // none for a full disk
		std::string why;
	};
	const Case cases[] = {
		{ "/data/Gone/New.scr", root / "data" / "Gone", ": No such file or directory" },
		{ "/data/Full.scr", {}, ": File too large" },
	};
	std::string chosen;
	SetFileAnswerer( [&]( wxFileDialog &, wxString &path ) {
		path = wxString::FromUTF8( chosen );
		return static_cast<int>( wxID_OK );
	} );
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.path );
		const std::filesystem::path file = root / std::string( c.path ).substr( 1 );
		chosen = file.string();
		if ( !c.obstacle.empty() && c.obstacle.filename() != "Gone" ) {
			std::filesystem::create_directory( c.obstacle );
		}
		AppTest::TakeLog();
		boxes.clear();
		answers.push_back( wxOK );
		{
			std::optional<VGE::Test::FileSizeLimit> full;
			if ( c.obstacle.empty() )
				ASSERT_TRUE( full.emplace( 0 ).IsSet() );
			Command( kNewScript );
			Drain();
		}
		Idle();
		ASSERT_EQ( boxes.size(), 1u );
		EXPECT_EQ( boxes[0].message, std::string( "Failed to create script " ) + c.path + c.why + "!" );
		bool logged = false;
		for ( const AppTest::LogLine &line : Records( 3 ) ) {
			logged = logged || line.text.find( std::string( "Failed to create script " ) + c.path + c.why + "." ) != std::string::npos;
		}
		EXPECT_TRUE( logged );
		EXPECT_EQ( pane->GetNotebook()->GetPageCount(), 0u );
		EXPECT_TRUE( pane->IsSaved() );
		EXPECT_FALSE( std::filesystem::exists( file ) );

		if ( c.obstacle.filename() == "Gone" ) {
			std::filesystem::create_directory( c.obstacle );
		} else if ( !c.obstacle.empty() ) {
			std::filesystem::remove( c.obstacle );
		}
		boxes.clear();
		Command( kNewScript );
		Drain();
		EXPECT_TRUE( boxes.empty() );
		VScriptEditor *made = pane->GetActiveTab();
		ASSERT_NE( made, nullptr );
		EXPECT_EQ( PageText( *pane->GetNotebook(), made ), c.path );
		EXPECT_EQ( FileBytes( file ), std::string( "\xFF\xFE", 2 ) );
		pane->GetNotebook()->DeletePage( 0 );
	}
	std::filesystem::remove_all( root / "data" / "Gone" );
}

TEST_F( ScriptPane, DeleteAsksThenRemovesFileItemAndTab ) {
	VScriptEditor *tab = OpenFromTree( "Main.scr" );
	ASSERT_NE( tab, nullptr );
	answers.push_back( wxNO );
	Command( kDeleteScript );
	Drain();
	ASSERT_EQ( boxes.size(), 1u );
	EXPECT_EQ( boxes[0].message, "Are you sure you want to delete the selected script?" );
	EXPECT_EQ( boxes[0].caption, "Question!" );
	EXPECT_TRUE( std::filesystem::exists( root / "data" / "Main.scr" ) );
	EXPECT_EQ( pane->GetNotebook()->GetPageCount(), 1u );

	answers.push_back( wxYES );
	Command( kDeleteScript );
	Drain();
	EXPECT_FALSE( std::filesystem::exists( root / "data" / "Main.scr" ) );
	EXPECT_EQ( pane->GetNotebook()->GetPageCount(), 0u );
	EXPECT_FALSE( tree->FindItemByPath( "Main.scr", tree->GetRootItem() ).IsOk() );

	// A file that cannot be removed is reported, and item and tab stay.
	OpenFromTree( "AI/boid.scr" );
	std::filesystem::remove( root / "data" / "AI" / "boid.scr" );
	AppTest::TakeLog();
	answers.push_back( wxYES );
	Command( kDeleteScript );
	Drain();
	const std::vector<AppTest::LogLine> lines = Records( 3 );
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_NE( lines[0].text.find( "/data/AI/boid.scr" ), std::string::npos ) << lines[0].text;
	EXPECT_EQ( pane->GetNotebook()->GetPageCount(), 1u );
	EXPECT_TRUE( tree->FindItemByPath( "AI/boid.scr", tree->GetRootItem() ).IsOk() );
}

TEST_F( ScriptPane, ToolsMenusAndSavedStateFollowTabsAndWorld ) {
	const int tools[] = { kSaveActiveScriptTool, kSaveAllScriptsTool, kVerifyActiveScriptTool, kRunActiveScriptTool };
	for ( const int id : tools ) {
		EXPECT_FALSE( Enabled( id ) ) << id;
	}
	const auto editMenu = [&]() {
		wxMenu menu;
		pane->FillEditMenu( menu );
		std::vector<std::string> items;
		for ( const wxMenuItem *item : menu.GetMenuItems() ) {
			items.push_back( item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string() );
		}
		return items;
	};
	EXPECT_EQ( editMenu(), ( std::vector<std::string>{ "&New Script", "-" } ) );
	EXPECT_TRUE( pane->IsSaved() );

	VScriptEditor *boid = OpenFromTree( "AI/boid.scr" );
	VScriptEditor *main = OpenFromTree( "Main.scr" );
	EXPECT_EQ( editMenu(), ( std::vector<std::string>{ "&New Script", "&Open Script", "&Delete Script", "-" } ) );
	EXPECT_EQ( OpenFromTree( "AI/boid.scr" ), boid );
	EXPECT_EQ( pane->GetNotebook()->GetPageCount(), 2u );
	for ( const int id : tools ) {
		EXPECT_TRUE( Enabled( id ) ) << id;
	}
	boid->AppendText( " // a" );
	main->AppendText( " // b" );
	EXPECT_FALSE( pane->IsSaved() );
	Command( kSaveAllScriptsTool );
	EXPECT_TRUE( pane->IsSaved() );
	EXPECT_EQ( FileBytes( root / "data" / "Main.scr" ), std::string( "\xFF\xFE", 2 ) + Utf16Le( "local x = 1; // b" ) );

	// Without the notebook there is no tab, so nothing unsaved can be lost.
	main->AppendText( " // c" );
	EXPECT_FALSE( pane->IsSaved() );
	pane->GetNotebook()->Destroy();
	AppTest::PumpUntil( [this] { return pane->GetNotebook() == nullptr; }, std::chrono::seconds( 5 ) );
	ASSERT_EQ( pane->GetNotebook(), nullptr );
	EXPECT_TRUE( pane->IsSaved() );

	// Without a world nothing is enabled and nothing counts as saved.
	tree->DeleteAllItems();
	world.Release();
	for ( const int id : tools ) {
		EXPECT_FALSE( Enabled( id ) ) << id;
	}
	AppTest::TakeLog();
	EXPECT_FALSE( pane->IsSaved() );
	EXPECT_EQ( AppTest::CountLog( Records( 3 ), "VScriptEditorPane::IsSaved World is NULL." ), 1u );
}

// The View menu's one item hides the tree's pane and shows it again, its check following.
TEST_F( ScriptPane, ViewMenuTogglesTheTree ) {
	wxMenu *view = pane->BuildToolMenu( kScriptViewMenu );
	ASSERT_EQ( view->GetMenuItemCount(), 1u );
	EXPECT_EQ( view->FindItemByPosition( 0 )->GetItemLabel(), "View &Scripts Tree" );
	EXPECT_TRUE( view->FindItemByPosition( 0 )->IsCheckable() );
	delete view;
	for ( const bool shown : { true, false } ) {
		EXPECT_EQ( pane->GetLayout().GetPane( "scriptEditorTreeWnd" ).IsShown(), shown );
		wxUpdateUIEvent check( kViewScriptsTree );
		pane->GetEventHandler()->ProcessEvent( check );
		EXPECT_EQ( check.GetChecked(), shown );
		Command( kViewScriptsTree );
	}
	EXPECT_TRUE( pane->GetLayout().GetPane( "scriptEditorTreeWnd" ).IsShown() );
}

TEST_F( ScriptPane, CtrlSTypedInATabSavesIt ) {
	VScriptEditor *tab = OpenFromTree( "Main.scr" );
	ASSERT_NE( tab, nullptr );
	pane->GetNotebook()->SetSize( 600, 400 );
	frame->Show();
	Focus( tab );
	wxUIActionSimulator user;
	user.Char( 'z' );
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return tab->IsModified(); }, std::chrono::seconds( 5 ) ) );
	user.Char( 's', wxMOD_CONTROL );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return !tab->IsModified(); }, std::chrono::seconds( 5 ) ) );
	EXPECT_EQ( FileBytes( root / "data" / "Main.scr" ).substr( 0, 2 ), std::string( "\xFF\xFE", 2 ) );
	EXPECT_EQ( tab->GetText().Find( 's' ), wxNOT_FOUND ) << "the key went to the pane, not into the text";
}

// A script whose file name is not UTF-8 is listed (its stray byte shown as the replacement
// character), opens with its file's own text and is saved under its own bytes: never as a second
// file whose name only looks the same.
TEST_F( ScriptPane, AScriptWhoseNameIsNotUtf8OpensAndSavesItsOwnFile ) {
	const std::filesystem::path file = root / "data" / "bad\xFF.scr";
	std::ofstream( file, std::ios::binary ) << "local b = 1;";
	pane = new VScriptEditorPane( wxWeakRef<VEditorWnd>(), world, notebook, wxSize( 800, 600 ) );
	tree = pane->GetTree();
	Drain();
	const wxTreeItemId item = tree->FindItemByPath( wxString( L"bad\uFFFD.scr" ), tree->GetRootItem() );
	ASSERT_TRUE( item.IsOk() ) << "the file is not listed";
	tree->UnselectAll();
	tree->SelectItem( item );
	wxCommandEvent activated( wxEVT_SCRIPTOBJECTS_ITEM_ACTIVATED, kScriptObjectsTree );
	pane->GetEventHandler()->ProcessEvent( activated );
	VScriptEditor *tab = pane->GetActiveTab();
	ASSERT_NE( tab, nullptr );
	EXPECT_EQ( tab->GetText(), "local b = 1;" );

	tab->AppendText( " // edited" );
	Command( kSaveActiveScript );
	Drain();
	EXPECT_FALSE( tab->IsModified() );
	EXPECT_EQ( FileBytes( file ), std::string( "\xFF\xFE", 2 ) + Utf16Le( "local b = 1; // edited" ) );
	std::vector<std::string> scripts;
	for ( const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator( root / "data" ) ) {
		if ( entry.is_regular_file() )
			scripts.push_back( entry.path().filename().string() );
	}
	std::sort( scripts.begin(), scripts.end() );
	EXPECT_EQ( scripts, ( std::vector<std::string>{ "Main.scr", "bad\xFF.scr" } ) );
}

// A save that cannot write the script's file (a full disk; the file is read-only, also for root;
// its folder was deleted while the tab was open) says so at once with the system's reason, as the
// map's save does, by the active tab's Save as by Save All, and the tab keeps its mark; the file
// keeps its bytes and mode and gets no temporary file beside it.
TEST_F( ScriptPane, AFailedSaveShowsItsBoxAndKeepsTheTabsMark ) {
	struct Case {
		const char *name;
		const char *script;
		std::function<void()> spoil;
		uint64_t limit; // a full disk's file-size limit; 0: none
		std::string why;
	};
	const std::filesystem::path main = root / "data" / "Main.scr";
	const std::filesystem::path boid = root / "data" / "AI" / "boid.scr";
	const std::string boidBytes = FileBytes( boid );
	const Case cases[] = {
		{ "a full disk", "AI/boid.scr", [] {}, 8, ": File too large" },
		{ "read-only file", "Main.scr", [&] { std::filesystem::permissions( main, std::filesystem::perms( 0444 ) ); }, 0,
			": Permission denied" },
		{ "folder deleted", "AI/boid.scr", [&] { std::filesystem::remove_all( root / "data" / "AI" ); }, 0, ": No such file or directory" },
	};
	const std::string mainBytes = FileBytes( main );
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		VScriptEditor *tab = OpenFromTree( c.script );
		ASSERT_NE( tab, nullptr );
		const std::string path = std::string( "/data/" ) + c.script;
		tab->AppendText( " // edited" );
		c.spoil();
		for ( const int command : { kSaveActiveScript, kSaveAllScriptsTool } ) {
			AppTest::TakeLog();
			boxes.clear();
			answers.push_back( wxOK );
			{
				std::optional<VGE::Test::FileSizeLimit> full;
				if ( c.limit != 0 )
					ASSERT_TRUE( full.emplace( c.limit ).IsSet() );
				Command( command );
			}
			Idle();
			ASSERT_EQ( boxes.size(), 1u ) << command;
			EXPECT_EQ( boxes[0].message, "Failed to save script " + path + c.why + "!" );
			bool logged = false;
			for ( const AppTest::LogLine &line : Records( 3 ) ) {
				logged = logged || line.text.find( "Failed to save script " + path + c.why + "." ) != std::string::npos;
			}
			EXPECT_TRUE( logged );
			EXPECT_TRUE( tab->IsModified() );
			EXPECT_EQ( PageText( *pane->GetNotebook(), tab ), "*" + path );
			EXPECT_FALSE( pane->IsSaved() );
		}
		if ( c.limit != 0 ) {
			EXPECT_EQ( FileBytes( boid ), boidBytes );
			EXPECT_FALSE( std::filesystem::exists( boid.string() + ".tmp" ) );
		}
		// the next case's Save All is to meet its own tab alone
		pane->GetNotebook()->DeletePage( static_cast<size_t>( pane->GetNotebook()->GetPageIndex( tab ) ) );
	}
	EXPECT_EQ( FileBytes( main ), mainBytes );
	EXPECT_EQ( std::filesystem::status( main ).permissions(), std::filesystem::perms( 0444 ) );
	EXPECT_FALSE( std::filesystem::exists( main.string() + ".tmp" ) );
	std::filesystem::permissions( main, std::filesystem::perms( 0644 ) );
}

// A script file another program changed since the script was read is saved over only when the
// user says so, by the active tab's Save as by Save All: No keeps the other program's bytes and
// the tab's mark, with no failure box; Yes saves, keeping the file's permission bits, and the
// file it put in place is the script's again, so the next save asks nothing.
TEST_F( ScriptPane, SaveAsksBeforeReplacingAFileAnotherProgramChanged ) {
	VScriptEditor *tab = OpenFromTree( "Main.scr" );
	ASSERT_NE( tab, nullptr );
	const std::filesystem::path main = root / "data" / "Main.scr";
	const std::string question = "/data/Main.scr was changed by another program since it was opened. Save over it?";
	tab->AppendText( " // mine" );
	WriteFile( "/data/Main.scr", "local theirs = 2;" );
	const std::string theirs = FileBytes( main );
	for ( const int command : { kSaveActiveScript, kSaveAllScriptsTool } ) {
		boxes.clear();
		answers.push_back( wxNO );
		Command( command );
		Idle();
		ASSERT_EQ( boxes.size(), 1u );
		EXPECT_EQ( boxes[0].message, question );
		EXPECT_EQ( FileBytes( main ), theirs );
		EXPECT_TRUE( tab->IsModified() );
		EXPECT_EQ( PageText( *pane->GetNotebook(), tab ), "*/data/Main.scr" );
	}

	std::filesystem::permissions( main, std::filesystem::perms( 0660 ) );
	boxes.clear();
	answers.push_back( wxYES );
	Command( kSaveActiveScript );
	ASSERT_EQ( boxes.size(), 1u );
	EXPECT_EQ( boxes[0].message, question );
	EXPECT_NE( FileBytes( main ).find( Utf16Le( "// mine" ) ), std::string::npos );
	EXPECT_FALSE( tab->IsModified() );
	EXPECT_EQ( std::filesystem::status( main ).permissions(), std::filesystem::perms( 0660 ) );
	tab->AppendText( " // again" );
	boxes.clear();
	Command( kSaveActiveScript );
	EXPECT_TRUE( boxes.empty() );
	EXPECT_FALSE( tab->IsModified() );
}

// A script whose file is there but did not read whole opens no tab: the box names the file, and
// with no tab no save of the pane (the active tab's, all tabs', the chosen script's, the one the
// exit question makes) can write the empty text over the file.
TEST_F( ScriptPane, AScriptWhoseFileDidNotReadWholeOpensNoTabAndIsNeverSaved ) {
	struct Case {
		const char *script;
		std::function<void( const std::filesystem::path & )> make;
		const char *reason; // as the box gives it after the file's place on disk
	};
	const Case cases[] = {
		{ "Zero.scr", [&]( const std::filesystem::path & ) { WriteFile( "/data/Zero.scr", std::string( "a = 1;\0b = 2;", 13 ) ); },
			"the text holds a zero character" },
		{ "Large.scr",
			[&]( const std::filesystem::path &file ) {
				WriteFile( "/data/Large.scr", "a = 1;" );
				std::filesystem::resize_file( file, 0x10000000u ); // sparse: no disk is used
			},
			"the file is 256 MiB or larger" },
	};
	const auto Head = []( const std::filesystem::path &file ) {
		std::string head( 64, '\0' );
		std::ifstream in( file, std::ios::binary );
		in.read( head.data(), static_cast<std::streamsize>( head.size() ) );
		head.resize( static_cast<size_t>( in.gcount() ) );
		return head;
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.script );
		const std::string path = std::string( "/data/" ) + c.script;
		const std::filesystem::path file = root / "data" / c.script;
		c.make( file );
		const uintmax_t size = std::filesystem::file_size( file );
		const std::string head = Head( file );
		// the registry's announcement adds the item to the tree, as for a file the tree found
		const VStrongRef<VScriptObj> script = world->LoadScriptObj( VString( path.c_str() ), LoadFlag_KeepPresent );
		world->Update();
		Drain();
		boxes.clear();
		answers.push_back( wxOK );
		EXPECT_EQ( OpenFromTree( c.script ), nullptr );
		Idle();
		ASSERT_EQ( boxes.size(), 1u );
		EXPECT_EQ( boxes[0].message, "Failed to load script " + path + " (" + file.string() + ": " + c.reason + ")." );
		EXPECT_EQ( pane->GetNotebook()->GetPageCount(), 0u );

		Command( kSaveScript );
		Command( kSaveActiveScript );
		Command( kSaveAllScriptsTool );
		EXPECT_TRUE( pane->IsSaved() ) << "the exit question has nothing to save";
		pane->SaveAll();
		EXPECT_EQ( std::filesystem::file_size( file ), size );
		EXPECT_EQ( Head( file ), head );
		EXPECT_FALSE( std::filesystem::exists( file.string() + ".tmp" ) );
		EXPECT_EQ( boxes.size(), 1u );
	}
}

} // namespace
} // namespace VGE::TextTest
