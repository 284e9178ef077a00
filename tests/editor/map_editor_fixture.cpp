/*
 * Builds and drives a map editor page inside a plain frame so that tests can work it by menu
 * commands and read back its state. SetUp prepares the disk, the bitmaps, the world and the
 * notebook, but no pane: a test writes its maps, calls MakePane, then issues commands. NewMap and
 * OpenMap queue a picker answer, send the command and settle before counting pages. The readers go
 * straight to the pane, so they need a live one and show only what has been settled.
 */
#include "map_editor_fixture.h"

#include "app/vmodalseam.h"
#include "app/vwxstring.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorids.h"
#include "editor_view_fixture.h"
#include <wx/app.h>

namespace VGE::MapEditorTest {

std::string Utf8( const VString &text ) {
	return ToWxString( text ).utf8_string();
}

std::string Utf8( const wxString &text ) {
	return text.utf8_string();
}

void MapEditorFixture::SetUp() {
	root = AppTest::TempRoot();
	// The root is shared by the tests of this process, so maps left by an earlier one are wiped
	// before the folders are made again.
	std::filesystem::remove_all( root / "data" );
	std::filesystem::create_directories( root / "data" / "Maps" );
	std::filesystem::copy( std::filesystem::path( VELMOR_ROOT_DIR ) / "data" / "Helpers", root / "data" / "Helpers",
		std::filesystem::copy_options::recursive );
	LoadEditorBitmaps( VString( ( std::string( VELMOR_ROOT_DIR ) + "/bin/UI/Editor/" ).c_str() ) );
	AppTest::FreshStore();
	world = EditorViewTest::MakeWorld();
	frame = new wxFrame( nullptr, wxID_ANY, "map editor", wxPoint( 0, 0 ), wxSize( 1000, 800 ) );
	notebook = new wxAuiNotebook( frame, wxID_ANY, wxPoint( 0, 0 ), frame->GetClientSize() );
	frame->Show();
	AppTest::ClearLog();
}

void MapEditorFixture::TearDown() {
	SetFileAnswerer( {} );
	SetPopupAnswerer( {} );
	if ( frame != nullptr ) {
		// Destroy only schedules the deletion of a top-level window; the pump lets it happen,
		// taking notebook and pane along, before the world they use is released.
		frame->Destroy();
		AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); }, std::chrono::seconds( 5 ) );
	}
	if ( world.IsValid() ) {
		world->ClearQueues();
		world->Update();
		world.Release();
	}
	ClearEditorBitmaps();
	AppTest::TakeMessagesShown();
}

void MapEditorFixture::MakePane() {
	pane = new VMapEditorPane( nullptr, world, notebook, notebook->GetClientSize() );
	Settle();
}

void MapEditorFixture::DestroyPane() {
	notebook->DeletePage( static_cast<size_t>( notebook->GetPageIndex( pane ) ) );
	pane = nullptr;
	Pump();
}

void MapEditorFixture::WriteMap( const char *path, std::initializer_list<const char *> boxes ) {
	const VStrongRef<VWorldMap> map = EditorViewTest::MakeMap( world, path );
	// Boxes stand in a row along x: three names land at x = 0, 4 and 8.
	float x = 0;
	for ( const char *box : boxes ) {
		EditorViewTest::AddBox( VStrongRef<VBasicObj>( map ), box, VVector3nrf( x, 0, 0 ), VVector3nrf( 2, 2, 2 ) );
		x += 4;
	}
	// A failed ASSERT leaves only this helper; the calling test runs on unless it checks for the
	// failure.
	ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
}

void MapEditorFixture::Drain() {
	EditorViewTest::Drain( world );
}

void MapEditorFixture::Deliver() {
	// An update may queue further events, hence the rounds; the cap of 20 keeps events that
	// requeue themselves from hanging the test.
	for ( int round = 0; round < 20 && world->GetQueuedEventCount() != 0; ++round ) {
		world->Update();
	}
}

void MapEditorFixture::Settle() {
	EXPECT_TRUE( EditorViewTest::Settle( world ) ) << "the editor kept busy";
	Idle();
}

void MapEditorFixture::Pump() {
	AppTest::PumpUntilQuiet();
}

void MapEditorFixture::Idle() {
	wxTheApp->ProcessIdle();
}

void MapEditorFixture::AnswerPicker( const std::string &path, bool absolute ) {
	// Plain string joining, so a root-relative path needs its leading slash, as in
	// "/data/Maps/A.vmap".
	const std::string full = path.empty() || absolute ? path : ( root.string() + path );
	// The lambda holds its own copy of the path because it runs later, when the picker opens, and
	// stays installed until replaced or cleared in TearDown.
	SetFileAnswerer( [full]( wxFileDialog &, wxString &chosen ) {
		if ( full.empty() ) {
			return int( wxID_CANCEL );
		}
		chosen = wxString::FromUTF8( full );
		return int( wxID_OK );
	} );
}

void MapEditorFixture::Command( int id ) {
	wxCommandEvent event( wxEVT_MENU, id );
	event.SetEventObject( pane );
	// Handled before the call returns, so any picker the command opens must have its answer set
	// beforehand.
	pane->GetEventHandler()->ProcessEvent( event );
}

size_t MapEditorFixture::NewMap( const char *path ) {
	AnswerPicker( path );
	Command( VEditorId::kFileNew );
	Settle();
	return PageCount();
}

size_t MapEditorFixture::OpenMap( const char *path ) {
	AnswerPicker( path );
	Command( VEditorId::kFileOpen );
	Settle();
	return PageCount();
}

VStrongRef<VBasicObj> MapEditorFixture::Child( const VStrongRef<VBasicObj> &parent, const char *path ) {
	return parent->FindChildByPath( VString( path ) );
}

std::vector<std::string> MapEditorFixture::TreeLabels() const {
	std::vector<std::string> labels;
	VRefObjectsTreeWnd *tree = pane->GetMapObjectsTree();
	// The predicate never accepts an item, which turns the search into a walk over the tree that
	// collects labels on the way.
	tree->FindItem( tree->GetRootItem(), VCommonTreeCtrl::ItemPredicate( [&]( wxTreeItemId item ) {
		labels.push_back( Utf8( tree->GetItemText( item ) ) );
		return false;
	} ) );
	return labels;
}

std::vector<std::string> MapEditorFixture::SelectionNames() const {
	std::vector<std::string> names;
	for ( const auto *node = pane->GetSelectedObjects().GetFirst(); node != nullptr; node = node->next ) {
		names.push_back( Utf8( node->value->GetName() ) );
	}
	return names;
}

std::string MapEditorFixture::TabText( size_t page ) const {
	return Utf8( pane->GetMapExplorer()->GetPageText( page ) );
}

size_t MapEditorFixture::PageCount() const {
	return pane->GetMapExplorer()->GetPageCount();
}

std::filesystem::path MapEditorFixture::File( const char *path ) const {
	// Dropping the leading slash matters: joining an absolute path with / would discard the root.
	return root / std::filesystem::path( path ).relative_path();
}

} // namespace VGE::MapEditorTest
