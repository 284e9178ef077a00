// The material and shader pack trees: how packs and their entries are listed, selections, label
// edits, the paths and objects they give, and double clicks.
#include "tree_fixture.h"

#include <deque>
#include <regex>

#include "app/vmodalseam.h"
#include "editor/trees/vmaterialobjectstreewnd.h"
#include "editor/trees/vshaderobjectstreewnd.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/resource/vshaderobjpack.h"

namespace VGE::TreeTest {
namespace {

// Test names and paths come back as VString; turning them into UTF-8 std::string lets gtest
// compare them with plain literals and print them when a check fails.
std::string Text( const VString &text ) {
	return ToWxString( text ).utf8_string();
}

// The page's part: the entries a pack adds and removes reach its tree as the world posts them.
template <typename Pack, typename File, typename Add, typename Remove>
void FollowEntries( VEventConnector &connections, const VStrongRef<VWorld> &world, Add add, Remove remove ) {
	// Both handlers first turn the event data into the event type of this Pack and File and test
	// the result, so data of another type reaches neither callable. The callables are copied into
	// the handlers, which outlive this call, so a tree pointer captured in them must stay good for
	// as long as the connections do.
	connections.Connect( VStrongRef<VEventHandler>( world ), Pack::EventEntryAdd, VEventCallback( [add]( VStrongRef<VEventData> data ) {
		if ( const VStrongRef<VEvent_WorldChildAdd<Pack, File>> added( data ); added.IsValid() ) {
			add( added->key, added->owner.Lock(), added->child );
		}
	} ) );
	connections.Connect(
		VStrongRef<VEventHandler>( world ), Pack::EventEntryRemove, VEventCallback( [remove]( VStrongRef<VEventData> data ) {
			if ( const VStrongRef<VEvent_WorldChildChange<Pack, File>> removed( data ); removed.IsValid() ) {
				// The removal event carries the entry's file as "object" where the add event has
				// "child"; the callable gets the same three arguments, key, pack and file, in
				// either case.
				remove( removed->key, removed->owner.Lock(), removed->object );
			}
		} ) );
}

// Builds the material packs on disk and in the world before each test. A test then calls Make,
// whose tree lists what is there already, and connects FollowRenames or FollowEntries if it wants
// later pack events to reach that tree.
class MaterialTree : public TreeFixture {
protected:
	// Shared/Wood.mtp: oak and pine at the top, birch nested in oak; Top.mtp: stone; and a file
	// Broken.mtp that is no pack.
	void SetUp() override {
		TreeFixture::SetUp();
		std::filesystem::create_directories( root / "data" / "Shared" );
		{
			// The inner scope drops these references to packs and entries before Deliver runs and
			// before a test builds its tree, so the fixture itself holds no pack during the test.
			const VStrongRef<VMaterialObjPack> wood =
				world->CreateMaterialObjPack( VString( "/data/Shared/Wood.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
			ASSERT_TRUE( wood.IsValid() );
			// A null parent puts an entry at the top of the pack; passing oak for birch nests it.
			// The tree shows both at one level, which the Shape checks rely on.
			const VStrongRef<VATDataPackVFile> oak = wood->CreateEntryObject( VString( "oak" ), VStrongRef<VATDataPackVFile>() );
			const VStrongRef<VATDataPackVFile> birch = wood->CreateEntryObject( VString( "birch" ), oak );
			const VStrongRef<VATDataPackVFile> pine = wood->CreateEntryObject( VString( "pine" ), VStrongRef<VATDataPackVFile>() );
			// A fatal failure in SetUp makes gtest skip the test body, so the tests can count on
			// all these entries being present.
			ASSERT_TRUE( oak.IsValid() && birch.IsValid() && pine.IsValid() );
			ASSERT_TRUE( wood->Save() );
			const VStrongRef<VMaterialObjPack> top =
				world->CreateMaterialObjPack( VString( "/data/Top.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
			ASSERT_TRUE( top.IsValid() );
			ASSERT_TRUE( top->CreateEntryObject( VString( "stone" ), VStrongRef<VATDataPackVFile>() ).IsValid() );
			ASSERT_TRUE( top->Save() );
		}
		WriteFile( "/data/Broken.mtp", "not a pack" );
		// Events posted by the setup are delivered here, before a test connects its own handlers,
		// so those see just what the test does.
		Deliver();
	}
	// The frame is the parent window and destroys the tree with itself, so the tests do not delete
	// the pointer. The id given here is the one expected later on the events the tree posts.
	VMaterialObjectsTreeWnd *Make() { return new VMaterialObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, 6085 ); }
	// The path is made of item labels below the root, such as "Shared/Wood.mtp/oak". A missing
	// item fails the test without ending it, as a function that returns a value cannot use ASSERT,
	// and the caller gets an invalid id.
	static wxTreeItemId Item( VMaterialObjectsTreeWnd &tree, const char *path ) {
		const wxTreeItemId item = tree.FindItemByPath( path, tree.GetRootItem() );
		EXPECT_TRUE( item.IsOk() ) << path;
		return item;
	}
	// Reads the pack through the selection, so it changes the selection as a side effect: the item
	// at the path stays selected. The path may name a pack or an entry in it; either gives the
	// pack.
	static VStrongRef<VMaterialObjPack> PackOf( VMaterialObjectsTreeWnd &tree, const char *path ) {
		tree.UnselectAll();
		tree.SelectItem( Item( tree, path ) );
		return tree.GetSelectedPack();
	}
	// The pane's part: a renamed entry's label follows through UpdateMaterialItem.
	void FollowRenames( VMaterialObjectsTreeWnd *tree ) {
		// The tree refuses the label change when an edit ends, so without this connection the old
		// text would stay on the item even after the pack has renamed the entry.
		connections.Connect(
			VStrongRef<VEventHandler>( world ), VMaterialObjPack::EventEntryRename, VEventCallback( [tree]( VStrongRef<VEventData> data ) {
				const VStrongRef<VEvent_WorldChildChange<VMaterialObjPack, VMaterialObjFile>> change( data );
				tree->UpdateMaterialItem( change->key, change->owner.Lock(), change->object );
			} ) );
	}
};

TEST_F( MaterialTree, ListsPacksInFoldersWithEveryEntryBelowThePack ) {
	VMaterialObjectsTreeWnd *tree = Make();
	EXPECT_EQ( ChildLabels( *tree, tree->GetRootItem() ), ( std::set<std::string>{ "Shared", "Top.mtp", "Broken.mtp" } ) );
	// Shape writes an item's label and then its children in braces, in tree order. Birch stands
	// beside oak here although it is nested in oak in the pack: the tree flattens entries to one
	// level.
	EXPECT_EQ( Shape( *tree, Item( *tree, "Shared" ) ), "Shared{Wood.mtp{birch,oak,pine}}" );
	EXPECT_EQ( Shape( *tree, Item( *tree, "Top.mtp" ) ), "Top.mtp{stone}" );
	EXPECT_EQ( tree->GetItemImage( Item( *tree, "Shared/Wood.mtp" ) ), MaterialTreeIcons[PackIcon_Pack].states[0].imageIndex );

	// A pack that cannot be opened keeps its item, with no pack and no entries.
	EXPECT_EQ( Shape( *tree, Item( *tree, "Broken.mtp" ) ), "Broken.mtp" );
	EXPECT_FALSE( PackOf( *tree, "Broken.mtp" ).IsValid() );

	// Adding a listed pack again finds its items again.
	const VStrongRef<VMaterialObjPack> wood = PackOf( *tree, "Shared/Wood.mtp" );
	ASSERT_TRUE( wood.IsValid() );
	// Adding must be repeatable: a second Wood.mtp, or a second set of its three entries, would
	// show up in the Shape check below.
	tree->AddPackItem( VString( "/data/Shared/Wood.mtp" ), wood );
	EXPECT_EQ( Shape( *tree, Item( *tree, "Shared" ) ), "Shared{Wood.mtp{birch,oak,pine}}" );

	// Entries come and go with the pack's events, as the page hands them on; an entry of a pack
	// the tree does not list gets no item.
	FollowEntries<VMaterialObjPack, VMaterialObjFile>(
		connections, world, [tree]( const auto &...event ) { tree->AddMaterialItem( event... ); },
		[tree]( const auto &...event ) { tree->RemoveMaterialItem( event... ); } );
	const VStrongRef<VATDataPackVFile> elm = wood->CreateEntryObject( VString( "elm" ), VStrongRef<VATDataPackVFile>() );
	// This pack is created after the tree was built and is not handed to AddPackItem. Its "ash"
	// event still reaches AddMaterialItem through the connection above, which must then find no
	// pack item and add nothing.
	const VStrongRef<VMaterialObjPack> late =
		world->CreateMaterialObjPack( VString( "/data/Shared/Late.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
	ASSERT_TRUE( late.IsValid() );
	ASSERT_TRUE( late->CreateEntryObject( VString( "ash" ), VStrongRef<VATDataPackVFile>() ).IsValid() );
	Deliver();
	// Elm comes last although the first three are listed as birch, oak, pine: an entry added later
	// goes to the end. Neither Late.mtp nor ash appears.
	EXPECT_EQ( Shape( *tree, Item( *tree, "Shared" ) ), "Shared{Wood.mtp{birch,oak,pine,elm}}" );
	// The reference in elm, kept from its creation, leads back to the entry to remove.
	wood->RemoveEntry( elm->GetEntry() );
	Deliver();
	EXPECT_EQ( Shape( *tree, Item( *tree, "Shared" ) ), "Shared{Wood.mtp{birch,oak,pine}}" );

	// Without a world the tree holds only its root.
	VMaterialObjectsTreeWnd *bare = new VMaterialObjectsTreeWnd( wxWeakRef<VEditorWnd>(), VStrongRef<VWorld>(), frame, 6085 );
	EXPECT_EQ( Shape( *bare, bare->GetRootItem() ), "Materials" );
}

TEST_F( MaterialTree, SelectionHoldsFoldersOrOnePack ) {
	VMaterialObjectsTreeWnd *tree = Make();
	// The paths are in selection order, which is why the folder and its pack are listed both ways
	// round: the answer must not depend on which came first. An empty string stands for an invalid
	// item id, not for the root.
	struct Case {
		std::vector<const char *> selection;
		bool valid;
	};
	const Case cases[] = {
		{ {}, true },
		{ { "Shared/Wood.mtp/oak", "Shared/Wood.mtp/pine" }, true },
		{ { "Shared/Wood.mtp/oak", "Top.mtp/stone" }, false },
		{ { "Shared", "Shared/Wood.mtp" }, false },
		{ { "Shared/Wood.mtp", "Shared" }, false },
		{ { "Shared" }, true },
		{ { "Shared/Wood.mtp", "Shared/Wood.mtp/birch" }, true },
		{ { "" }, false },
	};
	for ( const Case &c : cases ) {
		wxArrayTreeItemIds selection;
		std::string what;
		for ( const char *path : c.selection ) {
			selection.push_back( *path ? Item( *tree, path ) : wxTreeItemId() );
			what += std::string( path ) + " ";
		}
		// The ids are passed in as an array, so the rule is tested apart from what the control has
		// selected. Entries of one pack may go together, also with their own pack, but not with a
		// folder or with another pack's entries.
		EXPECT_EQ( tree->IsSelectionValid( selection ), c.valid ) << what;
	}

	// A Ctrl-click on a material of another pack is refused, one on a sibling is taken.
	tree->ExpandAll();
	Show( tree );
	const wxTreeItemId oak = Item( *tree, "Shared/Wood.mtp/oak" ), pine = Item( *tree, "Shared/Wood.mtp/pine" );
	tree->SelectItem( oak );
	wxUIActionSimulator user;
	// Events are pumped after each step so that the tree sees Ctrl as down when the click arrives.
	// Ctrl is released at the end, or it would still be held for the next click.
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
	ctrlClick( Item( *tree, "Top.mtp/stone" ) );
	// Oak in Wood.mtp and stone in Top.mtp are the third case of the table, now tried with real
	// input. The refusal must also leave the earlier selection as it was.
	EXPECT_FALSE( tree->IsSelected( Item( *tree, "Top.mtp/stone" ) ) );
	EXPECT_TRUE( tree->IsSelected( oak ) );
	ctrlClick( pine );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return tree->IsSelected( pine ); }, std::chrono::seconds( 5 ) ) );
	EXPECT_TRUE( tree->IsSelected( oak ) );
	// A lower bound, since the number of change events for one click is not fixed by this test;
	// what counts is that the accepted change was announced.
	EXPECT_GE( CountHeard( wxEVT_MATERIALOBJECTS_SEL_CHANGED ), 1u );

	// The materials come in tree order, loaded from the pack.
	const VList<VStrongRef<VMaterialObj>> materials = tree->GetSelectedMaterials();
	std::vector<std::string> names;
	for ( auto *node = materials.GetFirst(); node != nullptr; node = node->next ) {
		names.push_back( Text( node->value->GetEntry()->GetName() ) );
	}
	EXPECT_EQ( names, ( std::vector<std::string>{ "oak", "pine" } ) );
}

TEST_F( MaterialTree, SelectedPathsPacksAndFiles ) {
	VMaterialObjectsTreeWnd *tree = Make();
	// With nothing selected the getters give an empty path and invalid references, so callers must
	// test the result before using it.
	EXPECT_EQ( tree->GetSelectedFolderPath(), "" );
	EXPECT_FALSE( tree->GetSelectedPack().IsValid() );
	EXPECT_FALSE( tree->GetSelectedFile().IsValid() );
	tree->SelectItem( Item( *tree, "Shared/Wood.mtp/birch" ) );
	// The folder path is relative to the data folder and ends in a slash, while the pack's own
	// path starts at "/data/". For birch that is "Shared/" against "/data/Shared/Wood.mtp".
	EXPECT_EQ( tree->GetSelectedFolderPath(), "Shared/" );
	ASSERT_TRUE( tree->GetSelectedFile().IsValid() );
	EXPECT_EQ( Text( tree->GetSelectedFile()->GetName() ), "birch" );
	EXPECT_EQ( Text( tree->GetSelectedPack()->GetPath() ), "/data/Shared/Wood.mtp" );
	// SelectItem may add to the selection in a tree that allows several, so the old one is cleared
	// before each new item.
	tree->UnselectAll();
	tree->SelectItem( Item( *tree, "Shared/Wood.mtp" ) );
	EXPECT_EQ( tree->GetSelectedFolderPath(), "Shared/" );
	EXPECT_FALSE( tree->GetSelectedFile().IsValid() );
	EXPECT_TRUE( tree->GetSelectedPack().IsValid() );
	// Selecting a pack does not stand for selecting the materials in it: the list stays empty
	// although Wood.mtp has three.
	EXPECT_TRUE( tree->GetSelectedMaterials().GetCount() == 0u );
	tree->UnselectAll();
	tree->SelectItem( Item( *tree, "Shared" ) );
	EXPECT_EQ( tree->GetSelectedFolderPath(), "Shared/" );
	tree->UnselectAll();
	tree->SelectItem( Item( *tree, "Top.mtp/stone" ) );
	// A pack directly in the data folder gives the same empty path as no selection at all, so the
	// path alone cannot tell the two apart.
	EXPECT_EQ( tree->GetSelectedFolderPath(), "" );
}

TEST_F( MaterialTree, F2StartsARenameAsASlowSecondClickDoes ) {
	VMaterialObjectsTreeWnd *tree = Make();
	EXPECT_TRUE( F2OpensLabelEdit( *tree, Item( *tree, "Shared/Wood.mtp/pine" ) ) );
}

// A click on the selected material, F2 at once and the new name typed at a typist's pace: the
// slow second click's own edit, due half a second after the click, does not start anew over
// F2's, which took the keys typed by then as the name and left the rest to another edit. One
// rename, to the whole name typed.
TEST_F( MaterialTree, F2RightAfterAClickOnTheSelectedMaterialKeepsEveryTypedKey ) {
	VMaterialObjectsTreeWnd *tree = Make();
	FollowRenames( tree );
	const VStrongRef<VMaterialObjPack> wood = PackOf( *tree, "Shared/Wood.mtp" );
	ASSERT_TRUE( wood.IsValid() );
	tree->ExpandAll();
	Show( tree );
	const wxTreeItemId pine = Item( *tree, "Shared/Wood.mtp/pine" );
	tree->SelectItem( pine );
	// Simulated keys go to whatever window has the keyboard, so the test stops here if the tree
	// does not get it, rather than type elsewhere.
	tree->SetFocus();
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return tree->HasFocus(); }, std::chrono::seconds( 5 ) ) ) << "the tree did not get the keyboard";
	wxUIActionSimulator user;
	user.MouseMove( ItemOnScreen( *tree, pine ) );
	Pump();
	// No pump between the click and F2: both are sent at once, so F2 comes well before the half
	// second after which the click would open its own edit.
	user.MouseClick();
	user.Char( WXK_F2 );
	for ( const char c : std::string( "larch" ) ) {
		// Five letters at 150 ms each take about 750 ms, so the click's half second runs out in
		// the middle of the word. Waiting in PumpUntil rather than sleeping keeps the event loop
		// running, which lets a late edit really start if it is going to.
		const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds( 150 );
		AppTest::PumpUntil( [&] { return std::chrono::steady_clock::now() >= next; }, std::chrono::seconds( 1 ) );
		user.Char( c );
	}
	user.Char( WXK_RETURN );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return tree->GetEditControl() == nullptr; }, std::chrono::seconds( 5 ) ) )
		<< "Return left an edit box open";
	Deliver();
	EXPECT_EQ( tree->GetItemText( pine ), "larch" );
	// The label alone would not show a rename done in two parts; a count of one proves the whole
	// word went in as a single step.
	EXPECT_EQ( wood->GetUndoCount(), 1u );
}

TEST_F( MaterialTree, LabelEditsRenameMaterialsAsUndoableSteps ) {
	VMaterialObjectsTreeWnd *tree = Make();
	FollowRenames( tree );
	const VStrongRef<VMaterialObjPack> wood = PackOf( *tree, "Shared/Wood.mtp" );
	ASSERT_TRUE( wood.IsValid() );

	// Only a live material may be edited.
	for ( const char *path : { "Shared", "Shared/Wood.mtp", "Broken.mtp" } ) {
		// The event is built by hand and given straight to the tree, so its verdict can be read as
		// soon as Handle returns, with no edit box and no real input.
		wxTreeEvent begin( wxEVT_TREE_BEGIN_LABEL_EDIT, tree, Item( *tree, path ) );
		Handle( tree, begin );
		EXPECT_FALSE( begin.IsAllowed() ) << path;
	}
	// The root has its own check because Item looks up paths below it.
	wxTreeEvent beginRoot( wxEVT_TREE_BEGIN_LABEL_EDIT, tree, tree->GetRootItem() );
	Handle( tree, beginRoot );
	EXPECT_FALSE( beginRoot.IsAllowed() );
	const wxTreeItemId pine = Item( *tree, "Shared/Wood.mtp/pine" );
	wxTreeEvent begin( wxEVT_TREE_BEGIN_LABEL_EDIT, tree, pine );
	Handle( tree, begin );
	EXPECT_TRUE( begin.IsAllowed() );

	// Ends an edit of pine with the given label and then delivers the pack's events, so a check
	// after the call sees the final label. The id in pine stays good through the renames, while
	// its path would not.
	const auto endEdit = [&]( const char *label, bool cancelled ) {
		wxTreeEvent end( wxEVT_TREE_END_LABEL_EDIT, tree, pine );
		end.SetLabel( label );
		end.SetEditCanceled( cancelled );
		Handle( tree, end );
		EXPECT_FALSE( end.IsAllowed() ); // the label follows the pack's event, never the edit
		Deliver();
	};
	// The current name, or a cancelled edit: nothing happens and nothing is recorded.
	endEdit( "pine", false );
	endEdit( "spruce", true );
	// An empty history shows that the unchanged name was not passed on as a rename to itself.
	EXPECT_FALSE( wood->CanUndo() );
	EXPECT_EQ( tree->GetItemText( pine ), "pine" );

	// A sibling's name: the pack's unique form of it.
	endEdit( "oak", false );
	// The pattern accepts "oak" with any number in brackets, such as "oak(1)", since the choice of
	// number belongs to the pack. The plain "oak" would not match.
	EXPECT_TRUE( std::regex_match( tree->GetItemText( pine ).utf8_string(), std::regex( R"(oak\(\d+\))" ) ) ) << tree->GetItemText( pine );
	EXPECT_EQ( wood->GetUndoCount(), 1u );
	// Undo and Redo are called on the pack, not on the tree: the label changes back through the
	// same rename event as after an edit.
	wood->Undo();
	Deliver();
	EXPECT_EQ( tree->GetItemText( pine ), "pine" );
	wood->Redo();
	Deliver();
	EXPECT_TRUE( std::regex_match( tree->GetItemText( pine ).utf8_string(), std::regex( R"(oak\(\d+\))" ) ) );
}

// Another program renamed or deleted an entry (one this side holds unsaved is kept as the file
// no longer lists it); a rename of it here reads the pack again (Yes), then fails with a box
// naming the entry: the file keeps every byte that program wrote, and the pack's history
// records no step.
TEST_F( MaterialTree, ARenameOfAnEntryAnotherProgramRenamedOrDeletedFailsAndRecordsNothing ) {
	VMaterialObjectsTreeWnd *tree = Make();
	std::vector<std::string> boxes;
	std::deque<int> answers;
	// Message boxes are answered from the queue, front first, and their texts kept. A box beyond
	// the planned answers gets Cancel, so the test does not wait for a user, and its text still
	// makes the comparison below fail.
	SetMessageAnswerer( [&]( const wxString &message, const wxString &, long ) {
		boxes.push_back( message.utf8_string() );
		if ( answers.empty() ) {
			return static_cast<int>( wxCANCEL );
		}
		const int answer = answers.front();
		answers.pop_front();
		return answer;
	} );
	// "item" is the path in the tree and "pack" the path in the world. "name" and "parent" find
	// the entry inside a pack, since the tree path leaves out the nesting: birch is under oak
	// there.
	struct Case {
		const char *item;
		const char *pack;
		const char *name;
		const char *parent; // of the entry, in its pack; null at the top
		bool renamedThere;	// else deleted there
		bool editedHere;
	};
	const Case cases[] = {
		{ "Shared/Wood.mtp/pine", "/data/Shared/Wood.mtp", "pine", nullptr, false, false },
		{ "Top.mtp/stone", "/data/Top.mtp", "stone", nullptr, true, false },
		{ "Shared/Wood.mtp/birch", "/data/Shared/Wood.mtp", "birch", "oak", false, true },
	};
	// The rows share one tree and its packs: the third works on Wood.mtp after the first has had
	// pine deleted from it. Each row therefore reads its own undo count and file bytes instead of
	// assuming a fresh start.
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.item );
		const VStrongRef<VMaterialObjPack> pack = PackOf( *tree, c.item );
		ASSERT_TRUE( pack.IsValid() );
		// Takes the pack as an argument because the same lookup runs in this world's pack and in
		// the other world's copy, each with entries of its own. The parent is found first, in that
		// same pack.
		const auto entryIn = [&c]( const VStrongRef<VMaterialObjPack> &in ) {
			const VStrongRef<VATDataPackFile> parent =
				c.parent != nullptr ? in->FindEntry( VString( c.parent ), {} ) : VStrongRef<VATDataPackFile>();
			return in->FindEntry( VString( c.name ), parent );
		};
		// Held for the whole row, so the entry's name can still be read after the pack has dropped
		// it.
		const VStrongRef<VATDataPackFile> entry = entryIn( pack );
		ASSERT_TRUE( entry.IsValid() );
		// The strong reference keeps the entry's object alive to the end of the row. The task
		// added below has two empty actions: it is there to leave the entry with unsaved work, not
		// to change its content.
		const VStrongRef<VATDataPackVFile> edited = c.editedHere ? entry->GetObject() : VStrongRef<VATDataPackVFile>();
		if ( c.editedHere )
			entry->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
		// Skips the leading slash: "/data/Top.mtp" becomes "data/Top.mtp". Joining a path that
		// starts with a slash would throw away the root folder on the left.
		const std::filesystem::path file = root / ( c.pack + 1 );
		{
			// A second world on the same root folder plays the other program. It loads its own
			// copy of the pack, so this side's pack and tree hear nothing of the change.
			const VStrongRef<VWorld> elsewhere( new VWorld( VString( root.string().c_str() ), {}, {} ) );
			const VStrongRef<VMaterialObjPack> other = elsewhere->LoadMaterialObjPack( VString( c.pack ), 0, {} );
			ASSERT_TRUE( other.IsValid() );
			if ( c.renamedThere ) {
				EXPECT_EQ( Text( other->RenameEntry( entryIn( other ), VString( "moved" ) ) ), "moved" );
			} else {
				EXPECT_TRUE( other->RemoveEntry( entryIn( other ) ) );
			}
			other->Close();
			elsewhere->ClearQueues();
		}
		// Moves the file's time two seconds on, so that the change can be seen even where file
		// times are too coarse to tell apart two writes made within one quick test.
		std::filesystem::last_write_time( file, std::filesystem::last_write_time( file ) + std::chrono::seconds( 2 ) );
		std::ifstream in( file, std::ios::binary );
		// Taken once the other world is gone and before the rename is tried, so these are exactly
		// the bytes that must survive it.
		const std::string theirs( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
		const uint64_t steps = pack->GetUndoCount();

		boxes.clear();
		// Yes answers the question whether to save into the changed file, which leads on to the
		// attempt; OK closes the failure box that follows.
		answers.assign( { wxYES, wxOK } );
		wxTreeEvent end( wxEVT_TREE_END_LABEL_EDIT, tree, Item( *tree, c.item ) );
		end.SetLabel( "spruce" );
		Handle( tree, end );
		Deliver();
		const std::vector<std::string> expected = {
			std::string( c.pack ) + " was changed by another program since it was opened. Save into it? What that program wrote is kept.",
			std::string( "Failed to rename material " ) + c.name + " in the pack " + c.pack +
				": it is no longer in the pack (renamed or deleted by the other program)!",
		};
		// Comparing the whole list checks the wording, the order and the number of boxes at once.
		EXPECT_EQ( boxes, expected );
		// Compared with the count from before the attempt, not with zero, because the pack may
		// already have steps, as in the row with an unsaved edit.
		EXPECT_EQ( pack->GetUndoCount(), steps ) << "a step was recorded";
		EXPECT_NE( Text( entry->GetName() ), "spruce" );
		std::ifstream after( file, std::ios::binary );
		EXPECT_EQ( std::string( ( std::istreambuf_iterator<char>( after ) ), std::istreambuf_iterator<char>() ), theirs );
	}
	// The answerer refers to boxes and answers, which are local to this test, so it is taken out
	// before they go.
	SetMessageAnswerer( {} );
}

TEST_F( MaterialTree, DoubleClicksActivateMaterialsOnlyAndMenusArePosted ) {
	VMaterialObjectsTreeWnd *tree = Make();
	tree->ExpandAll();
	Show( tree );
	wxTreeEvent menu( wxEVT_TREE_ITEM_MENU, tree, Item( *tree, "Top.mtp" ) );
	Handle( tree, menu );
	Pump();
	ASSERT_EQ( CountHeard( wxEVT_MATERIALOBJECTS_ITEM_MENU ), 1u );
	// The tree must post its menu event rather than send it: it is heard during the pump, after
	// the tree's handler has returned.
	EXPECT_FALSE( heard.back().duringHandler );
	EXPECT_EQ( heard.back().id, 6085 );

	wxUIActionSimulator mouse;
	// Takes a screen point instead of an item so that the empty part of the window can be clicked
	// too.
	const auto doubleClick = [&]( const wxPoint &at ) {
		mouse.MouseMove( at );
		Pump();
		mouse.MouseDblClick();
		Pump();
	};
	doubleClick( ItemOnScreen( *tree, Item( *tree, "Top.mtp" ) ) );
	doubleClick( ItemOnScreen( *tree, Item( *tree, "Shared" ) ) );
	// Ten pixels above the bottom edge of the client area, below the few items of this tree, so
	// the click hits no item.
	doubleClick( tree->ClientToScreen( wxPoint( 200, tree->GetClientSize().y - 10 ) ) );
	// A pack does not activate in this tree, unlike in the shader objects tree, where a double
	// click on one does.
	EXPECT_EQ( CountHeard( wxEVT_MATERIALOBJECTS_ITEM_ACTIVATED ), 0u );
	doubleClick( ItemOnScreen( *tree, Item( *tree, "Top.mtp/stone" ) ) );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return CountHeard( wxEVT_MATERIALOBJECTS_ITEM_ACTIVATED ) == 1; }, std::chrono::seconds( 5 ) ) );
}

} // namespace
} // namespace VGE::TreeTest

namespace VGE::TreeTest {
namespace {

// The shader counterpart of the material fixture, used for two trees: one lists pack entries, the
// other groups them by name. Item and SelectOnly take the common base control so that they serve
// both.
class ShaderTrees : public TreeFixture {
protected:
	// Shaders/Mesh.shp: x_mesh_vs.hlsl, x_mesh_fs.hlsl and y_mesh_vs.hlsl; Other.shp:
	// z_post_fs.hlsl; and a file Broken.shp that is no pack.
	void SetUp() override {
		TreeFixture::SetUp();
		std::filesystem::create_directories( root / "data" / "Shaders" );
		for ( const auto &[path, names] : std::vector<std::pair<const char *, std::vector<const char *>>>{
				  { "/data/Shaders/Mesh.shp", { "x_mesh_vs.hlsl", "x_mesh_fs.hlsl", "y_mesh_vs.hlsl" } },
				  { "/data/Other.shp", { "z_post_fs.hlsl" } } } ) {
			const VStrongRef<VShaderObjPack> pack =
				world->CreateShaderObjPack( VString( path ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
			ASSERT_TRUE( pack.IsValid() ) << path;
			// Keeps each created object referenced until the pack has been saved.
			std::vector<VStrongRef<VATDataPackVFile>> objects;
			for ( const char *name : names ) {
				objects.push_back( pack->CreateEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ) );
				ASSERT_TRUE( objects.back().IsValid() ) << name;
			}
			ASSERT_TRUE( pack->Save() );
		}
		WriteFile( "/data/Broken.shp", "not a pack" );
		Deliver();
	}
	static wxTreeItemId Item( VCommonTreeCtrl &tree, const char *path ) {
		const wxTreeItemId item = tree.FindItemByPath( path, tree.GetRootItem() );
		EXPECT_TRUE( item.IsOk() ) << path;
		return item;
	}
	static void SelectOnly( VCommonTreeCtrl &tree, const char *path ) {
		tree.UnselectAll();
		tree.SelectItem( Item( tree, path ) );
	}
};

TEST_F( ShaderTrees, ObjectsTreeListsEntriesAndNamesTreeGroupsThemByBaseName ) {
	VShaderObjectsTreeWnd *objects = new VShaderObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame );
	VShaderNamesTreeWnd *names = new VShaderNamesTreeWnd( wxWeakRef<VEditorWnd>(), world, frame );
	// No id is passed to the constructor, so this is the tree's default; the double click test
	// expects it on the events.
	EXPECT_EQ( objects->GetId(), 6112 );
	EXPECT_EQ( ChildLabels( *objects, objects->GetRootItem() ), ( std::set<std::string>{ "Shaders", "Other.shp" } ) );
	EXPECT_EQ( ChildLabels( *objects, Item( *objects, "Shaders/Mesh.shp" ) ),
		( std::set<std::string>{ "x_mesh_vs.hlsl", "x_mesh_fs.hlsl", "y_mesh_vs.hlsl" } ) );
	// The pack the registry cannot give: no item in the objects tree, a bare one in the names tree.
	EXPECT_EQ( ChildLabels( *names, names->GetRootItem() ), ( std::set<std::string>{ "Shaders", "Other.shp", "Broken.shp" } ) );
	EXPECT_EQ( Shape( *names, Item( *names, "Broken.shp" ) ), "Broken.shp" );
	// The name is the part before the first underscore: x_mesh_vs.hlsl and x_mesh_fs.hlsl share
	// the one item "x", and y_mesh_vs.hlsl gives "y".
	EXPECT_EQ( ChildLabels( *names, Item( *names, "Shaders/Mesh.shp" ) ), ( std::set<std::string>{ "x", "y" } ) );
	EXPECT_EQ( Shape( *names, Item( *names, "Other.shp" ) ), "Other.shp{z}" );

	SelectOnly( *names, "Shaders/Mesh.shp/x" );
	EXPECT_EQ( Text( names->GetSelectedPackPath() ), "/data/Shaders/Mesh.shp" );
	EXPECT_EQ( Text( names->GetSelectedShaderName() ), "x" );
	// A pack item gives its path but no shader name, and the folder selected after it gives
	// neither, so an empty name with a path means the pack itself.
	SelectOnly( *names, "Shaders/Mesh.shp" );
	EXPECT_EQ( Text( names->GetSelectedPackPath() ), "/data/Shaders/Mesh.shp" );
	EXPECT_EQ( Text( names->GetSelectedShaderName() ), "" );
	SelectOnly( *names, "Shaders" );
	EXPECT_EQ( Text( names->GetSelectedPackPath() ), "" );

	// Once every entry of a name is gone, the name item gives no name.
	SelectOnly( *names, "Shaders/Mesh.shp/x" );
	// Loaded through the same world the trees were given, so the removals below are made in the
	// pack that the names tree looks at.
	const VStrongRef<VShaderObjPack> mesh = world->LoadShaderObjPack( VString( "/data/Shaders/Mesh.shp" ), LoadFlag_KeepPresent, {} );
	ASSERT_TRUE( mesh.IsValid() );
	for ( const char *name : { "x_mesh_vs.hlsl", "x_mesh_fs.hlsl" } ) {
		const VStrongRef<VATDataPackFile> entry = mesh->FindEntry( VString( name ), VStrongRef<VATDataPackFile>() );
		ASSERT_TRUE( entry.IsValid() ) << name;
		mesh->RemoveEntry( entry );
	}
	// Clears the undo history as well, so that no step in it can still hold the removed entries.
	mesh->ClearHistory();
	Deliver();
	// The item is still the selected one, yet it gives no name: the answer depends on the pack's
	// present entries and not on the label.
	EXPECT_EQ( Text( names->GetSelectedShaderName() ), "" );
	// The objects tree drops the entries only through the pane's calls.
	EXPECT_EQ( ChildLabels( *objects, Item( *objects, "Shaders/Mesh.shp" ) ).size(), 3u );
}

TEST_F( ShaderTrees, ObjectsTreeSelectionsPathsAndRenames ) {
	VShaderObjectsTreeWnd *tree = new VShaderObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame );
	const char *vs = "Shaders/Mesh.shp/x_mesh_vs.hlsl";
	struct Case {
		std::vector<const char *> selection;
		bool valid;
	};
	const Case cases[] = {
		{ {}, true },
		{ { vs, "Shaders/Mesh.shp/x_mesh_fs.hlsl" }, true },
		{ { vs, "Other.shp/z_post_fs.hlsl" }, false },
		{ { "Shaders", "Shaders/Mesh.shp" }, false },
		{ { "Shaders/Mesh.shp", vs }, true },
		{ { "Shaders" }, true },
		{ { "" }, false },
	};
	for ( const Case &c : cases ) {
		wxArrayTreeItemIds selection;
		std::string what;
		for ( const char *path : c.selection ) {
			selection.push_back( *path ? Item( *tree, path ) : wxTreeItemId() );
			what += std::string( path ) + " ";
		}
		EXPECT_EQ( tree->IsSelectionValid( selection ), c.valid ) << what;
	}

	EXPECT_EQ( tree->GetSelectedFolderPath(), "" );
	SelectOnly( *tree, "Shaders/Mesh.shp" );
	EXPECT_FALSE( tree->GetSelectedFile().IsValid() );
	ASSERT_TRUE( tree->GetSelectedPack().IsValid() );
	EXPECT_EQ( Text( tree->GetSelectedPack()->GetPath() ), "/data/Shaders/Mesh.shp" );
	SelectOnly( *tree, "Shaders" );
	EXPECT_EQ( tree->GetSelectedFolderPath(), "Shaders/" );
	EXPECT_FALSE( tree->GetSelectedPack().IsValid() );
	SelectOnly( *tree, vs );
	EXPECT_EQ( tree->GetSelectedFolderPath(), "Shaders/" );
	ASSERT_TRUE( tree->GetSelectedFile().IsValid() );
	const VList<VStrongRef<VShaderObj>> shaders = tree->GetSelectedShaders();
	ASSERT_EQ( shaders.GetCount(), 1u );
	EXPECT_EQ( Text( shaders.GetFirst()->value->GetEntry()->GetName() ), "x_mesh_vs.hlsl" );

	// Renames go through the pack, record nothing, and the label follows the pack's event.
	connections.Connect(
		VStrongRef<VEventHandler>( world ), VShaderObjPack::EventEntryRename, VEventCallback( [tree]( VStrongRef<VEventData> data ) {
			const VStrongRef<VEvent_WorldChildChange<VShaderObjPack, VShaderObjFile>> change( data );
			tree->UpdateShaderItem( change->key, change->owner.Lock(), change->object );
		} ) );
	// Kept as an id because the rename below changes the label, after which the path in vs would
	// find nothing.
	const wxTreeItemId item = Item( *tree, vs );
	for ( const char *path : { "Shaders", "Shaders/Mesh.shp" } ) {
		wxTreeEvent begin( wxEVT_TREE_BEGIN_LABEL_EDIT, tree, Item( *tree, path ) );
		Handle( tree, begin );
		EXPECT_FALSE( begin.IsAllowed() ) << path;
	}
	wxTreeEvent begin( wxEVT_TREE_BEGIN_LABEL_EDIT, tree, item );
	Handle( tree, begin );
	EXPECT_TRUE( begin.IsAllowed() );
	// The first label is the current name and changes nothing; the second is a real rename. In
	// both rounds the text is checked before Deliver and must still be the old one, which shows
	// that the label waits for the event.
	for ( const char *label : { "x_mesh_vs.hlsl", "w_mesh_vs.hlsl" } ) {
		wxTreeEvent end( wxEVT_TREE_END_LABEL_EDIT, tree, item );
		end.SetLabel( label );
		Handle( tree, end );
		EXPECT_FALSE( end.IsAllowed() );
		EXPECT_EQ( tree->GetItemText( item ), "x_mesh_vs.hlsl" );
		Deliver();
	}
	EXPECT_EQ( tree->GetItemText( item ), "w_mesh_vs.hlsl" );
	EXPECT_EQ( Text( tree->GetSelectedFile()->GetName() ), "w_mesh_vs.hlsl" );
	// Unlike a material rename, which adds one undo step, a shader rename leaves the pack with
	// nothing to undo.
	EXPECT_FALSE( tree->GetSelectedPack()->CanUndo() );

	// The pane's calls add and remove entry items when the pack's events arrive.
	FollowEntries<VShaderObjPack, VShaderObjFile>(
		connections, world, [tree]( const auto &...event ) { tree->AddShaderItem( event... ); },
		[tree]( const auto &...event ) { tree->RemoveShaderItem( event... ); } );
	const VStrongRef<VShaderObjPack> other = world->LoadShaderObjPack( VString( "/data/Other.shp" ), LoadFlag_KeepPresent, {} );
	// The reference keeps the removed entry alive, so that RestoreEntry can put the very same one
	// back.
	const VStrongRef<VATDataPackFile> z = other->FindEntry( VString( "z_post_fs.hlsl" ), VStrongRef<VATDataPackFile>() );
	other->RemoveEntry( z );
	Deliver();
	EXPECT_EQ( Shape( *tree, Item( *tree, "Other.shp" ) ), "Other.shp" );
	// The null parent restores the entry at the top of the pack. Its item returns through the add
	// connection, just as for a new entry.
	ASSERT_TRUE( other->RestoreEntry( z, VStrongRef<VATDataPackFile>() ) );
	Deliver();
	EXPECT_EQ( Shape( *tree, Item( *tree, "Other.shp" ) ), "Other.shp{z_post_fs.hlsl}" );
}

TEST_F( ShaderTrees, DoubleClicksActivatePacksAndEntriesNotFolders ) {
	VShaderObjectsTreeWnd *tree = new VShaderObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame );
	tree->ExpandAll();
	Show( tree );
	wxUIActionSimulator mouse;
	const auto doubleClick = [&]( const char *path ) {
		mouse.MouseMove( ItemOnScreen( *tree, Item( *tree, path ) ) );
		Pump();
		mouse.MouseDblClick();
		Pump();
	};
	// The folder comes first, while the count is still zero, so the single activation counted
	// afterwards can be put down to the pack.
	doubleClick( "Shaders" );
	EXPECT_EQ( CountHeard( wxEVT_SHADEROBJECTS_ITEM_ACTIVATED ), 0u );
	doubleClick( "Shaders/Mesh.shp" );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return CountHeard( wxEVT_SHADEROBJECTS_ITEM_ACTIVATED ) == 1; }, std::chrono::seconds( 5 ) ) );
	EXPECT_EQ( heard.back().id, 6112 );
	wxTreeEvent menu( wxEVT_TREE_ITEM_MENU, tree, Item( *tree, "Other.shp" ) );
	// As in the material tree, the menu event must arrive in the pump after the handler has
	// returned, not from inside it.
	Handle( tree, menu );
	Pump();
	EXPECT_EQ( CountHeard( wxEVT_SHADEROBJECTS_ITEM_MENU ), 1u );
	EXPECT_FALSE( heard.back().duringHandler );
}

} // namespace
} // namespace VGE::TreeTest
