// The texture folder tree and the script tree: which files they list, the paths they give for
// a selection, double clicks, the script tree's selection rule and its removals.
#include "tree_fixture.h"

#include "editor/trees/vscriptobjectstreewnd.h"
#include "editor/trees/vtexturebrowsertreewnd.h"
#include "engine/script/vscriptobj.h"

namespace VGE::TreeTest {
namespace {

using TextureTree = TreeFixture;

// The suffix rule is tested first on bare names, then through a tree built over real files, so a
// tree that filters by some other rule would fail in the second half.
TEST_F( TextureTree, ListsTexturesByExactSuffixAndGivesDataPaths ) {
	struct Name {
		const char *name;
		bool texture;
	};
	// The comparison heeds case and needs the dot: "Sky.dds" passes and "sky.DDS" does not, ".dds"
	// passes with nothing before the suffix, while "dds" fails.
	const Name names[] = {
		{ "sky.DDS", false },
		{ "Sky.dds", true },
		{ "a.jpeg", true },
		{ "a.jpg", true },
		{ "rt.t##", true },
		{ "a.gif", false },
		{ "b.bmp", true },
		{ "b.tga", true },
		{ "b.png", true },
		{ "b.hdr", true },
		{ ".dds", true },
		{ "dds", false },
	};
	for ( const Name &n : names ) {
		EXPECT_EQ( VTextureBrowserTreeWnd::IsTextureFileName( VString( n.name ) ), n.texture ) << n.name;
	}
	// The files must be on disk before the tree is made: the checks read its items straight after
	// construction, with no call to list the folder again.
	for ( const char *file : { "/data/Textures/Sky/day.dds", "/data/Textures/sky.DDS", "/data/Textures/Sky.dds", "/data/a.jpeg",
			  "/data/rt.t##", "/data/a.gif", "/data/Empty/readme.txt" } ) {
		WriteFile( file, "pixels" );
	}
	VTextureBrowserTreeWnd *tree = new VTextureBrowserTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, 6125 );
	const wxTreeItemId root = tree->GetRootItem();
	EXPECT_EQ( tree->GetItemText( root ), "Textures" );
	// The root item is labelled "Textures" but stands for /data, so the child of that name is the
	// real folder /data/Textures. "Empty" is missing because readme.txt, its one file, is no
	// texture.
	EXPECT_EQ( ChildLabels( *tree, root ), ( std::set<std::string>{ "Textures", "a.jpeg", "rt.t##" } ) );
	const wxTreeItemId textures = tree->FindChildItem( root, "Textures" );
	EXPECT_EQ( ChildLabels( *tree, textures ), ( std::set<std::string>{ "Sky", "Sky.dds" } ) );
	const wxTreeItemId sky = tree->FindChildItem( textures, "Sky" );
	// Item paths are relative to the item given and leave out "/data/".
	const wxTreeItemId day = tree->FindItemByPath( "Textures/Sky/day.dds", root );
	ASSERT_TRUE( day.IsOk() );
	EXPECT_EQ( tree->GetItemImage( sky ), TextureTreeIcons[FileIcon_Folder].states[0].imageIndex );
	EXPECT_EQ( tree->GetItemImage( day ), TextureTreeIcons[FileIcon_File].states[0].imageIndex );

	// With nothing selected the path falls back to the data folder. Folder paths end in a slash
	// and file paths do not, and the texture query stays empty unless a file is selected.
	EXPECT_EQ( tree->GetSelectedPath(), "/data/" );
	EXPECT_EQ( tree->GetSelectedTexturePath(), VString() );
	tree->SelectItem( sky );
	EXPECT_EQ( tree->GetSelectedPath(), "/data/Textures/Sky/" );
	EXPECT_EQ( tree->GetSelectedTexturePath(), VString() );
	// The tree takes several selected items, so the folder has to be dropped first. Left selected,
	// it would come before day.dds in tree order and both queries would answer for it.
	tree->UnselectAll();
	tree->SelectItem( day );
	EXPECT_EQ( tree->GetSelectedPath(), "/data/Textures/Sky/day.dds" );
	EXPECT_EQ( tree->GetSelectedTexturePath(), VString( "/data/Textures/Sky/day.dds" ) );
	// Several selected: both queries take the first in tree order.
	tree->SelectItem( sky, true );
	EXPECT_EQ( tree->GetSelectedPath(), "/data/Textures/Sky/" );
	Pump();
	// Three SelectItem calls give three events: sky, day, then sky again. UnselectAll adds none to
	// the count.
	EXPECT_EQ( CountHeard( wxEVT_TEXTUREBROWSER_SEL_CHANGED ), 3u );
	EXPECT_EQ( heard[0].id, 6125 );

	// Without a world the tree holds its root only.
	VTextureBrowserTreeWnd *bare = new VTextureBrowserTreeWnd( wxWeakRef<VEditorWnd>(), VStrongRef<VWorld>(), frame, wxID_ANY );
	EXPECT_EQ( Shape( *bare, bare->GetRootItem() ), "Textures" );
}

TEST_F( TextureTree, DoubleClickOpensFoldersAndActivatesTextures ) {
	WriteFile( "/data/Sky/day.dds", "pixels" );
	VTextureBrowserTreeWnd *tree = new VTextureBrowserTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, 6125 );
	Show( tree );
	const wxTreeItemId sky = tree->FindChildItem( tree->GetRootItem(), "Sky" );
	ASSERT_FALSE( tree->IsExpanded( sky ) );
	wxUIActionSimulator mouse;
	mouse.MouseMove( ItemOnScreen( *tree, sky ) );
	// The toolkit handles the pointer's arrival before the button events follow.
	Pump();
	mouse.MouseDblClick();
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return tree->IsExpanded( sky ); }, std::chrono::seconds( 5 ) ) );
	// A wrongly sent activation gets its chance to arrive here; without this the zero below could
	// pass too early.
	Pump();
	EXPECT_EQ( CountHeard( wxEVT_TEXTUREBROWSER_ITEM_ACTIVATED ), 0u );

	// day.dds has a place on screen only because the double click above opened its folder.
	mouse.MouseMove( ItemOnScreen( *tree, tree->FindChildItem( sky, "day.dds" ) ) );
	Pump();
	mouse.MouseDblClick();
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return CountHeard( wxEVT_TEXTUREBROWSER_ITEM_ACTIVATED ) == 1; }, std::chrono::seconds( 5 ) ) );
	EXPECT_EQ( heard.back().id, 6125 );
}

// Each test starts from the same files: two scripts in AI, one at the top, and in Tools an
// unreadable script beside a text file that must not be listed.
class ScriptTree : public TreeFixture {
protected:
	// A script written by the engine's own save code.
	void SaveScript( const char *path, const char *source ) {
		const VStrongRef<VScriptObj> script( new VScriptObj( VWeakRef<VWorld>( world ), VString( path ) ) );
		// The leading slash is skipped because joining an absolute path would replace the root:
		// "/data/AI/boss.scr" is joined as "data/AI/boss.scr".
		std::filesystem::create_directories( ( root / ( path + 1 ) ).parent_path() );
		script->SetSource( VString( source ) );
		// A failed assertion returns from this helper only, so SetUp would still go on to the next
		// script.
		ASSERT_TRUE( script->Save() );
	}
	void SetUp() override {
		TreeFixture::SetUp();
		SaveScript( "/data/AI/boss.scr", "print(\"boss\");" );
		SaveScript( "/data/AI/minion.scr", "print(\"minion\");" );
		SaveScript( "/data/main.scr", "print(\"main\");" );
		std::filesystem::create_directories( root / "data" / "Tools" );
		WriteFile( "/data/Tools/broken.scr", "\x01" ); // half a character: no text can be read from it
		WriteFile( "/data/Tools/notes.txt", "not a script" );
	}
	// Gives the items by their path below the root. Indexing the result with a path not in this
	// list yields an invalid id and no failure.
	std::map<std::string, wxTreeItemId> Items( VScriptObjectsTreeWnd &tree ) {
		std::map<std::string, wxTreeItemId> out;
		for ( const char *path : { "AI", "AI/boss.scr", "AI/minion.scr", "main.scr", "Tools", "Tools/broken.scr" } ) {
			out[path] = tree.FindItemByPath( path, tree.GetRootItem() );
			EXPECT_TRUE( out[path].IsOk() ) << path;
		}
		return out;
	}
};

TEST_F( ScriptTree, ListsEveryScriptLoadedAndSharesThemBetweenTrees ) {
	VScriptObjectsTreeWnd *tree = new VScriptObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, 6134 );
	EXPECT_FALSE( tree->HasFlag( wxTR_EDIT_LABELS ) );
	const wxTreeItemId root = tree->GetRootItem();
	EXPECT_EQ( tree->GetItemText( root ), "Scripts" );
	EXPECT_EQ( ChildLabels( *tree, root ), ( std::set<std::string>{ "AI", "Tools", "main.scr" } ) );
	EXPECT_EQ( ChildLabels( *tree, tree->FindChildItem( root, "Tools" ) ), ( std::set<std::string>{ "broken.scr" } ) );
	std::map<std::string, wxTreeItemId> item = Items( *tree );

	tree->SelectItem( item["AI/boss.scr"] );
	VStrongRef<VScriptObj> boss = tree->GetSelectedScriptObj();
	ASSERT_TRUE( boss.IsValid() );
	EXPECT_EQ( boss->GetSource(), VString( "print(\"boss\");" ) );
	EXPECT_EQ( boss->GetPath(), VString( "/data/AI/boss.scr" ) );
	// A file that could not be read still lists the registry's object.
	tree->UnselectAll();
	tree->SelectItem( item["Tools/broken.scr"] );
	const VStrongRef<VScriptObj> broken = tree->GetSelectedScriptObj();
	ASSERT_TRUE( broken.IsValid() );
	// The references' counts are compared, not paths or sources, to show that both hold one object
	// and not two loaded from the same file.
	EXPECT_EQ( broken.GetCounts(), world->LoadScriptObj( VString( "/data/Tools/broken.scr" ), LoadFlag_KeepPresent ).GetCounts() );

	// A second tree over the same world holds the same objects.
	VScriptObjectsTreeWnd *picker = new VScriptObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, wxID_ANY );
	picker->SelectItem( picker->FindItemByPath( "AI/boss.scr", picker->GetRootItem() ) );
	EXPECT_EQ( picker->GetSelectedScriptObj().GetCounts(), boss.GetCounts() );

	// Folder paths for a new script: a script's folder, a folder itself, the top for a top-level script.
	const std::pair<const char *, const char *> folders[] = { { "AI/boss.scr", "AI/" }, { "AI", "AI/" }, { "main.scr", "" },
		{ "Tools/broken.scr", "Tools/" } };
	for ( const auto &[selected, folder] : folders ) {
		// The last round's item would otherwise stay selected beside the new one.
		tree->UnselectAll();
		tree->SelectItem( item[selected] );
		EXPECT_EQ( tree->GetSelectedFolderPath(), folder ) << selected;
	}
	tree->UnselectAll();
	EXPECT_EQ( tree->GetSelectedFolderPath(), "" );
	EXPECT_FALSE( tree->GetSelectedScriptObj().IsValid() );

	// Items keep their scripts loaded; deleting them lets the scripts go.
	const VWeakRef<VScriptObj> watch( boss );
	// The test's own reference has to go, or the script would outlive every item and the last
	// check on the weak one would fail.
	boss.Release();
	tree->RemoveScriptItem( VString( "/data/AI/boss.scr" ) );
	EXPECT_EQ( ChildLabels( *tree, tree->FindChildItem( root, "AI" ) ), ( std::set<std::string>{ "minion.scr" } ) );
	tree->RemoveScriptItem( VString( "/data/AI/minion.scr" ) );
	// This path was never listed, and its folder went with minion.scr just before: removing it
	// must change nothing.
	tree->RemoveScriptItem( VString( "/data/AI/none.scr" ) );
	EXPECT_EQ( ChildLabels( *tree, root ), ( std::set<std::string>{ "Tools", "main.scr" } ) ) << "the emptied folder went too";
	EXPECT_FALSE( watch.IsExpired() ) << "the second tree still lists it";
	// This tree's item is the last holder of boss.scr, as the first tree's item and the test's
	// reference are already gone.
	picker->Destroy();
	Pump();
	EXPECT_TRUE( watch.IsExpired() );
	// The missing folder "New" is made on the way. Neither a file on disk nor a valid script is
	// needed for the item.
	tree->AddScriptItem( VString( "/data/New/fresh.scr" ), VStrongRef<VScriptObj>() );
	EXPECT_TRUE( tree->FindItemByPath( "New/fresh.scr", root ).IsOk() );
}

TEST_F( ScriptTree, SelectionHoldsFoldersOrOneScript ) {
	VScriptObjectsTreeWnd *tree = new VScriptObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, 6134 );
	std::map<std::string, wxTreeItemId> item = Items( *tree );
	struct Case {
		std::vector<const char *> selection;
		bool valid;
	};
	// Any number of folders or a single script is valid, and so is nothing at all. A folder with a
	// script fails in either order, the same script listed twice still counts as one, and an empty
	// path stands for an invalid item.
	const Case cases[] = {
		{ {}, true },
		{ { "AI/boss.scr" }, true },
		{ { "AI/boss.scr", "AI/minion.scr" }, false },
		{ { "AI", "Tools" }, true },
		{ { "AI", "AI/boss.scr" }, false },
		{ { "AI/boss.scr", "AI" }, false },
		{ { "AI/boss.scr", "AI/boss.scr" }, true },
		{ { "" }, false },
	};
	for ( const Case &c : cases ) {
		wxArrayTreeItemIds selection;
		std::string what;
		for ( const char *path : c.selection ) {
			// The empty path becomes an invalid id here and is not looked up, which would add an
			// entry to the map.
			selection.push_back( *path ? item[path] : wxTreeItemId() );
			what += std::string( path ) + " ";
		}
		EXPECT_EQ( tree->IsSelectionValid( selection ), c.valid ) << what;
	}

	// A Ctrl-click on a second script is refused; one on a second folder is taken.
	tree->Expand( item["AI"] );
	Show( tree );
	tree->SelectItem( item["AI/boss.scr"] );
	wxUIActionSimulator user;
	// Each step is handled before the next, so the click arrives with Control already down. The
	// release at the end keeps Control from affecting later input.
	const auto ctrlClick = [&]( const wxTreeItemId &target ) {
		user.MouseMove( ItemOnScreen( *tree, target ) );
		Pump();
		user.KeyDown( WXK_CONTROL, wxMOD_CONTROL );
		Pump();
		user.MouseClick();
		Pump();
		user.KeyUp( WXK_CONTROL, wxMOD_CONTROL );
		Pump();
	};
	ctrlClick( item["AI/minion.scr"] );
	EXPECT_FALSE( tree->IsSelected( item["AI/minion.scr"] ) );
	EXPECT_TRUE( tree->IsSelected( item["AI/boss.scr"] ) );
	// The script has to go first, since a script and a folder together would be refused.
	tree->UnselectAll();
	tree->SelectItem( item["AI"] );
	ctrlClick( item["Tools"] );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return tree->IsSelected( item["Tools"] ); }, std::chrono::seconds( 5 ) ) );
	EXPECT_TRUE( tree->IsSelected( item["AI"] ) );
}

// Scripts are renamed by no click of the tree, so by no key either.
TEST_F( ScriptTree, F2StartsNoRenameAsNoClickDoes ) {
	VScriptObjectsTreeWnd *tree = new VScriptObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, 6134 );
	EXPECT_FALSE( F2OpensLabelEdit( *tree, Items( *tree )["main.scr"] ) );
}

TEST_F( ScriptTree, DoubleClicksAndMenusArePostedAfterTheHandler ) {
	VScriptObjectsTreeWnd *tree = new VScriptObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, 6134 );
	std::map<std::string, wxTreeItemId> item = Items( *tree );
	Show( tree );
	// The menu event is made by hand and given to the tree's handler. Nothing may be heard until
	// the event loop runs, which shows that the tree posts its own event and does not send it from
	// inside the handler.
	wxTreeEvent menu( wxEVT_TREE_ITEM_MENU, tree, item["main.scr"] );
	Handle( tree, menu );
	EXPECT_TRUE( heard.empty() );
	Pump();
	ASSERT_EQ( CountHeard( wxEVT_SCRIPTOBJECTS_ITEM_MENU ), 1u );
	EXPECT_EQ( heard[0].id, 6134 );
	EXPECT_FALSE( heard[0].duringHandler );

	wxUIActionSimulator mouse;
	mouse.MouseMove( ItemOnScreen( *tree, item["AI"] ) );
	Pump();
	mouse.MouseDblClick();
	Pump();
	EXPECT_EQ( CountHeard( wxEVT_SCRIPTOBJECTS_ITEM_ACTIVATED ), 0u );
	// The position is asked for again because the double click on AI may have opened it and moved
	// the rows below.
	mouse.MouseMove( ItemOnScreen( *tree, item["main.scr"] ) );
	Pump();
	mouse.MouseDblClick();
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return CountHeard( wxEVT_SCRIPTOBJECTS_ITEM_ACTIVATED ) == 1; }, std::chrono::seconds( 5 ) ) );
	// Only a lower bound is checked, as the clicks above select items along the way.
	EXPECT_GE( CountHeard( wxEVT_SCRIPTOBJECTS_SEL_CHANGED ), 1u );
}

} // namespace
} // namespace VGE::TreeTest
