// The complex-object editor's commands on the pane's rig: menus read after the toolkit's
// update-UI pass, undo and delete, saving, and the long mesh commands behind the progress
// dialog, with the world's workers running and stopped.
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include <wx/menu.h>
#include <wx/progdlg.h>

#include "app/vmodalseam.h"
#include "common/filesizelimit.h"
#include "complex_editor_fixture.h"
#include "editor/shell/veditorevents.h"
#include "editor/shell/veditorids.h"
#include "editor_view_fixture.h"
#include "engine/geometry/vgeometryobj.h"
#include "engine/geometry/vmeshobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vrefobj.h"
#include "progress_steps.h"
#include "scene_file_bytes.h"

namespace VGE {
namespace {

using namespace ComplexEditorTest;

// clang-format off
struct Item {
	std::string				label;           // "-" for a separator
	int						id;
	bool					check;
	bool					enabled;
	bool					checked;
	std::string				help;
};
// clang-format on

using DialogTitles = EditorTest::ProgressTitles;

// The copy goes on the heap because the strong reference takes ownership of the array. Callers
// name T themselves, as in Array<float>( { 0, 1 } ), so that whole-number literals become the
// element type the mesh calls want.
template <class T>
VStrongRef<T[]> Array( std::initializer_list<T> values ) {
	T *copy = new T[values.size()];
	std::copy( values.begin(), values.end(), copy );
	return VStrongRef<T[]>( copy );
}

// Reads in binary so that every byte counts in a comparison. A file that cannot be opened gives an
// empty vector, not an error, so a test that needs the file to exist must check for emptiness
// itself.
std::vector<char> Bytes( const std::filesystem::path &path ) {
	std::ifstream in( path, std::ios::binary );
	return std::vector<char>( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

class ComplexCommands : public ComplexEditorFixture {
protected:
	void SetUp() override {
		ComplexEditorFixture::SetUp();
		// A skip inside the base SetUp only returns from that function, so it has to be asked for
		// here before anything uses the world.
		if ( IsSkipped() ) {
			return;
		}
		// The model has to be on disk before the pane is made, because the tree lists the files it
		// finds at that moment. The messages are emptied last, so that tests can compare the whole
		// list of boxes with what their own commands showed.
		WriteMeshModel();
		Deliver();
		MakePane();
		AppTest::TakeMessagesShown();
	}
	void TearDown() override {
		// A test's answerer captures that test's locals by reference, so it must not outlive the
		// test body.
		SetPopupAnswerer( VPopupAnswerer() );
		// One test releases the world itself, so it may already be gone here. Otherwise the
		// workers stop before the base fixture takes down what they could still be using.
		if ( world.IsValid() ) {
			world->StopTaskProcessors();
		}
		ComplexEditorFixture::TearDown();
	}
	// "/data/Models/mesh.mdl": an indexed quad with UVs, an expanded quad, a quad without UVs and a
	// layer.
	void WriteMeshModel() {
		const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( "/data/Models/mesh.mdl" ) ) );
		model->SetName( VString( "Mesh" ) );
		const VStrongRef<VBasicObj> layer = model->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() );
		Quad( layer, "Indexed", true, true );
		Quad( layer, "Flat", false, true );
		Quad( layer, "Bare", true, false );
		// The qualified name picks this Save without virtual dispatch.
		// SaveWritesTheEnginesBytesAndReportsAFailure makes the same call to get the bytes it
		// compares the editor's file with.
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	// Builds a unit square in the z = 0 plane from two triangles. Indexed, it has 4 vertices and
	// the triangles 0,1,2 and 0,2,3. Expanded, it has 6 vertices, with the corners (0,0,0) and
	// (1,1,0) written twice. An ASSERT that fails in here leaves only this helper, not the test
	// that called it.
	static void Quad( const VStrongRef<VBasicObj> &parent, const char *name, bool indexed, bool uvs ) {
		const VStrongRef<VGeometryObj> quad( parent->CreateChildObj( VString( name ), VGeometryObj::ClassId() ) );
		if ( indexed ) {
			quad->SetVertices( 4, Array<float>( { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 } ) );
			ASSERT_TRUE( quad->SetTriangles( 2, Array<uint32_t>( { 0, 1, 2, 0, 2, 3 } ) ) );
			if ( uvs ) {
				ASSERT_TRUE( quad->SetStream( VMeshObj::Stream_TexCoords, Array<float>( { 0, 0, 1, 0, 1, 1, 0, 1 } ) ) );
			}
		} else {
			quad->SetVertices( 6, Array<float>( { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0 } ) );
			if ( uvs ) {
				// Two floats for each of the 6 vertices. The repeated corners repeat their UVs
				// too, so they are equal in every stream, and compacting can bring the mesh down
				// to 4 vertices.
				ASSERT_TRUE( quad->SetStream( VMeshObj::Stream_TexCoords, Array<float>( { 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1 } ) ) );
			}
		}
		quad->UpdateBounds();
	}
	// Looks the mesh up afresh in the model the pane shows now, so the same name finds another
	// mesh, or none, once another model is chosen.
	VStrongRef<VGeometryObj> Mesh( const char *name ) {
		return VStrongRef<VGeometryObj>( Child( VStrongRef<VBasicObj>( Shown() ), ( std::string( "Layer/" ) + name ).c_str() ) );
	}

	std::vector<Item> Read( wxMenu &menu ) {
		// The enabled and checked states are set by update-UI handlers, so this pass has to run
		// before the items are read. Without it they would show the states the menu was built
		// with.
		menu.UpdateUI( pane );
		std::vector<Item> items;
		for ( wxMenuItem *item : menu.GetMenuItems() ) {
			if ( item->IsSeparator() ) {
				items.push_back( { "-", item->GetId(), false, true, false, "" } );
			} else {
				// The check state is asked of checkable items only, since wxWidgets does not allow
				// IsChecked on a plain item.
				items.push_back( { item->GetItemLabel().utf8_string(), item->GetId(), item->IsCheckable(), item->IsEnabled(),
					item->IsCheckable() && item->IsChecked(), item->GetHelp().utf8_string() } );
			}
		}
		return items;
	}
	std::vector<Item> ReadMenu( int toolId ) {
		// The menu is attached to no window, so the caller owns it and frees it here. An id that
		// is no menu's must still give a menu, an empty one, because the result is dereferenced at
		// once.
		std::unique_ptr<wxMenu> menu( pane->BuildMenu( toolId ) );
		return Read( *menu );
	}
	// Joins the labels in menu order, so one string checks the order, the separators and the
	// number of items together: a separator, Delete and a separator read "-|&Delete|-", and an
	// empty menu reads "".
	static std::string Labels( const std::vector<Item> &items ) {
		std::string out;
		for ( const Item &item : items ) {
			out += ( out.empty() ? "" : "|" ) + item.label;
		}
		return out;
	}
	// The Save command and the frame's SaveAll each ask the question, and its No leaves the file's
	// bytes and the model's changes.
	void ExpectEachNoKeepsTheFile(
		const std::vector<wxString> &question, const std::filesystem::path &file, const std::vector<char> &bytes ) {
		// The answer is queued before the command because the box opens and closes inside Send.
		// Taking the messages empties the list, so the second comparison sees the question of
		// SaveAll alone and would notice a box shown twice.
		AppTest::QueueMessageAnswer( wxNO );
		Send( pane, VEditorId::kSaveComplexObject );
		EXPECT_EQ( AppTest::TakeMessagesShown(), question );
		EXPECT_EQ( Bytes( file ), bytes );
		EXPECT_TRUE( Shown()->IsModified() );
		AppTest::QueueMessageAnswer( wxNO );
		pane->SaveAll();
		EXPECT_EQ( AppTest::TakeMessagesShown(), question );
		EXPECT_EQ( Bytes( file ), bytes );
		// SaveAll answered with No must leave the pane unsaved, or the frame could close over the
		// model's changes.
		EXPECT_FALSE( pane->IsSaved() );
	}
	void Send( wxWindow *window, int id ) {
		wxCommandEvent event( wxEVT_MENU, id );
		event.SetEventObject( window );
		// ProcessEvent runs the handlers before it returns, so a command's effects, its boxes and
		// its progress dialog are over when Send returns. As a command event it also climbs to the
		// parents, so one sent to the tree can be handled by the pane.
		window->GetEventHandler()->ProcessEvent( event );
	}
};

TEST_F( ComplexCommands, ObjectMenuFollowsTheTreeSelection ) {
	// With no model chosen only the two separators remain.
	EXPECT_EQ( Labels( ReadMenu( VEditorId::kComplexObjectsMenu ) ), "-|-" );
	ChooseModel( kFirstPath );
	const std::string commands = "&Update Bounding Info|&Compact|&Expand|Compute &Normals|Compute &TBN";
	Choose( FileItem( kFirstPath ) );
	Settle();
	std::vector<Item> items = ReadMenu( VEditorId::kComplexObjectsMenu );
	EXPECT_EQ( Labels( items ), "-|" + commands + "|-" );
	for ( const Item &item : items ) {
		EXPECT_EQ( item.help, "" ) << item.label;
		EXPECT_TRUE( item.enabled ) << item.label;
	}
	const VStrongRef<VBasicObj> b = Child( VStrongRef<VBasicObj>( Shown() ), "Layer/B" );
	b->SetName( VString( "Bee" ) );
	// The rename has already been made by hand; the task only records how to undo it (back to "B")
	// and redo it ("Bee"). The recorded step marks the model as modified, which is what brings the
	// Save item into the menu. The delegates hold b by value and so keep it alive.
	Shown()->AddTask( VDelegate<>( [b] { b->SetName( VString( "B" ) ); } ), VDelegate<>( [b] { b->SetName( VString( "Bee" ) ); } ) );
	Settle();
	Choose( FileItem( kFirstPath ) );
	Settle();
	items = ReadMenu( VEditorId::kComplexObjectsMenu );
	EXPECT_EQ( Labels( items ), "-|&Save Complex Object|" + commands + "|-" );
	EXPECT_EQ( items[1].id, VEditorId::kSaveComplexObject );
	// With an object selected instead of the file, Delete replaces the file's commands, Save
	// included, although the model is still modified.
	Choose( ObjItem( b ) );
	Settle();
	items = ReadMenu( VEditorId::kComplexObjectsMenu );
	EXPECT_EQ( Labels( items ), "-|&Delete|-" );
	EXPECT_EQ( items[1].id, VEditorId::kDeleteComplexObject );
	EXPECT_EQ( Labels( ReadMenu( 12345 ) ), "" );
}

TEST_F( ComplexCommands, EditAndViewMenusShowTheirStates ) {
	std::vector<Item> edit = ReadMenu( VEditorId::kComplexEditMenu );
	ASSERT_EQ( Labels( edit ), "&Undo|&Redo" );
	EXPECT_FALSE( edit[0].enabled );
	EXPECT_FALSE( edit[1].enabled );
	ChooseModel( kFirstPath );
	edit = ReadMenu( VEditorId::kComplexEditMenu );
	EXPECT_FALSE( edit[0].enabled ) << "an empty list";
	const VStrongRef<VComplexObj> first = Shown();
	// Neither delegate does anything: the menu depends on the number of recorded steps, not on
	// what they do. Undo then moves the only step to the redo list, which swaps the two enabled
	// states.
	first->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
	edit = ReadMenu( VEditorId::kComplexEditMenu );
	EXPECT_TRUE( edit[0].enabled );
	EXPECT_FALSE( edit[1].enabled );
	Send( pane, VEditorId::kComplexEditUndo );
	edit = ReadMenu( VEditorId::kComplexEditMenu );
	EXPECT_FALSE( edit[0].enabled );
	EXPECT_TRUE( edit[1].enabled );

	std::vector<Item> view = ReadMenu( VEditorId::kComplexViewMenu );
	ASSERT_EQ( Labels( view ), "View &Toolbar|View &Objects Tree|View &Complex Object Properties|View &Basic Object Properties" );
	for ( const Item &item : view ) {
		EXPECT_TRUE( item.check && item.checked ) << item.label;
		EXPECT_EQ( item.help, "" );
	}
	// The command toggles the control toolbar alone. The menu toolbar has to stay, since it is
	// what opens the menus that bring the other one back.
	Send( pane, VEditorId::kComplexViewToolbar );
	EXPECT_FALSE( pane->GetDockingManager().GetPane( "controlToolBar" ).IsShown() );
	EXPECT_TRUE( pane->GetDockingManager().GetPane( "menuToolBar" ).IsShown() );
	view = ReadMenu( VEditorId::kComplexViewMenu );
	EXPECT_FALSE( view[0].checked );
	EXPECT_TRUE( view[1].checked );
	Send( pane, VEditorId::kComplexViewToolbar );
	EXPECT_TRUE( pane->GetDockingManager().GetPane( "controlToolBar" ).IsShown() );
	Send( pane, VEditorId::kComplexViewBasicProperties );
	EXPECT_FALSE( pane->GetDockingManager().GetPane( "basicObjectsProperties" ).IsShown() );
	EXPECT_FALSE( ReadMenu( VEditorId::kComplexViewMenu )[3].checked );
}

TEST_F( ComplexCommands, DropDownOpensBelowTheToolWhileItLooksPressed ) {
	wxAuiToolBar *bar = pane->GetMenuToolBar();
	wxPoint shownAt;
	bool stickyWhileOpen = false;
	std::string labels;
	// Stands in for the popup and records what holds while it would be open: the position, the
	// tool's sticky state and the labels. The sticky state has to be read in here, because it is
	// cleared again by the time the event returns.
	SetPopupAnswerer( [&]( wxWindow &window, wxMenu &menu, const wxPoint &position ) {
		EXPECT_EQ( &window, pane );
		shownAt = position;
		stickyWhileOpen = bar->GetToolSticky( VEditorId::kComplexEditMenu );
		labels = Labels( Read( menu ) );
		return true;
	} );
	wxAuiToolBarEvent event( wxEVT_AUITOOLBAR_TOOL_DROPDOWN, VEditorId::kComplexEditMenu );
	event.SetEventObject( bar );
	event.SetDropDownClicked( true );
	bar->GetEventHandler()->ProcessEvent( event );
	const wxRect rect = bar->GetToolRect( VEditorId::kComplexEditMenu );
	// The menu opens at the tool's left edge on its last pixel row: a tool at y 2 and 22 high
	// gives 2 + 22 - 1 = 23. The point goes from the bar's coordinates through the screen to the
	// pane's, because the pane is the popup's window.
	EXPECT_EQ( shownAt, pane->ScreenToClient( bar->ClientToScreen( wxPoint( rect.x, rect.y + rect.height - 1 ) ) ) );
	EXPECT_TRUE( stickyWhileOpen );
	EXPECT_FALSE( bar->GetToolSticky( VEditorId::kComplexEditMenu ) );
	EXPECT_EQ( labels, "&Undo|&Redo" );

	// the tree's context menu is the object menu
	labels.clear();
	wxCommandEvent request( wxEVT_COMPLEXOBJECTS_ITEM_MENU, VEditorId::kComplexObjectsTree );
	pane->GetTree()->GetEventHandler()->ProcessEvent( request );
	EXPECT_EQ( labels, "-|-" );
}

TEST_F( ComplexCommands, DeleteIsOneUndoableStep ) {
	ChooseModel( kFirstPath );
	const VStrongRef<VComplexObj> first = Shown();
	VStrongRef<VBasicObj> layer = Child( VStrongRef<VBasicObj>( first ), "Layer" );
	const VStrongRef<VBasicObj> a = Child( layer, "A" ), b = Child( layer, "B" ), c = Child( layer, "C" );
	VComplexObjectsTreeWnd *tree = pane->GetTree();
	// Selects in the order A, C, B, which is not the order of the children, then settles so that
	// the pane takes the selection over before a command reads it.
	const auto selectThree = [&] {
		tree->UnselectAll();
		for ( const VStrongRef<VBasicObj> &object : { a, c, b } ) {
			tree->SelectItem( ObjItem( object ), true );
		}
		Settle();
	};
	selectThree();
	AppTest::QueueMessageAnswer( wxNO );
	Send( tree, VEditorId::kDeleteComplexObject );
	EXPECT_EQ( first->GetUndoCount(), 0u );
	EXPECT_EQ( layer->GetChildCount(), 3u );

	selectThree();
	AppTest::QueueMessageAnswer( wxYES );
	Send( tree, VEditorId::kDeleteComplexObject ); // the tree's Delete key
	// The question answered with No was never taken from the list, so the list holds both and
	// back() is the later one.
	EXPECT_EQ( AppTest::TakeMessagesShown().back(), "Are you sure you want to delete the selected basic objects?" );
	Settle();
	// Three objects went, but as a single step, so one Undo has to bring them all back.
	EXPECT_EQ( first->GetUndoCount(), 1u );
	for ( const VStrongRef<VBasicObj> &object : { a, b, c } ) {
		EXPECT_FALSE( ObjItem( object ).IsOk() );
		EXPECT_FALSE( object->GetParentObj().IsValid() );
	}
	EXPECT_EQ( SelectionNames().find( "A" ), std::string::npos );

	Choose( FileItem( kFirstPath ) );
	Settle();
	Send( pane, VEditorId::kComplexEditUndo ); // Ctrl+Z
	Settle();
	for ( const VStrongRef<VBasicObj> &object : { a, b, c } ) {
		// Equal counts pointers mean the same object, so this checks that each child returned to
		// this very layer and not to a copy of it.
		EXPECT_EQ( object->GetParentObj().GetCounts(), layer.GetCounts() );
		EXPECT_TRUE( ObjItem( object ).IsOk() );
	}
	Send( pane, VEditorId::kComplexEditRedo ); // Ctrl+Y
	Settle();
	for ( const VStrongRef<VBasicObj> &object : { a, b, c } ) {
		EXPECT_FALSE( object->GetParentObj().IsValid() );
	}
	EXPECT_EQ( first->GetUndoCount(), 1u );

	// the former parent is gone when Undo runs: nothing comes back and nothing breaks
	VStrongRef<VBasicObj>( first )->RemoveChildObj( layer );
	// Expiry proves that no strong reference to the layer is left, in the undo step either. The
	// children live on through a, b and c, so Undo has objects to put back but no parent for them.
	// The step still moves to the redo list.
	const VWeakRef<VBasicObj> gone( layer );
	layer.Release();
	Settle();
	ASSERT_TRUE( gone.IsExpired() );
	Send( pane, VEditorId::kComplexEditUndo );
	Settle();
	EXPECT_FALSE( a->GetParentObj().IsValid() );
	EXPECT_EQ( first->GetRedoCount(), 1u );
}

TEST_F( ComplexCommands, SaveWritesTheEnginesBytesAndReportsAFailure ) {
	ChooseModel( kFirstPath );
	const std::filesystem::path file = AppTest::TempRoot() / "data" / "Models" / "first.mdl";
	// With the old file removed, whatever is read back must have been written by the command.
	std::filesystem::remove( file );
	Send( pane, VEditorId::kSaveComplexObject ); // Ctrl+S, also without changes
	const std::vector<char> written = Bytes( file );
	ASSERT_FALSE( written.empty() );
	ASSERT_TRUE( Shown()->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	EXPECT_EQ( Bytes( file ), written );

	// The frame's Save All records why, without a box: the frame asks again.
	Shown()->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
	AppTest::ClearLog();
	{
		// 16 bytes are too few for the model, so the write fails partway. The block ends the limit
		// before the rest of the test goes on.
		const VGE::Test::FileSizeLimit full( 16 );
		ASSERT_TRUE( full.IsSet() );
		pane->SaveAll();
	}
	EXPECT_EQ(
		AppTest::CountLog( AppTest::TakeLog(), "Failed to save complex object " + std::string( kFirstPath ) + ": File too large." ), 1u );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
	EXPECT_FALSE( pane->IsSaved() );

	// Each failure says the system's reason in its box and its record; the model stays modified and
	// its file as it was: a read-only file (not replaced also when the editor runs as root), a full
	// disk (a file-size limit).
	struct Case {
		const char *name;
		// spoil makes the next save fail and mend puts things back. The full disk needs neither,
		// since its failure comes from the limit.
		std::function<void()> spoil, mend;
		uint64_t limit; // 0: none
		std::string why;
	};
	const std::filesystem::perms mode = std::filesystem::status( file ).permissions();
	const Case cases[] = {
		{ "a full disk", [] {}, [] {}, 16, ": File too large" },
		// last: the mode's change back tells the next save of another program's change
		{ "a read-only file", [&] { std::filesystem::permissions( file, std::filesystem::perms( 0444 ) ); },
			[&] { std::filesystem::permissions( file, mode ); }, 0, ": Permission denied" },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		Shown()->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
		// The comma runs spoil first, so before holds the spoiled mode, 0444 for the read-only
		// file. Comparing with it after the failed save shows that the save did not change the
		// mode on its way.
		const std::filesystem::perms before = ( c.spoil(), std::filesystem::status( file ).permissions() );
		AppTest::ClearLog();
		AppTest::QueueMessageAnswer( wxOK );
		{
			// The optional lets the limit exist only in the case that has one, and ends it at the
			// closing brace, before the log and the file are looked at.
			std::optional<VGE::Test::FileSizeLimit> full;
			if ( c.limit != 0 )
				ASSERT_TRUE( full.emplace( c.limit ).IsSet() );
			Send( pane, VEditorId::kSaveComplexObject );
		}
		const std::string failure = "Failed to save complex object " + std::string( kFirstPath ) + c.why;
		// The record and the box share their text and differ only in the last character, a full
		// stop in the log and an exclamation mark in the box.
		EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), failure + "." ), 1u );
		EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{ failure + "!" } );
		EXPECT_TRUE( Shown()->IsModified() );
		EXPECT_EQ( Bytes( file ), written );
		EXPECT_EQ( std::filesystem::status( file ).permissions(), before );
		c.mend();
		// A failed save must not leave its temporary file beside the model.
		EXPECT_FALSE( std::filesystem::exists( file.string() + ".tmp" ) );
	}
}

// A model file another program changed since the model was read is saved over only when the user
// says so, by the Save command as by the frame's SaveAll: No keeps the other program's bytes and
// the model's changes, Yes saves, keeping the file's permission bits; the file it put in place
// is the model's again, so the next save asks nothing.
TEST_F( ComplexCommands, SaveAsksBeforeReplacingAFileAnotherProgramChanged ) {
	// The model has to be read before the file is overwritten. The other way round, the new bytes
	// would be the ones it was opened from and no question would come.
	ChooseModel( kFirstPath );
	const std::filesystem::path file = AppTest::TempRoot() / "data" / "Models" / "first.mdl";
	const std::vector<wxString> question{ "/data/Models/first.mdl was changed by another program since it was opened. Save over it?" };
	Shown()->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
	std::filesystem::copy_file(
		AppTest::TempRoot() / "data" / "Models" / "mesh.mdl", file, std::filesystem::copy_options::overwrite_existing );
	const std::vector<char> theirs = Bytes( file );

	ExpectEachNoKeepsTheFile( question, file, theirs );

	// The mode is changed just before the Yes, so the 0660 found afterwards can only have been
	// carried over from the file that was replaced.
	std::filesystem::permissions( file, std::filesystem::perms( 0660 ) );
	AppTest::QueueMessageAnswer( wxYES );
	Send( pane, VEditorId::kSaveComplexObject );
	EXPECT_EQ( AppTest::TakeMessagesShown(), question );
	EXPECT_NE( Bytes( file ), theirs );
	EXPECT_FALSE( Shown()->IsModified() );
	EXPECT_EQ( std::filesystem::status( file ).permissions(), std::filesystem::perms( 0660 ) );
	Send( pane, VEditorId::kSaveComplexObject );
	EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
}

// A model file with a chunk no reader of this build knows (its flags chunk under an id of a newer
// version, or a chunk nested in a mesh of its tree) opens without it; a save over it asks first,
// by the Save command as by the frame's SaveAll: No writes nothing and keeps the model's changes,
// Yes saves and the next save asks nothing.
TEST_F( ComplexCommands, SaveAsksBeforeDroppingChunksTheModelDidNotRead ) {
	struct Case {
		const char *name;
		const char *path;
		// Gives the offset of the chunk's head in the bytes, or npos if it is not there. The
		// lambdas capture nothing, so they convert to this plain function pointer.
		size_t ( *head )( const std::vector<char> &bytes ); // of the chunk given an id no reader knows
	};
	const Case cases[] = {
		{ "the model's flags", kFirstPath,
			[]( const std::vector<char> &bytes ) { return EditorTest::TopChunkHead( bytes, VComplexObj::ChunkComplexFlags ); } },
		{ "the bounds of a mesh in its tree", "/data/Models/mesh.mdl",
			[]( const std::vector<char> &bytes ) {
		// Searches in two steps, first for the mesh chunk of an object in the model's tree, then
		// for the bounds chunk inside that mesh.
		return EditorTest::NestedChunkHead(
			bytes, EditorTest::TreeObjectChunkHead( bytes, VComplexObj::ChunkTree, VGeometryObj::ChunkMesh ), VMeshObj::ChunkBounds );
			} },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		// The leading slash has to go: joining an absolute path with / would throw the temporary
		// root away. "/data/Models/first.mdl" becomes "data/Models/first.mdl" under the root.
		const std::filesystem::path file = AppTest::TempRoot() / std::string( c.path ).substr( 1 );
		std::vector<char> bytes = Bytes( file );
		const size_t head = c.head( bytes );
		ASSERT_NE( head, std::string::npos );
		EditorTest::ComplementChunkId( bytes, head );
		// The stream is a temporary, so it is flushed and closed at the end of this statement,
		// before ChooseModel reads the file. Because the patch comes before the reading, the
		// question is about unread parts and not about another program's change.
		std::ofstream( file, std::ios::binary | std::ios::trunc ).write( bytes.data(), static_cast<std::streamsize>( bytes.size() ) );
		const std::vector<wxString> question{ wxString( c.path ) +
											  " holds parts this editor cannot read; saving over it drops them. Save over it?" };
		AppTest::ClearLog();
		ChooseModel( c.path );
		EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(),
					   "holds chunks this build does not read whole (1, the first at offset " + std::to_string( head ) + ")" ),
			1u );
		ASSERT_GE( Shown()->GetChildCount(), 1u ) << "the layer that holds the boxes";
		Shown()->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );

		ExpectEachNoKeepsTheFile( question, file, bytes );

		AppTest::QueueMessageAnswer( wxYES );
		Send( pane, VEditorId::kSaveComplexObject );
		EXPECT_EQ( AppTest::TakeMessagesShown(), question );
		// The same search finds the chunk under its known id again, which it could not do in the
		// patched bytes.
		EXPECT_NE( c.head( Bytes( file ) ), std::string::npos ) << "the save wrote the chunk the model holds";
		EXPECT_FALSE( Shown()->IsModified() );
		Send( pane, VEditorId::kSaveComplexObject );
		EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
	}
}

TEST_F( ComplexCommands, LongCommandsChangeTheMeshesOnTheWorkers ) {
	world->CreateTaskProcessors();
	ChooseModel( "/data/Models/mesh.mdl" );
	const VStrongRef<VComplexObj> model = Shown();
	// an instance of the model in an open map
	VStrongRef<VWorldMap> open;
	world->LoadWorldMap( open, VString( "/data/Maps/open.vmap" ), 0, VWorld::MapCompletion() );
	ASSERT_TRUE( open.IsValid() );
	const VStrongRef<VRefObj> reference( open->CreateChildObj( VString( "Instance" ), VRefObj::ClassId() ) );
	reference->SetComplexObj( model );
	// The mesh is looked for with and without the model's name in the path. If neither path finds
	// it the count is 0, so the checks fail instead of going through an empty reference.
	const auto instanceVertices = [&] {
		const VStrongRef<VGeometryObj> mesh( reference->FindChildByPath( VString( "Mesh/Layer/Indexed" ) ).IsValid()
												 ? reference->FindChildByPath( VString( "Mesh/Layer/Indexed" ) )
												 : reference->FindChildByPath( VString( "Layer/Indexed" ) ) );
		return mesh.IsValid() ? mesh->GetVertexCount() : 0;
	};
	EXPECT_EQ( instanceVertices(), 4u );
	Choose( FileItem( "/data/Models/mesh.mdl" ) );
	Settle();
	EXPECT_TRUE( pane->IsSaved() );
	DialogTitles titles;

	Send( pane, VEditorId::kExpandMesh );
	// Two triangles with three vertices each make 6. Flat was expanded already and keeps its 6.
	EXPECT_EQ( Mesh( "Indexed" )->GetVertexCount(), 6u );
	EXPECT_FALSE( Mesh( "Indexed" )->IsIndexed() );
	EXPECT_EQ( Mesh( "Flat" )->GetVertexCount(), 6u );
	Deliver();
	EXPECT_EQ( instanceVertices(), 6u ) << "the reference object follows the model";
	EXPECT_FALSE( pane->IsSaved() );

	Send( pane, VEditorId::kCompactMesh );
	EXPECT_TRUE( Mesh( "Indexed" )->IsIndexed() );
	// Flat's two repeated corners are welded, 6 - 2 = 4.
	EXPECT_EQ( Mesh( "Flat" )->GetVertexCount(), 4u );
	EXPECT_TRUE( Mesh( "Flat" )->IsIndexed() );

	Send( pane, VEditorId::kComputeNormals );
	const VMeshObj::FloatArray normals = Mesh( "Indexed" )->GetNormals();
	ASSERT_TRUE( normals.IsValid() );
	// Index 2 is the z of the first vertex. The square lies in the z = 0 plane, so its normal is
	// +z or -z, and the absolute value accepts either.
	EXPECT_NEAR( std::fabs( normals.Get()[2] ), 1.0f, 1e-4f );

	// frames of an indexed mesh end welded; of an expanded one, without expanding or welding
	Send( pane, VEditorId::kExpandMesh );
	VProgressInterface progress;
	// Added after the expansion, so these two are still indexed while Indexed and Flat are not.
	// The command then meets both kinds of mesh in one run.
	Quad( Child( VStrongRef<VBasicObj>( model ), "Layer" ), "Indexed2", true, true );
	Quad( Child( VStrongRef<VBasicObj>( model ), "Layer" ), "Bare2", true, false );
	ASSERT_TRUE( Mesh( "Indexed2" )->IsIndexed() );
	ASSERT_FALSE( Mesh( "Flat" )->IsIndexed() );
	Send( pane, VEditorId::kComputeTbn );
	EXPECT_TRUE( Mesh( "Indexed2" )->IsIndexed() );
	EXPECT_TRUE( Mesh( "Indexed2" )->GetTangents().IsValid() );
	EXPECT_TRUE( Mesh( "Indexed2" )->GetBinormals().IsValid() );
	EXPECT_FALSE( Mesh( "Flat" )->IsIndexed() );
	EXPECT_EQ( Mesh( "Flat" )->GetVertexCount(), 6u );
	EXPECT_TRUE( Mesh( "Flat" )->GetTangents().IsValid() );
	EXPECT_TRUE( Mesh( "Bare2" )->IsIndexed() ) << "expanded for the frames, welded back";
	EXPECT_EQ( Mesh( "Bare2" )->GetVertexCount(), 4u );
	EXPECT_FALSE( Mesh( "Bare2" )->GetTangents().IsValid() );

	Mesh( "Indexed" )->SetVertices( 4, Array<float>( { 0, 0, 0, 9, 0, 0, 9, 9, 0, 0, 9, 0 } ) );
	Send( pane, VEditorId::kUpdateBoundingInfo );
	EXPECT_NEAR( Mesh( "Indexed" )->GetMeshBoundingBox().GetMax().x, 9.0f, 1e-4f );

	// One title for each of the six commands, in the order sent. It shows that each opened its own
	// dialog, and only one.
	EXPECT_EQ( titles.titles, ( std::vector<std::string>{ "Expand Mesh", "Compact Mesh", "Compute Mesh Normals", "Expand Mesh",
								  "Compute Mesh TBN", "Update bounding info" } ) );

	// left for another model, it stays listed until saved
	EXPECT_FALSE( pane->IsSaved() );
	ChooseModel( kSecondPath );
	// The list holds the model itself, not a copy, so its changes are still there for SaveAll
	// although the pane now shows another model.
	ASSERT_EQ( pane->GetEditedObjects().GetCount(), 1u );
	EXPECT_EQ( pane->GetEditedObjects().GetFirst()->value.GetCounts(), model.GetCounts() );
	pane->SaveAll();
	EXPECT_TRUE( pane->IsSaved() );
	world->StopTaskProcessors();
}

// Without worker threads the dialog's own loop runs the task, and the mesh operations run their
// queued batches themselves.
TEST_F( ComplexCommands, WithTheWorkersStoppedEveryCommandCompletes ) {
	ChooseModel( "/data/Models/mesh.mdl" );
	Choose( FileItem( "/data/Models/mesh.mdl" ) );
	Settle();
	AppTest::ClearLog();
	Send( pane, VEditorId::kExpandMesh );
	EXPECT_EQ( Mesh( "Indexed" )->GetVertexCount(), 6u );
	EXPECT_FALSE( Mesh( "Bare" )->IsIndexed() );
	Send( pane, VEditorId::kComputeNormals );
	EXPECT_TRUE( Mesh( "Indexed" )->GetNormals().IsValid() );
	Send( pane, VEditorId::kCompactMesh );
	EXPECT_EQ( Mesh( "Flat" )->GetVertexCount(), 4u );
	EXPECT_TRUE( Mesh( "Bare" )->IsIndexed() );
	Send( pane, VEditorId::kComputeTbn );
	EXPECT_TRUE( Mesh( "Flat" )->GetTangents().IsValid() );
	// Bare is the one mesh without UVs, so the refusal is logged once, and the other two still get
	// their frames.
	EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), "Can only compute tangents/binormals for object with 2D Texcoords!" ), 1u );
	EXPECT_TRUE( Mesh( "Bare" )->IsIndexed() ) << "welded back";
	Send( pane, VEditorId::kUpdateBoundingInfo );
	EXPECT_TRUE( Shown()->IsModified() );
}

// The user cancels while the task waits for the mesh: the task then stops its work early, and the
// dialog returns only once it has ended.
TEST_F( ComplexCommands, CancelStopsComputeNormalsEarly ) {
	{
		const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( "/data/Models/dense.mdl" ) ) );
		const VStrongRef<VGeometryObj> grid( model->CreateChildObj( VString( "Grid" ), VGeometryObj::ClassId() ) );
		constexpr uint32_t columns = 400, rows = 250; // 200,000 triangles
		VStrongRef<float[]> positions( new float[( columns + 1 ) * ( rows + 1 ) * 3] );
		// A grid of 401 by 251 points, 100,651 in all, numbered row by row: v = 401 is column 0 of
		// row 1, the point (0, 1, 0).
		for ( uint32_t v = 0; v < ( columns + 1 ) * ( rows + 1 ); ++v ) {
			positions.Get()[v * 3] = float( v % ( columns + 1 ) );
			positions.Get()[v * 3 + 1] = float( v / ( columns + 1 ) );
			positions.Get()[v * 3 + 2] = 0.0f;
		}
		VStrongRef<uint32_t[]> triangles( new uint32_t[columns * rows * 6] );
		uint32_t *out = triangles.Get();
		for ( uint32_t row = 0; row < rows; ++row ) {
			for ( uint32_t column = 0; column < columns; ++column ) {
				// The cell's corners: a and b on this row, c and d on the next. In row 1, column 0
				// they are 401, 402, 802 and 803, giving the triangles 401,402,803 and
				// 401,803,802.
				const uint32_t a = row * ( columns + 1 ) + column, b = a + 1, c = a + columns + 1, d = c + 1;
				*out++ = a, *out++ = b, *out++ = d, *out++ = a, *out++ = d, *out++ = c;
			}
		}
		grid->SetVertices( ( columns + 1 ) * ( rows + 1 ), positions );
		ASSERT_TRUE( grid->SetTriangles( columns * rows * 2, triangles ) );
		ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	DestroyPane(); // the tree lists the files it finds when it is made
	Deliver();
	MakePane();
	world->CreateTaskProcessors();
	ChooseModel( "/data/Models/dense.mdl" );
	Choose( FileItem( "/data/Models/dense.mdl" ) );
	Settle();
	const VStrongRef<VGeometryObj> grid( Child( VStrongRef<VBasicObj>( Shown() ), "Grid" ) );
	ASSERT_TRUE( grid.IsValid() );
	EXPECT_FALSE( grid->GetNormals().IsValid() );
	// the task waits for the mesh until the cancel has been confirmed
	grid->GetLock().Lock();
	VMutex *held = &grid->GetLock();
	const VStrongRef<VWorld> target = world;
	// Registered before the command, because Send returns only when the dialog is done. The lambda
	// holds the world by strong reference and the mutex by plain pointer; the grid above keeps
	// that mutex alive.
	EditorTest::AtProgressWindow( world, [target, held]( wxGenericProgressDialog &dialog ) {
		EditorTest::ClickCancel( dialog );
		target->QueueMainTask( VTask( [held] { held->Unlock(); } ) );
	} );
	AppTest::QueueMessageAnswer( wxYES );
	Send( pane, VEditorId::kComputeNormals );
	EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{ "Do you really want to cancel?" } );
	// the task has ended: the model and the mesh are free
	ASSERT_TRUE( Shown()->GetLock().TryLock() );
	// The successful try took the lock, so it has to be given back or the next user of the model
	// would wait for ever.
	Shown()->GetLock().Unlock();
	const VMeshObj::FloatArray normals = grid->GetNormals();
	ASSERT_TRUE( normals.IsValid() );
	float longest = 0.0f;
	// Steps of 997 sample 101 of the 100,651 vertices. A finished normal has length 1, so a
	// longest length below 0.5 means that none of the sampled ones was computed.
	for ( uint64_t v = 0; v < grid->GetVertexCount(); v += 997 ) {
		const float *n = normals.Get() + v * 3;
		longest = std::max( longest, std::sqrt( n[0] * n[0] + n[1] * n[1] + n[2] * n[2] ) );
	}
	EXPECT_LT( longest, 0.5f ) << "the face normals were never computed";
	world->StopTaskProcessors();
}

// The view keeps its rendering context after the world is gone; the pane's teardown hands it
// back to the renderer, which outlives them both.
TEST_F( ComplexCommands, WithTheWorldGoneACommandRunsAtOnceWithoutADialog ) {
	ChooseModel( "/data/Models/mesh.mdl" );
	Choose( FileItem( "/data/Models/mesh.mdl" ) );
	Settle();
	// Taken while the world is alive: these references keep the model and its mesh for the checks
	// after it has gone.
	const VStrongRef<VComplexObj> model = Shown();
	const VStrongRef<VGeometryObj> indexed = Mesh( "Indexed" );
	// Queued tasks can hold references to the world, so the queues are emptied before the
	// fixture's own reference is let go.
	world->ClearQueues();
	world.Release();
	ASSERT_FALSE( pane->GetWorld().IsValid() ) << "something else keeps the world";
	DialogTitles titles;
	Send( pane, VEditorId::kExpandMesh );
	EXPECT_EQ( indexed->GetVertexCount(), 6u );
	EXPECT_TRUE( titles.titles.empty() );
	EXPECT_TRUE( model->IsModified() );
}

} // namespace
} // namespace VGE
