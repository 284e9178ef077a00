/*
 * Builds a renderer, a world, two saved models and a frame with a notebook for each test, and
 * takes them down again. SetUp creates no pane, so a test or derived fixture must call MakePane
 * before using a helper that reads the pane. Work moves in two ways: Drain runs the world's tasks
 * and Deliver its queued events, while Settle waits for everything to go quiet. ChooseModel joins
 * these by selecting a file in the tree, then draining and delivering until the view shows that
 * path.
 */
#include "complex_editor_fixture.h"

#include "app/vbackendtables.h"
#include "app/vwxstring.h"
#include "common/strictskip.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor_view_fixture.h"
#include "engine/scene/vlayerobj.h"

namespace VGE::ComplexEditorTest {

std::string Utf8( const VString &text ) {
	return ToWxString( text ).utf8_string();
}

void ComplexEditorFixture::SetUp() {
	const VRendererEntry &entry = GetRendererTable()[0];
	if ( !entry.test() ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the renderer cannot start here";
	}
	const std::filesystem::path root = AppTest::TempRoot();
	// The old data folder goes first, so models written by an earlier test cannot appear in this
	// one's tree.
	std::filesystem::remove_all( root / "data" );
	std::filesystem::create_directories( root / "data" / "Models" );
	std::filesystem::copy( std::filesystem::path( VELMOR_ROOT_DIR ) / "data" / "Helpers", root / "data" / "Helpers",
		std::filesystem::copy_options::recursive );
	LoadEditorBitmaps( VString( ( std::string( VELMOR_ROOT_DIR ) + "/bin/UI/Editor/" ).c_str() ) );
	AppTest::FreshStore();
	renderer = VStrongRef<VRenderer>( entry.create( false ) );
	ASSERT_TRUE( renderer.IsValid() );
	world = EditorViewTest::MakeWorld( renderer );
	WriteModel( kFirstPath, "First", { "A", "B", "C" }, true );
	WriteModel( kSecondPath, "Second", { "D" }, false );
	Deliver();
	frame = new wxFrame( nullptr, wxID_ANY, "complex objects", wxPoint( 0, 0 ), wxSize( 1000, 800 ) );
	notebook = new wxAuiNotebook( frame, wxID_ANY, wxPoint( 0, 0 ), frame->GetClientSize() );
	frame->Show();
}

void ComplexEditorFixture::TearDown() {
	// The frame is still null when SetUp ended early, hence the checks here and on the world.
	// Destroying a top-level window is deferred by wxWidgets, so events are pumped until it is
	// gone, before the world and renderer are released.
	if ( frame != nullptr ) {
		frame->Destroy();
		AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); }, std::chrono::seconds( 5 ) );
	}
	if ( world.IsValid() ) {
		world->ClearQueues();
		world->Update();
		world.Release();
	}
	renderer.Release();
	ClearEditorBitmaps();
}

void ComplexEditorFixture::MakePane() {
	pane = new VComplexObjEditorPane( nullptr, world, notebook, notebook->GetClientSize() );
	Settle();
}

void ComplexEditorFixture::DestroyPane() {
	notebook->DeletePage( notebook->GetPageIndex( pane ) );
	// DeletePage destroys the page's window, so the pointer is cleared rather than left dangling.
	pane = nullptr;
	Pump();
}

void ComplexEditorFixture::WriteModel( const char *path, const char *rootName, std::initializer_list<const char *> boxes, bool layer ) {
	const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
	model->SetName( VString( rootName ) );
	VStrongRef<VBasicObj> parent( model );
	if ( layer ) {
		parent = parent->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() );
	}
	// Boxes stand 4 apart along x: A, B and C land at 0, 4 and 8.
	float x = 0;
	for ( const char *box : boxes ) {
		EditorViewTest::AddBox( parent, box, VVector3nrf( x, 0, 0 ), VVector3nrf( 2, 2, 2 ) );
		x += 4;
	}
	ASSERT_TRUE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
}

void ComplexEditorFixture::Drain() {
	EditorViewTest::Drain( world );
}

void ComplexEditorFixture::Deliver() {
	// Handling an event may queue another, so this repeats, but 20 rounds bound it if the queue
	// never empties.
	for ( int round = 0; round < 20 && world->GetQueuedEventCount() != 0; ++round ) {
		world->Update();
	}
}

void ComplexEditorFixture::Settle() {
	EXPECT_TRUE( EditorViewTest::Settle( world ) ) << "the editor kept busy";
}

void ComplexEditorFixture::Pump() {
	AppTest::PumpUntilQuiet();
}

wxTreeItemId ComplexEditorFixture::FileItem( const char *path ) const {
	VComplexObjectsTreeWnd *tree = pane->GetTree();
	return tree->FindItemByPath( VCommonTreeCtrl::StripDataPrefix( VString( path ) ), tree->GetRootItem() );
}

wxTreeItemId ComplexEditorFixture::ObjItem( const VStrongRef<VBasicObj> &object ) const {
	VComplexObjectsTreeWnd *tree = pane->GetTree();
	return tree->FindItem( tree->GetRootItem(), VCommonTreeCtrl::ItemPredicate( [&]( wxTreeItemId item ) {
		const VObjItemData *data = dynamic_cast<VObjItemData *>( tree->GetItemData( item ) );
		// Compares the reference-count blocks, that is identity, so two objects of the same name
		// are not confused. Items without object data fail the cast and are passed over.
		return data != nullptr && data->object.GetCounts() == object.GetCounts();
	} ) );
}

void ComplexEditorFixture::Choose( const wxTreeItemId &item ) {
	ASSERT_TRUE( item.IsOk() );
	VComplexObjectsTreeWnd *tree = pane->GetTree();
	// Clearing first leaves the item as the only one selected.
	tree->UnselectAll();
	tree->SelectItem( item, true );
}

void ComplexEditorFixture::ChooseModel( const char *path ) {
	Choose( FileItem( path ) );
	ASSERT_TRUE( AppTest::PumpUntil(
		[&] {
		Drain();
		Deliver();
		const VStrongRef<VComplexObj> shown = Shown();
		return shown.IsValid() && shown->GetComplexPath() == VString( path );
		},
		std::chrono::seconds( 10 ) ) );
	Settle();
}

VStrongRef<VBasicObj> ComplexEditorFixture::Child( const VStrongRef<VBasicObj> &root, const char *path ) const {
	return root->FindChildByPath( VString( path ) );
}

std::string ComplexEditorFixture::SelectionNames() const {
	std::string names;
	for ( const auto *node = pane->GetSelectedObjects().GetFirst(); node != nullptr; node = node->next ) {
		names += ( names.empty() ? "" : " " ) + Utf8( node->value->GetName() );
	}
	return names;
}

void ComplexEditorFixture::Command( int id ) {
	wxCommandEvent event( wxEVT_TOOL, id );
	event.SetEventObject( pane );
	pane->GetEventHandler()->ProcessEvent( event );
}

} // namespace VGE::ComplexEditorTest
