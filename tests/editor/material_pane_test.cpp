// The material editor page on the trees' world with a recording renderer, the build's helper
// map and models, and two material packs written by the test: its layout and stored layout,
// the menus as the tree selection shapes them, every command with its undo and redo, the undo
// routing between the previewed entry and the pack, the world's pack events, and the editor
// frame's close question over an unsaved edit.
#include "text_pane_fixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <set>

#include "app/vsettings.h"
#include "common/filesizelimit.h"
#include "editor/material/vmaterialeditorpane.h"
#include "editor/shell/veditorids.h"
#include "editor/shell/veditorwnd.h"
#include "editor_view_fixture.h"
#include "engine/resource/vmaterialobjpack.h"
#include "grid_user.h"
#include "scene_file_bytes.h"

namespace VGE::TextTest {
namespace {

using namespace VEditorId;
namespace fs = std::filesystem;

constexpr const char *kP = "/data/Materials/P.mtp";
constexpr const char *kQ = "/data/Q.mtp";

std::string Utf8( const VString &text ) {
	return ToWxString( text ).utf8_string();
}

std::vector<std::string> Labels( const wxMenu &menu ) {
	std::vector<std::string> items;
	for ( const wxMenuItem *item : menu.GetMenuItems() ) {
		std::string label = item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string();
		if ( item->IsCheckable() ) {
			label += "[check]";
		}
		if ( !item->IsSeparator() && !item->IsEnabled() ) {
			label += "(off)";
		}
		items.push_back( label );
	}
	return items;
}

// The build's helper map and models under the rig's root.
void CopyHelpers( const fs::path &root ) {
	fs::remove_all( root / "data" / "Helpers" );
	fs::create_directories( root / "data" );
	fs::copy( fs::path( VELMOR_ROOT_DIR ) / "data" / "Helpers", root / "data" / "Helpers", fs::copy_options::recursive );
}

// P: red (diffuse red), keep, keep/inner, plain; Q: q1. Saved with the engine's own code.
void WritePacks( const VStrongRef<VWorld> &world, VStrongRef<VMaterialObjPack> &p, VStrongRef<VMaterialObjPack> &q ) {
	fs::create_directories( fs::path( Utf8( world->GetRootDirectory() ) ) / "data" / "Materials" );
	p = world->CreateMaterialObjPack( VString( kP ), LoadFlag_KeepPresent, {} );
	q = world->CreateMaterialObjPack( VString( kQ ), LoadFlag_KeepPresent, {} );
	ASSERT_TRUE( p.IsValid() && q.IsValid() );
	// The materials live until their packs are saved: a pack writes only living objects.
	std::vector<VStrongRef<VMaterialObj>> made;
	const auto add = [&made]( const VStrongRef<VMaterialObjPack> &pack, const char *name, const VStrongRef<VMaterialObj> &parent ) {
		made.emplace_back( pack->CreateEntryObject( VString( name ), VStrongRef<VATDataPackVFile>( parent ) ) );
		EXPECT_TRUE( made.back().IsValid() ) << name;
		return made.back();
	};
	add( p, "red", {} )->SetDiffuseColor( 1, 0, 0, 1 );
	const VStrongRef<VMaterialObj> keep = add( p, "keep", {} );
	add( p, "inner", keep )->SetDiffuseColor( 0, 1, 0, 1 );
	add( p, "plain", {} )->SetSpecularColor( 0.25f, 0.5f, 0.75f, 1 );
	add( q, "q1", {} );
	ASSERT_TRUE( p->Save() );
	ASSERT_TRUE( q->Save() );
}

// A material as its pack file holds it.
VStrongRef<VMaterialObj> ReadBack( const VStrongRef<VATDataPackFile> &entry ) {
	const VStrongRef<VMaterialObj> fresh( new VMaterialObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	EXPECT_TRUE( entry->LoadData( VStrongRef<VATDataPackVFile>( fresh ) ) );
	return fresh;
}

// Another program on a material pack file: it copies each entry's data as bytes, and the test
// changes them as that program would.
class RawMaterial : public VATDataPackVFile {
public:
	std::string bytes;
	using VATDataPackVFile::VATDataPackVFile;
	bool SaveDefault( const VStrongRef<VFile> & ) override {
		bytes.clear();
		return true;
	}
	bool Load( const VStrongRef<VFile> &file ) override {
		bytes.resize( GetEntry()->GetDataSize() );
		return bytes.empty() || file->Read( bytes.data(), bytes.size() ) == bytes.size();
	}
	bool Save( const VStrongRef<VFile> &file ) override {
		return bytes.empty() || file->Write( bytes.data(), bytes.size() ) == bytes.size();
	}
};

class RawMaterialEntry : public VATDataPackFile {
public:
	VStrongRef<VATDataPackVFile> CreateObject() override {
		return VStrongRef<VATDataPackVFile>( new RawMaterial( GetPackRef(), VStrongRef<VATDataPackFile>( LockSelf() ) ) );
	}
};

class OtherProgram : public VATDataPack {
public:
	OtherProgram() : VATDataPack( VString() ) {}
	const uint8_t *GetSignature() const override { return reinterpret_cast<const uint8_t *>( "VL.MP" ); }
	uint32_t GetSignatureLength() const override { return 5; }
	VStrongRef<VATDataPackFile> CreateEntry() override { return VStrongRef<VATDataPackFile>( new RawMaterialEntry ); }

	// Opened on the file, changed by change, closed; the file's last write time moves on, as a
	// later write's does.
	static void Change( const fs::path &file, const std::function<void( OtherProgram & )> &change ) {
		const VStrongRef<OtherProgram> other( new OtherProgram );
		ASSERT_TRUE( other->Open( VString::FromUtf8( file.string().c_str() ) ) );
		change( *other );
		other->Close();
		fs::last_write_time( file, fs::last_write_time( file ) + std::chrono::seconds( 2 ) );
	}
	// The root entries the file lists.
	static std::set<std::string> Listed( const fs::path &file ) {
		std::set<std::string> names;
		const VStrongRef<OtherProgram> other( new OtherProgram );
		EXPECT_TRUE( other->Open( VString::FromUtf8( file.string().c_str() ) ) );
		for ( const VStrongRef<VATDataPackFile> &entry : VStrongRef<VATDataPackFile>( other )->GetChildren() ) {
			names.insert( Utf8( entry->GetName() ) );
		}
		other->Close();
		return names;
	}
	// The entry's bytes with its first 1.0f made 0.5f, written as a new version of it.
	bool Rewrite( const char *name ) {
		const VStrongRef<VATDataPackFile> entry = FindEntry( VString( name ), {} );
		const VStrongRef<RawMaterial> object( entry.IsValid() ? entry->GetObject() : VStrongRef<VATDataPackVFile>() );
		const size_t one = object.IsValid() ? object->bytes.find( std::string( "\0\0\x80\x3f", 4 ) ) : std::string::npos;
		if ( one == std::string::npos ) {
			return false;
		}
		object->bytes[one + 2] = 0;
		return WriteEntryData( entry, VStrongRef<VATDataPackVFile>( object ) );
	}
};

class MaterialPane : public TextFixture {
protected:
	void SetUp() override {
		TextFixture::SetUp();
		CopyHelpers( root );
		AppTest::FreshStore();
		renderer.Reset( new EditorViewTest::RecordingRenderer() );
		world = EditorViewTest::MakeWorld( VStrongRef<VRenderer>( renderer ) );
		WritePacks( world, p, q );
		Deliver();
		MakePane();
		AppTest::TakeLog();
	}
	void TearDown() override {
		p.Release();
		q.Release();
		if ( world.IsValid() ) {
			world->ClearQueues();
		}
		TextFixture::TearDown();
		renderer.Release();
		AppTest::FreshStore();
	}

	void MakePane() {
		pane = new VMaterialEditorPane( wxWeakRef<VEditorWnd>(), world, notebook, notebook->GetClientSize() );
		tree = pane->GetTree();
		ASSERT_NE( tree, nullptr );
		tree->ExpandAll();
		Settle();
	}
	void DropPane() {
		notebook->DeletePage( static_cast<size_t>( notebook->GetPageIndex( pane ) ) );
		pane = nullptr;
		tree = nullptr;
	}
	// Toolkit events, the world's tasks and events, until quiet.
	void Settle() { EXPECT_TRUE( EditorViewTest::Settle( world ) ) << "the pane kept busy"; }
	wxTreeItemId Item( const char *path ) {
		const wxTreeItemId item = tree->FindItemByPath( path, tree->GetRootItem() );
		EXPECT_TRUE( item.IsOk() ) << path;
		return item;
	}
	bool HasItem( const char *path ) { return tree->FindItemByPath( path, tree->GetRootItem() ).IsOk(); }
	// The selection alone: the tree's posted selection event stays queued.
	void Select( const std::vector<const char *> &paths ) {
		tree->UnselectAll();
		for ( const char *path : paths ) {
			tree->SelectItem( Item( path ) );
		}
	}
	// The selection and the tree's selection event, as a user's click gives them; the events the
	// selection posted are handled too.
	void Open( const char *path ) {
		Select( { path } );
		wxCommandEvent changed( wxEVT_MATERIALOBJECTS_SEL_CHANGED, kMaterialObjectsTree );
		pane->GetEventHandler()->ProcessEvent( changed );
		Pump();
	}
	void Command( int id ) {
		wxCommandEvent event( wxEVT_MENU, id );
		pane->GetEventHandler()->ProcessEvent( event );
	}
	wxUpdateUIEvent Update( int id ) {
		wxUpdateUIEvent event( id );
		pane->GetEventHandler()->ProcessEvent( event );
		return event;
	}
	std::vector<std::string> MaterialMenu() {
		wxMenu menu;
		pane->AppendMaterialMenuItems( menu );
		return Labels( menu );
	}
	std::vector<std::string> ToolMenu( int id ) {
		wxMenu *menu = pane->BuildToolMenu( id );
		const std::vector<std::string> items = Labels( *menu );
		delete menu;
		return items;
	}
	VStrongRef<VATDataPackFile> Entry(
		const VStrongRef<VMaterialObjPack> &pack, const char *name, const VStrongRef<VATDataPackFile> &parent = {} ) {
		return pack->FindEntry( VString( name ), parent );
	}
	VStrongRef<VMaterialObj> Material( const VStrongRef<VMaterialObjPack> &pack, const char *name ) {
		const VStrongRef<VATDataPackFile> entry = Entry( pack, name );
		return entry.IsValid() ? VStrongRef<VMaterialObj>( entry->GetObject() ) : VStrongRef<VMaterialObj>();
	}
	VMaterialViewWnd &View() { return *pane->GetMaterialView(); }
	std::string Shown() {
		const VStrongRef<VRefObj> displayed = View().GetDisplayedObj();
		return displayed.IsValid() ? Utf8( displayed->GetComplexObjName() ) : std::string( "<none>" );
	}
	wxPGProperty *Row( const char *path ) { return EditorTest::GridRow( pane->GetPropertyGrid()->GetGroup(), path ); }
	uintmax_t FileSize( const char *path ) { return fs::file_size( root / ( path + 1 ) ); }

	VStrongRef<EditorViewTest::RecordingRenderer> renderer;
	VStrongRef<VMaterialObjPack> p;
	VStrongRef<VMaterialObjPack> q;
	VMaterialEditorPane *pane = nullptr;
	VMaterialObjectsTreeWnd *tree = nullptr;
};

TEST_F( MaterialPane, BuildsItsPageWithFourDockedWindowsAndFourDropDownTools ) {
	EXPECT_EQ( PageText( *notebook, pane ), "Material Editor" );
	EXPECT_EQ( pane->GetName(), "panel" );
	const struct {
		const char *name;
		const char *caption;
		wxWindow *window;
	} docked[] = { { "menuToolBar", "Menu", pane->GetMenuToolBar() }, { "materialEditorMapWnd", "", pane->GetMaterialView() },
		{ "materialEditorTreeWnd", "Material objects", pane->GetTree() },
		{ "materialProperties", "Material properties", pane->GetPropertyGrid() } };
	for ( const auto &d : docked ) {
		const wxAuiPaneInfo &info = pane->GetLayout().GetPane( d.name );
		ASSERT_TRUE( info.IsOk() ) << d.name;
		EXPECT_EQ( info.window, d.window ) << d.name;
		EXPECT_TRUE( info.IsShown() ) << d.name;
		if ( *d.caption != '\0' ) {
			EXPECT_EQ( info.caption, d.caption ) << d.name;
		}
	}
	EXPECT_TRUE( pane->GetLayout().GetPane( "menuToolBar" ).IsToolbar() );
	EXPECT_TRUE( pane->GetLayout().GetPane( "materialEditorMapWnd" ).dock_direction == wxAUI_DOCK_CENTER );
	EXPECT_EQ( pane->GetTree()->GetId(), kMaterialObjectsTree );
	EXPECT_EQ( pane->GetPropertyGrid()->GetId(), kMaterialProperties );

	wxAuiToolBar *bar = pane->GetMenuToolBar();
	ASSERT_EQ( bar->GetToolCount(), 4u );
	const std::pair<int, const char *> tools[] = { { kMaterialEditMenu, "Edit" }, { kMaterialObjectsMenu, "Material Objects" },
		{ kDisplayedObjectMenu, "Displayed Object" }, { kMaterialViewMenu, "View" } };
	for ( size_t i = 0; i < 4; ++i ) {
		const wxAuiToolBarItem *tool = bar->FindToolByIndex( static_cast<int>( i ) );
		EXPECT_EQ( tool->GetId(), tools[i].first );
		EXPECT_EQ( tool->GetLabel(), tools[i].second );
		EXPECT_EQ( tool->GetShortHelp(), tools[i].second );
		EXPECT_TRUE( tool->HasDropDown() ) << tools[i].second;
	}
	EXPECT_EQ( ToolMenu( kMaterialEditMenu ), ( std::vector<std::string>{ "&Undo", "&Redo" } ) );
	EXPECT_EQ( ToolMenu( kDisplayedObjectMenu ), ( std::vector<std::string>{ "Cube[check]", "Sphere[check]", "Teapot[check]" } ) );
	EXPECT_EQ(
		ToolMenu( kMaterialViewMenu ), ( std::vector<std::string>{ "View &Materials Tree[check]", "View Material &Properties[check]" } ) );
	EXPECT_EQ( ToolMenu( kMaterialObjectsMenu ), MaterialMenu() );

	// A drop-down tool's menu pops up on the pane below the tool.
	std::vector<std::vector<std::string>> popped;
	SetPopupAnswerer( [&]( wxWindow &window, wxMenu &menu, const wxPoint & ) {
		EXPECT_EQ( &window, pane );
		popped.push_back( Labels( menu ) );
		return true;
	} );
	wxAuiToolBarEvent drop( wxEVT_AUITOOLBAR_TOOL_DROPDOWN, kMaterialViewMenu );
	drop.SetEventObject( bar );
	drop.SetDropDownClicked( true );
	bar->GetEventHandler()->ProcessEvent( drop );
	Command( kMaterialEditMenu );
	ASSERT_EQ( popped.size(), 2u );
	EXPECT_EQ( popped[0], ToolMenu( kMaterialViewMenu ) );
	EXPECT_EQ( popped[1], ToolMenu( kMaterialEditMenu ) );
}

// The teapot comes first; a choice is checked at once and its model follows from the registry.
TEST_F( MaterialPane, DisplayedObjectIsCheckedAtOnceAndItsModelFollows ) {
	EXPECT_EQ( pane->GetDisplayedObject(), kDisplayTeapot );
	EXPECT_EQ( Shown(), "/data/Helpers/teapot.mdl" );
	for ( const int id : { kDisplayCube, kDisplaySphere, kDisplayTeapot } ) {
		EXPECT_EQ( Update( id ).GetChecked(), id == kDisplayTeapot ) << id;
	}
	Command( kDisplaySphere );
	EXPECT_TRUE( Update( kDisplaySphere ).GetChecked() );
	EXPECT_FALSE( Update( kDisplayTeapot ).GetChecked() );
	EXPECT_EQ( Shown(), "/data/Helpers/teapot.mdl" ) << "the model has not arrived yet";
	Settle();
	EXPECT_EQ( Shown(), "/data/Helpers/sphere.mdl" );

	// Another id is no model; the choice stays.
	Command( kDisplayedObjectMenu + 100 );
	EXPECT_EQ( pane->GetDisplayedObject(), kDisplaySphere );
}

// The "Material Objects" menu as a table of tree selections.
TEST_F( MaterialPane, MaterialObjectsMenuOffersWhatTheSelectionAllows ) {
	const std::vector<std::string> none = { "-", "&New Material Package", "-" };
	const std::vector<std::string> clean = { "-", "&Open Material", "&Delete Material", "-" };
	const std::vector<std::string> changed = { "-", "&Open Material", "&Save Material", "&Delete Material", "-" };
	const std::vector<std::string> pack = { "-", "&Optimize Package", "&Delete Material Package(off)", "-", "&New Material", "-" };
	struct Case {
		std::vector<const char *> selection;
		bool entryHistory; // the entry "plain" has a step of its own
		std::vector<std::string> items;
	};
	const Case cases[] = {
		{ {}, false, none },
		{ { "Materials" }, false, none },
		{ { "Materials/P.mtp" }, false, pack },
		{ { "Materials/P.mtp/plain" }, false, clean },
		{ { "Materials/P.mtp/plain", "Materials/P.mtp/red" }, false, clean },
		{ { "Materials/P.mtp/plain" }, true, changed },
	};
	for ( const Case &c : cases ) {
		if ( c.entryHistory ) {
			Entry( p, "plain" )->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
		}
		Select( c.selection );
		EXPECT_EQ( MaterialMenu(), c.items ) << ( c.selection.empty() ? "nothing" : c.selection[0] ) << " " << c.entryHistory;
	}
	// With nothing selected the pack commands do nothing.
	const std::string bytes = FileBytes( root / "data" / "Materials" / "P.mtp" );
	tree->UnselectAll();
	for ( const int id : { kNewMaterial, kOptimizeMaterialPack, kDeleteMaterial, kOpenMaterial, kSaveMaterial } ) {
		Command( id );
	}
	EXPECT_TRUE( boxes.empty() );
	EXPECT_EQ( p->GetUndoCount(), 0u );
	EXPECT_FALSE( View().GetMaterial().IsValid() );
	EXPECT_EQ( FileBytes( root / "data" / "Materials" / "P.mtp" ), bytes );
	EXPECT_TRUE( Records( 3 ).empty() );

	// "&Delete Material Package" does nothing.
	Select( { "Materials/P.mtp" } );
	Command( kDeleteMaterialPack );
	EXPECT_TRUE( fs::exists( root / "data" / "Materials" / "P.mtp" ) );
	EXPECT_TRUE( HasItem( "Materials/P.mtp/red" ) );
}

TEST_F( MaterialPane, NewMaterialTwiceIsUndoneAndRedoneOnThePack ) {
	Select( { "Materials/P.mtp" } );
	Command( kNewMaterial );
	Command( kNewMaterial );
	const VStrongRef<VATDataPackFile> first = Entry( p, "New Material" );
	ASSERT_TRUE( first.IsValid() );
	std::string secondName;
	VStrongRef<VATDataPackFile> second;
	for ( const VStrongRef<VATDataPackFile> &child : VStrongRef<VATDataPackFile>( p )->GetChildren() ) {
		if ( child.Get() != first.Get() && Utf8( child->GetName() ).find( "New Material" ) == 0 ) {
			second = child;
			secondName = Utf8( child->GetName() );
		}
	}
	ASSERT_TRUE( second.IsValid() ) << "two new materials";
	EXPECT_TRUE( std::regex_match( secondName, std::regex( "New Material.+" ) ) ) << secondName;
	EXPECT_EQ( p->GetUndoCount(), 2u );
	Deliver();
	const std::string secondItem = "Materials/P.mtp/" + secondName;
	EXPECT_TRUE( HasItem( "Materials/P.mtp/New Material" ) );
	EXPECT_TRUE( HasItem( secondItem.c_str() ) );
	EXPECT_FALSE( View().GetMaterial().IsValid() ) << "the preview is not changed";
	// the newest material's item is the one selected, where the user looks next
	wxArrayTreeItemIds selected;
	EXPECT_EQ( tree->GetSelections( selected ), 1u );
	EXPECT_TRUE( tree->IsSelected( Item( secondItem.c_str() ) ) );

	// No material previewed: Undo acts on the tree's pack.
	Select( { "Materials/P.mtp" } );
	EXPECT_TRUE( Update( kMaterialEditUndo ).GetEnabled() );
	Command( kMaterialEditUndo );
	EXPECT_FALSE( Entry( p, secondName.c_str() ).IsValid() );
	EXPECT_TRUE( HasItem( secondItem.c_str() ) ) << "the item goes with the next world update";
	Deliver();
	EXPECT_FALSE( HasItem( secondItem.c_str() ) );
	EXPECT_TRUE( Entry( p, "New Material" ).IsValid() );

	EXPECT_TRUE( Update( kMaterialEditRedo ).GetEnabled() );
	Command( kMaterialEditRedo );
	EXPECT_EQ( Entry( p, secondName.c_str() ).Get(), second.Get() ) << "the same node, at the root";
	Deliver();
	EXPECT_TRUE( HasItem( secondItem.c_str() ) );
	// Removing and restoring an entry rewrite the pack's directory in its file: after the redo the
	// file already lists the entry again, and the pack reports nothing left to save.
	EXPECT_TRUE( View().IsSaved() ) << "the restore wrote the pack's directory";
}

TEST_F( MaterialPane, DeletingThreeMaterialsAsksOnceAndIsOneStep ) {
	const VStrongRef<VATDataPackFile> keep = Entry( p, "keep" );
	const VStrongRef<VATDataPackFile> inner = Entry( p, "inner", keep );
	const VStrongRef<VATDataPackFile> red = Entry( p, "red" );
	const VStrongRef<VATDataPackFile> plain = Entry( p, "plain" );
	ASSERT_TRUE( inner.IsValid() );
	const std::vector<const char *> three = { "Materials/P.mtp/red", "Materials/P.mtp/inner", "Materials/P.mtp/plain" };
	Select( three );

	answers.push_back( wxNO );
	Command( kDeleteMaterial );
	ASSERT_EQ( boxes.size(), 1u );
	EXPECT_EQ( boxes[0].message, "Are you sure you want to delete the selected materials?" );
	EXPECT_EQ( boxes[0].caption, "Question!" );
	EXPECT_EQ( boxes[0].style & ( wxYES_NO | wxICON_QUESTION ), wxYES_NO | wxICON_QUESTION );
	EXPECT_EQ( p->GetUndoCount(), 0u ) << "No records nothing";
	EXPECT_TRUE( Entry( p, "red" ).IsValid() );

	answers.push_back( wxYES );
	Command( kDeleteMaterial );
	EXPECT_EQ( boxes.size(), 2u ) << "one question for the three";
	EXPECT_FALSE( Entry( p, "red" ).IsValid() );
	EXPECT_FALSE( Entry( p, "plain" ).IsValid() );
	EXPECT_FALSE( Entry( p, "inner", keep ).IsValid() );
	EXPECT_EQ( p->GetUndoCount(), 1u );
	Deliver();
	for ( const char *path : three ) {
		EXPECT_FALSE( HasItem( path ) ) << path;
	}
	EXPECT_TRUE( HasItem( "Materials/P.mtp/keep" ) );

	Select( { "Materials/P.mtp" } );
	Command( kMaterialEditUndo );
	EXPECT_EQ( Entry( p, "red" ).Get(), red.Get() );
	EXPECT_EQ( Entry( p, "plain" ).Get(), plain.Get() );
	EXPECT_EQ( Entry( p, "inner", keep ).Get(), inner.Get() ) << "under its own parent again";
	Deliver();
	for ( const char *path : three ) {
		EXPECT_TRUE( HasItem( path ) ) << path;
	}
	Command( kMaterialEditRedo );
	EXPECT_FALSE( Entry( p, "red" ).IsValid() );
	EXPECT_FALSE( Entry( p, "inner", keep ).IsValid() );
	EXPECT_FALSE( Entry( p, "plain" ).IsValid() );
	EXPECT_EQ( boxes.size(), 2u );
}

// An entry in the preview owns Undo even with an empty history; without one the preview's pack
// (or the tree's) does.
TEST_F( MaterialPane, UndoFollowsThePreviewedEntryElseThePack ) {
	Select( { "Materials/P.mtp" } );
	Command( kNewMaterial );
	ASSERT_EQ( p->GetUndoCount(), 1u );
	Open( "Materials/P.mtp/red" );
	EXPECT_EQ( View().GetMaterialFile().Get(), Entry( p, "red" ).Get() );
	ASSERT_EQ( pane->GetPropertyGrid()->GetMaterials().GetCount(), 1u );
	EXPECT_EQ( pane->GetPropertyGrid()->GetMaterials().GetFirst()->value.Get(), View().GetMaterial().Get() );
	EXPECT_FALSE( Update( kMaterialEditUndo ).GetEnabled() );
	Command( kMaterialEditUndo );
	EXPECT_EQ( p->GetUndoCount(), 1u ) << "the pack's step stays";
	EXPECT_TRUE( Entry( p, "New Material" ).IsValid() );

	// A grid edit is the entry's step: Undo takes it back and the grid shows the old value.
	ASSERT_TRUE( pane->GetPropertyGrid()->ChangePropertyValue( Row( "Diffuse Color.Blue" ), 1.0 ) );
	EXPECT_EQ( View().GetMaterial()->GetDiffuseColor()[2], 1.0f );
	EXPECT_TRUE( Update( kMaterialEditUndo ).GetEnabled() );
	Command( kMaterialEditUndo );
	Pump();
	EXPECT_EQ( View().GetMaterial()->GetDiffuseColor()[2], 0.0f );
	EXPECT_EQ( Row( "Diffuse Color.Blue" )->GetValue().GetDouble(), 0.0 );
	Command( kMaterialEditRedo );
	EXPECT_EQ( View().GetMaterial()->GetDiffuseColor()[2], 1.0f );
	Command( kMaterialEditUndo );

	// A pack in the preview without an entry: a rename in the tree is its step.
	Open( "Materials/P.mtp" );
	EXPECT_FALSE( View().GetMaterial().IsValid() );
	EXPECT_EQ( View().GetMaterialPack().Get(), p.Get() );
	EXPECT_EQ( pane->GetPropertyGrid()->GetMaterials().GetCount(), 0u );
	wxTreeEvent rename( wxEVT_TREE_END_LABEL_EDIT, tree, Item( "Materials/P.mtp/plain" ) );
	rename.SetLabel( "flat" );
	tree->GetEventHandler()->ProcessEvent( rename );
	Deliver();
	EXPECT_TRUE( HasItem( "Materials/P.mtp/flat" ) );
	Command( kMaterialEditUndo );
	EXPECT_TRUE( Entry( p, "plain" ).IsValid() );
	Deliver();
	EXPECT_TRUE( HasItem( "Materials/P.mtp/plain" ) );

	// Nothing in the preview and nothing selected: nothing to undo.
	View().SetMaterial( {}, {}, {} );
	tree->UnselectAll();
	EXPECT_FALSE( Update( kMaterialEditUndo ).GetEnabled() );
	EXPECT_FALSE( Update( kMaterialEditRedo ).GetEnabled() );
}

// The user's own keys: an edit typed into the grid, then Ctrl+Z, reaches the pane's accelerator.
TEST_F( MaterialPane, CtrlZTypedAfterAGridEditTakesItBack ) {
	Open( "Materials/P.mtp/red" );
	frame->Show();
	frame->Raise();
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return pane->GetPropertyGrid()->IsShownOnScreen(); }, std::chrono::seconds( 5 ) ) );
	pane->GetPropertyGrid()->ExpandAll();
	ASSERT_TRUE( EditorTest::GridTypeInto( *pane->GetPropertyGrid(), Row( "Diffuse Color.Green" ), "0.5" ) );
	ASSERT_EQ( View().GetMaterial()->GetDiffuseColor()[1], 0.5f );
	ASSERT_EQ( Entry( p, "red" )->GetUndoCount(), 1u );

	wxPropertyGrid *grid = pane->GetPropertyGrid();
	grid->SetFocus();
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return wxWindow::FindFocus() == grid; }, std::chrono::seconds( 5 ) ) );
	wxUIActionSimulator keys;
	keys.MouseMove( grid->GetScreenRect().GetBottomRight() - wxPoint( 10, 10 ) ); // keys go to the window under the pointer
	Pump();
	keys.Char( 'z', wxMOD_CONTROL );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return View().GetMaterial()->GetDiffuseColor()[1] == 0.0f; }, std::chrono::seconds( 5 ) ) );
	Pump();
	EXPECT_EQ( Row( "Diffuse Color.Green" )->GetValue().GetDouble(), 0.0 );
	EXPECT_EQ( Entry( p, "red" )->GetRedoCount(), 1u );

	// Ctrl+S writes the previewed material into its pack.
	View().GetMaterial()->SetDiffuseColor( 0.5f, 0.25f, 0.125f, 1.0f );
	keys.Char( 's', wxMOD_CONTROL );
	EXPECT_TRUE(
		AppTest::PumpUntil( [&] { return ReadBack( Entry( p, "red" ) )->GetDiffuseColor()[1] == 0.25f; }, std::chrono::seconds( 5 ) ) );

	// Ctrl+Delete in the tree asks to delete its selection.
	Select( { "Materials/P.mtp/plain" } );
	tree->SetFocus();
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return wxWindow::FindFocus() == tree; }, std::chrono::seconds( 5 ) ) );
	keys.MouseMove( tree->GetScreenRect().GetBottomRight() - wxPoint( 10, 10 ) );
	Pump();
	answers.push_back( wxNO );
	keys.Char( WXK_DELETE, wxMOD_CONTROL );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return !boxes.empty(); }, std::chrono::seconds( 5 ) ) );
	EXPECT_EQ( boxes.size(), 1u );
	EXPECT_TRUE( Entry( p, "plain" ).IsValid() );
}

TEST_F( MaterialPane, SaveWritesOnlyLivingMaterialsAndOptimizeShrinksThePack ) {
	// "plain" was never loaded in this world: nothing is written.
	const VStrongRef<VMaterialObjPack> fresh = p;
	p.Release();
	const VStrongRef<VATDataPackFile> plain = Entry( fresh, "plain" );
	ASSERT_FALSE( plain->GetCachedObject().IsValid() );
	const std::string before = FileBytes( root / "data" / "Materials" / "P.mtp" );
	Select( { "Materials/P.mtp/plain" } );
	Command( kSaveMaterial );
	EXPECT_EQ( FileBytes( root / "data" / "Materials" / "P.mtp" ), before );

	// A living one is.
	const VStrongRef<VMaterialObj> material( plain->GetObject() );
	material->SetAmbientColor( 0.5f, 0.5f, 0.5f, 1.0f );
	Command( kSaveMaterial );
	EXPECT_EQ( ReadBack( plain )->GetAmbientColor()[0], 0.5f );

	// Without a material in the preview the save-active commands are off and do nothing.
	EXPECT_FALSE( Update( kSaveActiveMaterialTool ).GetEnabled() );
	EXPECT_FALSE( Update( kSaveAllMaterialsTool ).GetEnabled() );
	Open( "Materials/P.mtp/red" );
	EXPECT_TRUE( Update( kSaveActiveMaterialTool ).GetEnabled() );
	EXPECT_TRUE( Update( kSaveAllMaterialsTool ).GetEnabled() );
	View().GetMaterial()->SetSpecularColor( 0.125f, 0, 0, 1 );
	Command( kSaveActiveMaterialTool );
	EXPECT_EQ( ReadBack( Entry( fresh, "red" ) )->GetSpecularColor()[0], 0.125f );

	// Optimize after a deletion: the file shrinks, each remaining material reads back the same.
	Select( { "Materials/P.mtp/red" } );
	answers.push_back( wxYES );
	Command( kDeleteMaterial );
	Deliver();
	const uintmax_t size = FileSize( kP );
	Select( { "Materials/P.mtp" } );
	Command( kOptimizeMaterialPack );
	EXPECT_LT( FileSize( kP ), size );
	EXPECT_FALSE( fresh->CanUndo() ) << "the history goes first";
	EXPECT_TRUE( fresh->IsUnmodified() );
	const VStrongRef<VATDataPackFile> keep = Entry( fresh, "keep" );
	EXPECT_EQ( ReadBack( Entry( fresh, "inner", keep ) )->GetDiffuseColor()[1], 1.0f );
	EXPECT_EQ( ReadBack( plain )->GetAmbientColor()[0], 0.5f );
	EXPECT_EQ( ReadBack( plain )->GetSpecularColor()[2], 0.75f );
	EXPECT_FALSE( Entry( fresh, "red" ).IsValid() );
}

// A material whose entry holds chunks its read passed over (its displace amount grown over its
// shader group, as a newer version's longer value would be) opens without them and says so;
// every save over the entry asks first (Save Active, Save, Save All, Optimize): No writes nothing
// over it and keeps the edit unsaved, Yes saves, and the next save asks nothing.
TEST_F( MaterialPane, ASaveOverAnEntryWithChunksTheEditorCannotReadAsksFirst ) {
	const fs::path file = root / ( kP + 1 );
	DropPane();
	const VStrongRef<VATDataPackFile> red = Entry( p, "red" );
	const uint64_t at = red->GetDataOffset(), size = red->GetDataSize();
	p.Release();
	Deliver();
	std::string bytes = FileBytes( file );
	const size_t displace = EditorTest::ChunkHeadIn( bytes, at, at + size, VMaterialObj::Chunk_Displace );
	ASSERT_NE( displace, std::string::npos );
	EditorTest::GrowOverNextChunk( bytes, displace );
	std::ofstream( file, std::ios::binary | std::ios::trunc ) << bytes;
	p = world->LoadMaterialObjPack( VString( kP ), LoadFlag_KeepPresent, {} );
	ASSERT_TRUE( p.IsValid() );
	MakePane();
	AppTest::TakeLog();

	Open( "Materials/P.mtp/red" );
	EXPECT_EQ(
		AppTest::CountLog( AppTest::TakeLog(), "Entry red of pack /data/Materials/P.mtp holds chunks this build does not read whole (1, "
											   "the first at offset " +
												   std::to_string( displace ) + ")" ),
		1u );
	ASSERT_TRUE( pane->GetPropertyGrid()->ChangePropertyValue( Row( "Diffuse Color.Green" ), 0.5 ) );
	const std::string question =
		"Material red in the pack /data/Materials/P.mtp holds parts this editor cannot read; saving over it drops them. Save over it?";
	boxes.clear();
	answers.assign( { wxNO, wxNO } );
	Command( kSaveActiveMaterialTool );
	Select( { "Materials/P.mtp/red" } );
	Command( kSaveMaterial );
	EXPECT_EQ( FileBytes( file ), bytes );
	answers.assign( { wxNO, wxNO } );
	Command( kSaveAllMaterialsTool );
	Select( { "Materials/P.mtp" } );
	Command( kOptimizeMaterialPack );
	Deliver();
	EXPECT_EQ( boxes.size(), 4u );
	for ( const Box &box : boxes ) {
		EXPECT_EQ( box.message, question );
	}
	EXPECT_EQ( FileBytes( file ).substr( at, size ), bytes.substr( at, size ) ) << "the entry's data was written over";
	EXPECT_EQ( Entry( p, "red" )->GetDataOffset(), at );
	EXPECT_FALSE( View().IsSaved() );

	boxes.clear();
	answers.push_back( wxYES );
	Command( kSaveActiveMaterialTool );
	EXPECT_EQ( boxes.size(), 1u );
	EXPECT_EQ( ReadBack( Entry( p, "red" ) )->GetDiffuseColor()[1], 0.5f );
	boxes.clear();
	Command( kSaveAllMaterialsTool );
	EXPECT_TRUE( boxes.empty() );
	EXPECT_TRUE( View().IsSaved() );
}

// A pack that cannot take the save (its file is read-only, so it opened read-only also for root;
// it was made read-only while open, which the open stream does not notice; another program
// copied a pack over it while it was open; the disk refuses the bytes the save appends, which it
// does only once the save hands them over) leaves the file as it is and says why in a box that
// names the pack; the edit stays unsaved.
TEST_F( MaterialPane, ASaveThePackRefusesNamesThePackAndLeavesItsFile ) {
	const fs::path rFile = root / "data" / "Materials" / "R.mtp";
	const fs::path sFile = root / "data" / "Materials" / "S.mtp";
	const fs::path pFile = root / "data" / "Materials" / "P.mtp";
	struct Case {
		const char *name;
		const char *pack;
		std::function<VStrongRef<VMaterialObjPack>()> open; // the pack, open
		std::function<void()> spoil;						// once its material is shown
		std::string box;
		fs::path file;
		bool fullDisk; // no file may grow during the save
	};
	const Case cases[] = {
		{ "a full disk", "Materials/P.mtp", [&] { return p; }, [] {},
			"Failed to save material red into the pack /data/Materials/P.mtp: File too large!", pFile, true },
		{ "read-only", "Materials/R.mtp",
			[&] {
				fs::copy_file( pFile, rFile );
				fs::permissions( rFile, fs::perms( 0444 ) );
				const VStrongRef<VMaterialObjPack> r =
					world->LoadMaterialObjPack( VString( "/data/Materials/R.mtp" ), LoadFlag_KeepPresent, {} );
				Settle();
				return r;
			},
			[] {}, "Failed to save material red: the pack /data/Materials/R.mtp is read-only!", rFile },
		{ "made read-only while open", "Materials/S.mtp",
			[&] {
				fs::copy_file( pFile, sFile );
				const VStrongRef<VMaterialObjPack> s =
					world->LoadMaterialObjPack( VString( "/data/Materials/S.mtp" ), LoadFlag_KeepPresent, {} );
				Settle();
				return s;
			},
			[&] { fs::permissions( sFile, fs::perms( 0444 ) ); },
			"Failed to save material red: the pack /data/Materials/S.mtp is read-only!", sFile },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const VStrongRef<VMaterialObjPack> pack = c.open();
		ASSERT_TRUE( pack.IsValid() );
		Open( ( std::string( c.pack ) + "/red" ).c_str() );
		const VStrongRef<VMaterialObj> red = View().GetMaterial();
		ASSERT_TRUE( red.IsValid() );
		c.spoil();
		const std::string bytes = FileBytes( c.file );
		const fs::perms mode = fs::status( c.file ).permissions();
		red->SetSpecularColor( 0.125f, 0, 0, 1 );
		const VStrongRef<VATDataPackFile> entry = red->GetEntry();
		entry->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
		boxes.clear();
		AppTest::TakeLog();
		Select( { ( std::string( c.pack ) + "/red" ).c_str() } );
		{
			std::optional<VGE::Test::FileSizeLimit> full;
			if ( c.fullDisk )
				ASSERT_TRUE( full.emplace( fs::file_size( c.file ) ).IsSet() );
			answers.push_back( wxOK );
			Command( kSaveActiveMaterial );
			answers.push_back( wxOK );
			Command( kSaveMaterial );
		}
		ASSERT_EQ( boxes.size(), 2u );
		EXPECT_EQ( boxes[0].message, c.box );
		EXPECT_EQ( boxes[1].message, c.box );
		bool logged = false;
		for ( const AppTest::LogLine &line : Records( 3 ) ) {
			logged = logged || line.text.find( c.box.substr( 0, c.box.size() - 1 ) + "." ) != std::string::npos;
		}
		EXPECT_TRUE( logged );
		EXPECT_TRUE( entry->IsModified() );
		EXPECT_EQ( FileBytes( c.file ), bytes );
		EXPECT_EQ( fs::status( c.file ).permissions(), mode );
		EXPECT_FALSE( fs::exists( c.file.string() + ".tmp" ) );
	}
}

// Another program copied another pack over P while "red" was open with changes: the save asks
// first. No writes nothing and keeps the edit; Yes reads P again as that program left it, asks
// about "red", which that file does not list, and on Yes saves "red" into it: the file keeps
// every byte that program wrote and lists its entry beside "red", and the tree shows what the
// file lists.
TEST_F( MaterialPane, ASaveIntoAPackAnotherProgramChangedAsksAndKeepsWhatItWrote ) {
	const fs::path pFile = root / "data" / "Materials" / "P.mtp";
	Open( "Materials/P.mtp/red" );
	const VStrongRef<VMaterialObj> red = View().GetMaterial();
	ASSERT_TRUE( red.IsValid() );
	fs::copy_file( root / "data" / "Q.mtp", pFile, fs::copy_options::overwrite_existing );
	const std::string copied = FileBytes( pFile );
	red->SetSpecularColor( 0.125f, 0, 0, 1 );
	const VStrongRef<VATDataPackFile> entry = red->GetEntry();
	entry->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
	const std::string question =
		std::string( kP ) + " was changed by another program since it was opened. Save into it? What that program wrote is kept.";
	for ( const int answer : { wxNO, wxYES } ) {
		SCOPED_TRACE( answer == wxYES ? "yes" : "no" );
		boxes.clear();
		answers.assign( answer == wxYES ? 2 : 1, answer );
		Command( kSaveActiveMaterial );
		ASSERT_EQ( boxes.size(), answer == wxYES ? 2u : 1u );
		EXPECT_EQ( boxes[0].message, question );
		if ( answer == wxYES )
			EXPECT_EQ( boxes[1].message, std::string( "Material red in the pack " ) + kP +
											 " is no longer in the pack (renamed or deleted by the other program). Save it again?" );
		EXPECT_EQ( boxes[0].caption, "Question!" );
		EXPECT_EQ( entry->IsModified(), answer == wxNO );
	}
	Settle();
	const std::string saved = FileBytes( pFile );
	ASSERT_GT( saved.size(), copied.size() );
	EXPECT_EQ( saved.compare( 21, copied.size() - 21, copied, 21, copied.size() - 21 ), 0 );
	EXPECT_TRUE( HasItem( "Materials/P.mtp/q1" ) );
	EXPECT_TRUE( HasItem( "Materials/P.mtp/red" ) );
	EXPECT_FALSE( HasItem( "Materials/P.mtp/plain" ) );
	EXPECT_NE( saved.find( std::string( "q\0"
										"1\0",
				   4 ) ),
		std::string::npos );
	EXPECT_NE( saved.rfind( std::string( "r\0e\0d\0", 6 ) ), std::string::npos );
}

// Another program rewrote "plain" in place, at its size, and put the file's time stamp back:
// the file looks as this side left it. This side holds plain loaded, unchanged, and changed
// "red": Save All writes red, and plain keeps that program's bytes.
TEST_F( MaterialPane, SaveAllWritesOnlyTheMaterialsThisSideChanged ) {
	const fs::path pFile = root / "data" / "Materials" / "P.mtp";
	Open( "Materials/P.mtp/red" );
	const VStrongRef<VMaterialObj> red = View().GetMaterial();
	const VStrongRef<VMaterialObj> plain = Material( p, "plain" );
	ASSERT_TRUE( red.IsValid() && plain.IsValid() );
	red->SetSpecularColor( 0.125f, 0, 0, 1 );
	red->GetEntry()->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
	const VStrongRef<VATDataPackFile> entry = plain->GetEntry();
	const uint64_t at = entry->GetDataOffset(), size = entry->GetDataSize();
	std::string bytes = FileBytes( pFile );
	const size_t one = bytes.find( std::string( "\0\0\x80\x3f", 4 ), at );
	ASSERT_LT( one + 4, at + size ) << "no 1.0f in plain's data";
	const auto stamp = fs::last_write_time( pFile );
	bytes[one + 2] = 0;
	{
		std::fstream file( pFile, std::ios::in | std::ios::out | std::ios::binary );
		file.seekp( static_cast<std::streamoff>( one + 2 ) );
		file.put( 0 );
	}
	fs::last_write_time( pFile, stamp );
	const std::string theirs = bytes.substr( at, size );

	Command( kSaveAllMaterialsTool );
	Settle();
	EXPECT_TRUE( boxes.empty() );
	EXPECT_TRUE( View().IsSaved() );
	EXPECT_EQ( ReadBack( Entry( p, "red" ) )->GetSpecularColor()[0], 0.125f );
	EXPECT_EQ( FileBytes( pFile ).substr( Entry( p, "plain" )->GetDataOffset(), Entry( p, "plain" )->GetDataSize() ), theirs )
		<< "plain was written over";
}

// Both sides changed "red"; this side changed "plain", which the other program deleted. Each
// save asks about each by name, and a No writes nothing and is asked again at the next save,
// until the user says yes to it: then the save writes it, "plain" is listed again, and the other
// program's new entry stays.
TEST_F( MaterialPane, AConflictWithAnotherProgramIsAskedAboutAtEverySaveUntilYes ) {
	const fs::path pFile = root / "data" / "Materials" / "P.mtp";
	Open( "Materials/P.mtp/red" );
	const VStrongRef<VMaterialObj> red = View().GetMaterial();
	const VStrongRef<VMaterialObj> plain = Material( p, "plain" );
	ASSERT_TRUE( red.IsValid() && plain.IsValid() );
	for ( const VStrongRef<VMaterialObj> &material : { red, plain } ) {
		material->SetSpecularColor( 0.125f, 0, 0, 1 );
		material->GetEntry()->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
	}
	OtherProgram::Change( pFile, []( OtherProgram &other ) {
		EXPECT_TRUE( other.Rewrite( "red" ) );
		EXPECT_TRUE( other.RemoveEntry( other.FindEntry( VString( "plain" ), {} ) ) );
		EXPECT_TRUE( other.CreateEntryObject( VString( "theirs" ), {} ).IsValid() );
	} );
	const std::string theirs = FileBytes( pFile );
	const std::string packChanged =
		std::string( kP ) + " was changed by another program since it was opened. Save into it? What that program wrote is kept.";
	const std::string redToo = std::string( "Material red in the pack " ) + kP + " was changed by the other program too. Save over it?";
	const std::string plainGone = std::string( "Material plain in the pack " ) + kP +
								  " is no longer in the pack (renamed or deleted by the other program). Save it again?";
	struct Round {
		std::vector<int> answers;
		std::vector<std::string> asked;
	};
	const Round rounds[] = {
		{ { wxYES, wxNO }, { packChanged, redToo } },
		{ { wxNO }, { redToo } },
		{ { wxYES, wxNO }, { redToo, plainGone } },
		{ { wxNO }, { plainGone } },
	};
	for ( const Round &round : rounds ) {
		SCOPED_TRACE( round.asked.back() );
		boxes.clear();
		answers.assign( round.answers.begin(), round.answers.end() );
		Command( kSaveAllMaterialsTool );
		std::vector<std::string> asked;
		for ( const auto &box : boxes ) {
			asked.push_back( box.message );
		}
		EXPECT_EQ( asked, round.asked );
		EXPECT_FALSE( View().IsSaved() );
		EXPECT_EQ( OtherProgram::Listed( pFile ), ( std::set<std::string>{ "red", "keep", "theirs" } ) );
	}
	EXPECT_EQ( FileBytes( pFile ).substr( 0, theirs.size() ), theirs ) << "nothing of theirs was written over";
	boxes.clear();
	answers.assign( { wxYES } );
	Command( kSaveAllMaterialsTool );
	ASSERT_EQ( boxes.size(), 1u );
	EXPECT_EQ( boxes[0].message, plainGone );
	EXPECT_TRUE( View().IsSaved() );
	EXPECT_EQ( OtherProgram::Listed( pFile ), ( std::set<std::string>{ "red", "keep", "plain", "theirs" } ) );
	EXPECT_EQ( ReadBack( Entry( p, "red" ) )->GetSpecularColor()[0], 0.125f );
	EXPECT_EQ( ReadBack( Entry( p, "plain" ) )->GetSpecularColor()[0], 0.125f );
	Settle();
	EXPECT_TRUE( HasItem( "Materials/P.mtp/theirs" ) );
}

// After another program changed the pack, a delete, a rename and a new material read it again
// as a save does, asking first; one over an entry that program changed asks about that entry by
// name. Each keeps what that program wrote, and the pack counts as saved afterwards: its file
// holds the change.
TEST_F( MaterialPane, ADeleteRenameOrNewMaterialAfterAnotherProgramsChangeMerges ) {
	const fs::path pFile = root / "data" / "Materials" / "P.mtp";
	const std::string packChanged =
		std::string( kP ) + " was changed by another program since it was opened. Save into it? What that program wrote is kept.";
	const std::string sure = "Are you sure you want to delete the selected materials?";
	const std::string redToo = std::string( "Material red in the pack " ) + kP + " was changed by the other program too. Delete it?";
	OtherProgram::Change( pFile, []( OtherProgram &other ) {
		EXPECT_TRUE( other.Rewrite( "red" ) );
		EXPECT_TRUE( other.CreateEntryObject( VString( "first" ), {} ).IsValid() );
	} );
	const std::string redThere = FileBytes( pFile );
	Select( { "Materials/P.mtp/red" } );
	boxes.clear();
	answers.assign( { wxYES, wxYES, wxNO } );
	Command( kDeleteMaterial );
	Settle();
	ASSERT_EQ( boxes.size(), 3u );
	EXPECT_EQ( boxes[0].message, sure );
	EXPECT_EQ( boxes[1].message, packChanged );
	EXPECT_EQ( boxes[2].message, redToo );
	EXPECT_TRUE( HasItem( "Materials/P.mtp/red" ) );
	EXPECT_TRUE( HasItem( "Materials/P.mtp/first" ) );
	EXPECT_EQ( FileBytes( pFile ), redThere );

	Select( { "Materials/P.mtp/red" } );
	boxes.clear();
	answers.assign( { wxYES } );
	Command( kDeleteMaterial );
	Settle();
	EXPECT_EQ( boxes.size(), 1u ) << "read again already";
	EXPECT_FALSE( HasItem( "Materials/P.mtp/red" ) );
	EXPECT_EQ( OtherProgram::Listed( pFile ), ( std::set<std::string>{ "keep", "plain", "first" } ) );
	EXPECT_TRUE( View().IsSaved() );

	OtherProgram::Change(
		pFile, []( OtherProgram &other ) { EXPECT_TRUE( other.CreateEntryObject( VString( "second" ), {} ).IsValid() ); } );
	boxes.clear();
	answers.assign( { wxYES } );
	wxTreeEvent end( wxEVT_TREE_END_LABEL_EDIT, tree, Item( "Materials/P.mtp/keep" ) );
	end.SetLabel( "kept" );
	tree->GetEventHandler()->ProcessEvent( end );
	Settle();
	ASSERT_EQ( boxes.size(), 1u );
	EXPECT_EQ( boxes[0].message, packChanged );
	EXPECT_EQ( OtherProgram::Listed( pFile ), ( std::set<std::string>{ "kept", "plain", "first", "second" } ) );
	EXPECT_TRUE( View().IsSaved() );

	OtherProgram::Change(
		pFile, []( OtherProgram &other ) { EXPECT_TRUE( other.CreateEntryObject( VString( "third" ), {} ).IsValid() ); } );
	Select( { "Materials/P.mtp" } );
	boxes.clear();
	answers.assign( { wxYES } );
	Command( kNewMaterial );
	Settle();
	ASSERT_EQ( boxes.size(), 1u );
	EXPECT_EQ( boxes[0].message, packChanged );
	EXPECT_EQ( OtherProgram::Listed( pFile ), ( std::set<std::string>{ "kept", "plain", "first", "second", "third", "New Material" } ) );
	EXPECT_TRUE( View().IsSaved() );
	EXPECT_TRUE( HasItem( "Materials/P.mtp/third" ) );
}

// Every other write of a pack made read-only while open, or of a pack on a full disk, is refused
// as well: the restore an undo asks for, a rename, a deletion, a new material, Save All and
// Optimize. Each says why in a box and a record, the tree keeps what the file holds (a refused
// new material leaves no item and no entry), the file keeps its bytes, and the edits stay unsaved.
TEST_F( MaterialPane, APackMadeReadOnlyWhileOpenRefusesEveryChangeAndSaysWhy ) {
	struct Case {
		const char *name;
		const char *pack;
		bool fullDisk; // else made read-only
		std::string why;
	};
	// The edit a row leaves unsaved is saved by the next row's Save All: the full disk goes first.
	const Case cases[] = {
		{ "on a full disk", "F.mtp", true, " in the pack /data/Materials/F.mtp: File too large!" },
		{ "made read-only while open", "S.mtp", false, ": the pack /data/Materials/S.mtp is read-only!" },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const std::string item = std::string( "Materials/" ) + c.pack;
		const fs::path file = root / "data" / "Materials" / c.pack;
		fs::copy_file( root / "data" / "Materials" / "P.mtp", file );
		const VStrongRef<VMaterialObjPack> s =
			world->LoadMaterialObjPack( VString( ( "/data/" + item ).c_str() ), LoadFlag_KeepPresent, {} );
		ASSERT_TRUE( s.IsValid() );
		Settle();
		tree->ExpandAll();
		Select( { ( item + "/plain" ).c_str() } );
		answers.push_back( wxYES );
		Command( kDeleteMaterial );
		Settle();
		ASSERT_FALSE( HasItem( ( item + "/plain" ).c_str() ) );
		if ( !c.fullDisk )
			fs::permissions( file, fs::perms( 0444 ) );
		const fs::perms mode = fs::status( file ).permissions();
		const std::string bytes = FileBytes( file );
		boxes.clear();
		AppTest::TakeLog();
		std::optional<VGE::Test::FileSizeLimit> full;
		if ( c.fullDisk )
			ASSERT_TRUE( full.emplace( bytes.size() ).IsSet() );

		Select( { item.c_str() } );
		answers.push_back( wxOK );
		Command( kMaterialEditUndo );
		Settle();
		answers.push_back( wxOK );
		wxTreeEvent end( wxEVT_TREE_END_LABEL_EDIT, tree, Item( ( item + "/keep" ).c_str() ) );
		end.SetLabel( "kept" );
		tree->GetEventHandler()->ProcessEvent( end );
		Settle();
		Select( { ( item + "/red" ).c_str() } );
		answers.assign( { wxYES, wxOK } );
		Command( kDeleteMaterial );
		Settle();
		Select( { item.c_str() } );
		answers.push_back( wxOK );
		Command( kNewMaterial );
		Settle();
		Open( ( item + "/red" ).c_str() );
		const VStrongRef<VMaterialObj> red = View().GetMaterial();
		ASSERT_TRUE( red.IsValid() );
		red->SetSpecularColor( 0.125f, 0, 0, 1 );
		red->GetEntry()->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
		answers.push_back( wxOK );
		Command( kSaveAllMaterialsTool );
		Select( { item.c_str() } );
		answers.push_back( wxOK );
		Command( kOptimizeMaterialPack );
		Settle();
		full.reset();

		const std::string &why = c.why;
		const std::vector<std::string> expected = { "Failed to restore material plain" + why, "Failed to rename material keep" + why,
			"Are you sure you want to delete the selected materials?", "Failed to delete material red" + why,
			"Failed to create a new material" + why, "Failed to save material red" + why, "Failed to optimize the material pack" + why };
		ExpectRefusalsShownAndRecorded( expected, expected[2] );
		// the refused new material is neither shown nor left in the pack for a later save to write
		EXPECT_EQ( TreeTest::ChildLabels( *tree, Item( item.c_str() ) ), ( std::set<std::string>{ "red", "keep", "inner" } ) );
		EXPECT_FALSE( Entry( s, "New Material" ).IsValid() );
		EXPECT_FALSE( s->IsUnmodified() ) << "the edit stays unsaved";
		EXPECT_FALSE( View().IsSaved() );
		EXPECT_EQ( FileBytes( file ), bytes );
		EXPECT_EQ( fs::status( file ).permissions(), mode );
		EXPECT_FALSE( fs::exists( file.string() + ".tmp" ) );
	}
}

// A pack whose directory is damaged (its root list ended by a byte other than 0x00) lists the
// materials read before the damage, and they open, but it takes no write over what it could not
// read: a save, Save All, a new material, a rename, a deletion and Optimize each say why in a
// box and a record, the tree keeps what the file holds, and the file keeps every byte.
TEST_F( MaterialPane, ADamagedPackShowsWhatItReadAndRefusesEveryWrite ) {
	const fs::path file = root / "data" / "Materials" / "D.mtp";
	std::string bytes = FileBytes( root / "data" / "Materials" / "P.mtp" );
	ASSERT_EQ( bytes.back(), '\0' ) << "the root list ends the file";
	bytes.back() = '\x02';
	std::ofstream( file, std::ios::binary ).write( bytes.data(), std::streamsize( bytes.size() ) );
	const VStrongRef<VMaterialObjPack> d = world->LoadMaterialObjPack( VString( "/data/Materials/D.mtp" ), LoadFlag_KeepPresent, {} );
	ASSERT_TRUE( d.IsValid() );
	ASSERT_TRUE( d->IsDamaged() );
	Settle();
	tree->ExpandAll();
	const char *const item = "Materials/D.mtp";
	EXPECT_EQ( TreeTest::ChildLabels( *tree, Item( item ) ), ( std::set<std::string>{ "red", "keep", "inner", "plain" } ) );
	Open( "Materials/D.mtp/red" );
	const VStrongRef<VMaterialObj> red = View().GetMaterial();
	ASSERT_TRUE( red.IsValid() );
	EXPECT_EQ( red->GetDiffuseColor()[0], 1.0f );
	red->SetSpecularColor( 0.125f, 0, 0, 1 );
	red->GetEntry()->AddTask( VDelegate<>( [] {} ), VDelegate<>( [] {} ) );
	boxes.clear();
	AppTest::TakeLog();

	answers.push_back( wxOK );
	Command( kSaveActiveMaterial );
	answers.push_back( wxOK );
	Command( kSaveAllMaterialsTool );
	Select( { item } );
	answers.push_back( wxOK );
	Command( kNewMaterial );
	Settle();
	answers.push_back( wxOK );
	wxTreeEvent end( wxEVT_TREE_END_LABEL_EDIT, tree, Item( "Materials/D.mtp/keep" ) );
	end.SetLabel( "kept" );
	tree->GetEventHandler()->ProcessEvent( end );
	Settle();
	Select( { "Materials/D.mtp/plain" } );
	answers.assign( { wxYES, wxOK } );
	Command( kDeleteMaterial );
	Settle();
	Select( { item } );
	answers.push_back( wxOK );
	Command( kOptimizeMaterialPack );
	Settle();

	const std::string why = ": the pack /data/Materials/D.mtp is damaged (a list of its directory ends with the byte 0x02 at offset " +
							std::to_string( bytes.size() - 1 ) + "), and nothing is written over it!";
	const std::string asked = "Are you sure you want to delete the selected materials?";
	ExpectRefusalsShownAndRecorded( { "Failed to save material red" + why, "Failed to save material red" + why,
										"Failed to create a new material" + why, "Failed to rename material keep" + why, asked,
										"Failed to delete material plain" + why, "Failed to optimize the material pack" + why },
		asked );
	EXPECT_EQ( TreeTest::ChildLabels( *tree, Item( item ) ), ( std::set<std::string>{ "red", "keep", "inner", "plain" } ) );
	EXPECT_FALSE( d->IsUnmodified() ) << "the edit stays unsaved";
	EXPECT_EQ( FileBytes( file ), bytes );
	EXPECT_FALSE( fs::exists( file.string() + ".tmp" ) );
}

TEST_F( MaterialPane, NewMaterialPackPicksAFileBelowTheDataFolder ) {
	std::vector<std::string> folders;
	std::string chosen;
	SetFileAnswerer( [&]( wxFileDialog &dialog, wxString &path ) {
		folders.push_back( dialog.GetDirectory().utf8_string() );
		EXPECT_EQ( dialog.GetFilename(), "Default.mtp" );
		EXPECT_EQ( dialog.GetMessage(), "Create new material pack file file." );
		if ( chosen.empty() ) {
			return static_cast<int>( wxID_CANCEL );
		}
		path = wxString::FromUTF8( chosen );
		return static_cast<int>( wxID_OK );
	} );
	Select( { "Materials" } );
	Command( kNewMaterialPack );
	EXPECT_EQ( folders.back(), ( root / "data" / "Materials" ).string() + "/" );
	std::vector<AppTest::LogLine> lines = AppTest::TakeLog();
	EXPECT_EQ( AppTest::CountLog( lines, "VMaterialEditorPane::OnNewMaterialPack User canceled." ), 1u );
	for ( const AppTest::LogLine &line : lines ) {
		EXPECT_EQ( line.level, 0 ) << line.text;
	}
	EXPECT_TRUE( boxes.empty() );

	chosen = ( root / "outside.mtp" ).string();
	answers.push_back( wxOK );
	Command( kNewMaterialPack );
	ASSERT_EQ( boxes.size(), 1u );
	EXPECT_EQ( boxes[0].message, "File is required to be in the DATA directory (" + ( root / "data" / "Materials" ).string() + "/)!" );
	EXPECT_EQ( boxes[0].caption, "Message" );
	EXPECT_EQ( boxes[0].style & wxICON_MASK, wxICON_ERROR );
	EXPECT_EQ( AppTest::CountLog( Records( 3 ), "VMaterialEditorPane::OnNewMaterialPack Bad file picked." ), 1u );
	EXPECT_FALSE( fs::exists( root / "outside.mtp" ) );

	// The file of an open pack keeps its bytes.
	tree->UnselectAll();
	chosen = ( root / "data" / "Q.mtp" ).string();
	const std::string bytes = FileBytes( root / "data" / "Q.mtp" );
	answers.push_back( wxOK );
	Command( kNewMaterialPack );
	ASSERT_EQ( boxes.size(), 2u );
	EXPECT_EQ( boxes[1].message, "Failed to create a new material pack." );
	EXPECT_EQ( boxes[1].style, kFailureBoxStyle );
	EXPECT_EQ( AppTest::CountLog( Records( 3 ), "VMaterialEditorPane::OnNewMaterialPack Failed to create a new material pack." ), 1u );
	EXPECT_EQ( FileBytes( root / "data" / "Q.mtp" ), bytes );
	EXPECT_TRUE( Entry( q, "q1" ).IsValid() );

	chosen = ( root / "data" / "Materials" / "Fresh.mtp" ).string();
	Command( kNewMaterialPack );
	EXPECT_TRUE( fs::exists( root / "data" / "Materials" / "Fresh.mtp" ) );
	Deliver();
	EXPECT_TRUE( HasItem( "Materials/Fresh.mtp" ) );
	EXPECT_EQ( boxes.size(), 2u );
	// The new pack takes materials.
	Select( { "Materials/Fresh.mtp" } );
	Command( kNewMaterial );
	Deliver();
	EXPECT_TRUE( HasItem( "Materials/Fresh.mtp/New Material" ) );

	// A pack file the system refuses is not made, and the box says why.
	ExpectNewPacksRefusedWithTheReason( "material", "VMaterialEditorPane::OnNewMaterialPack", "Materials", "mtp",
		[&]( const std::filesystem::path &file ) {
		chosen = file.string();
		Command( kNewMaterialPack );
	} );
}

// World events reach the tree, the preview and the grid; every pack the page changed is asked
// at close.
TEST_F( MaterialPane, PackEventsKeepTreePreviewAndGridCurrent ) {
	EXPECT_TRUE( View().IsSaved() );
	Open( "Materials/P.mtp/red" );
	ASSERT_TRUE( pane->GetPropertyGrid()->ChangePropertyValue( Row( "Diffuse Color.Green" ), 0.5 ) );
	Open( "Q.mtp/q1" );
	EXPECT_FALSE( View().IsSaved() ) << "P's edit is remembered past the switch to Q";
	View().SaveAll();
	EXPECT_TRUE( View().IsSaved() );
	EXPECT_EQ( ReadBack( Entry( p, "red" ) )->GetDiffuseColor()[1], 0.5f );

	// A rename in the tree renames its item and writes it into its pack.
	wxTreeEvent rename( wxEVT_TREE_END_LABEL_EDIT, tree, Item( "Q.mtp/q1" ) );
	rename.SetLabel( "q2" );
	tree->GetEventHandler()->ProcessEvent( rename );
	Deliver();
	EXPECT_TRUE( HasItem( "Q.mtp/q2" ) );
	EXPECT_FALSE( HasItem( "Q.mtp/q1" ) );
	EXPECT_TRUE( View().IsSaved() ) << "the pack file holds the rename already";
	View().SaveAll();

	// The shown entry removed: the preview and the grid show nothing, the pack stays for Undo.
	Select( { "Q.mtp/q2" } );
	answers.push_back( wxYES );
	Command( kDeleteMaterial );
	Deliver();
	EXPECT_FALSE( View().GetMaterial().IsValid() );
	EXPECT_EQ( View().GetMaterialPack().Get(), q.Get() );
	EXPECT_EQ( pane->GetPropertyGrid()->GetMaterials().GetCount(), 0u );
	EXPECT_FALSE( HasItem( "Q.mtp/q2" ) );
	Command( kMaterialEditUndo );
	Deliver();
	EXPECT_TRUE( HasItem( "Q.mtp/q2" ) );

	// The shown pack is read again from its file through the registry (a request that does not
	// keep the present object): the world removes the pack as it was and adds it as read. The
	// preview and the grid drop the material of the old contents; the tree shows the new entries.
	Open( "Q.mtp/q2" );
	const VStrongRef<VATDataPackFile> shownEntry = Entry( q, "q2" );
	ASSERT_TRUE( View().GetMaterial().IsValid() );
	EXPECT_EQ( world->LoadMaterialObjPack( VString( kQ ), 0, {} ).Get(), q.Get() );
	Deliver();
	EXPECT_FALSE( View().GetMaterial().IsValid() );
	EXPECT_EQ( pane->GetPropertyGrid()->GetMaterials().GetCount(), 0u );
	ASSERT_TRUE( HasItem( "Q.mtp/q2" ) ) << "the entry as the file holds it";
	const VStrongRef<VATDataPackFile> readAgain = Entry( q, "q2" );
	ASSERT_TRUE( readAgain.IsValid() );
	EXPECT_NE( readAgain.Get(), shownEntry.Get() );
	EXPECT_TRUE( HasItem( "Materials/P.mtp/red" ) );
}

// A pack that dies and is opened again under its path before the world's events arrive: the
// old pack's removal, delivered late, leaves the new pack's material in the preview.
TEST_F( MaterialPane, ALateRemovalOfAPackOpenedAgainLeavesThePreview ) {
	const VString path( "/data/R.mtp" );
	{
		VStrongRef<VMaterialObjPack> old = world->CreateMaterialObjPack( path, LoadFlag_KeepPresent, {} );
		ASSERT_TRUE( old.IsValid() );
		const VStrongRef<VMaterialObj> made( old->CreateEntryObject( VString( "r1" ), VStrongRef<VATDataPackVFile>() ) );
		ASSERT_TRUE( made.IsValid() );
		made->SetDiffuseColor( 0, 0, 1, 1 );
		ASSERT_TRUE( old->Save() );
	}
	// The old pack is gone, its removal still queued; the same file opened again is another pack.
	const VStrongRef<VMaterialObjPack> again = world->LoadMaterialObjPack( path, LoadFlag_KeepPresent, {} );
	ASSERT_TRUE( again.IsValid() );
	EditorViewTest::Drain( world );
	const VStrongRef<VATDataPackFile> entry = Entry( again, "r1" );
	ASSERT_TRUE( entry.IsValid() );
	const VStrongRef<VMaterialObj> shown( entry->GetObject() );
	ASSERT_TRUE( shown.IsValid() );
	View().SetMaterial( again, VStrongRef<VMaterialObjFile>( entry ), shown );
	Settle();
	EXPECT_EQ( View().GetMaterial().Get(), shown.Get() );
	EXPECT_EQ( View().GetMaterialPack().Get(), again.Get() );
	EXPECT_TRUE( HasItem( "R.mtp/r1" ) );
}

// A pack that died before the tree listed its file again: the world's add and removal of the
// dead pack arrive after the tree opened the file anew, and the tree is the only holder of the
// new pack. The late events leave the listed pack, held, and its entries.
TEST_F( MaterialPane, LateEventsOfADeadPackLeaveTheListedPackAndItsEntries ) {
	const VString path( "/data/R.mtp" );
	{
		const VStrongRef<VMaterialObjPack> old = world->CreateMaterialObjPack( path, LoadFlag_KeepPresent, {} );
		ASSERT_TRUE( old.IsValid() );
		const VStrongRef<VMaterialObj> made( old->CreateEntryObject( VString( "r1" ), VStrongRef<VATDataPackVFile>() ) );
		ASSERT_TRUE( made.IsValid() );
		ASSERT_TRUE( old->Save() );
	}
	tree->Refill();
	tree->ExpandAll();
	Settle();
	ASSERT_TRUE( HasItem( "R.mtp/r1" ) );
	EXPECT_TRUE( tree->ItemHasChildren( Item( "R.mtp" ) ) );
	Select( { "R.mtp" } );
	const VStrongRef<VMaterialObjPack> listed = tree->GetSelectedPack();
	ASSERT_TRUE( listed.IsValid() );
	EXPECT_TRUE( Entry( listed, "r1" ).IsValid() );
	EXPECT_EQ( world->LoadMaterialObjPack( path, LoadFlag_KeepPresent, {} ).Get(), listed.Get() ) << "the tree holds the world's pack";
}

// With the world gone, each command writes its records and changes nothing.
TEST_F( MaterialPane, WithTheWorldReleasedEveryCommandLogsAndChangesNothing ) {
	Select( { "Materials/P.mtp/red" } );
	const std::string bytes = FileBytes( root / "data" / "Materials" / "P.mtp" );
	SetFileAnswerer( []( wxFileDialog &, wxString & ) {
		ADD_FAILURE() << "no file dialog without a world";
		return static_cast<int>( wxID_CANCEL );
	} );
	world->ClearQueues();
	world.Release();
	AppTest::TakeLog();
	const std::pair<int, const char *> commands[] = {
		{ kOpenMaterial, "OnOpenMaterial" },
		{ kSaveMaterial, "OnSaveMaterial" },
		{ kSaveActiveMaterial, "OnSaveActiveMaterial" },
		{ kSaveAllMaterialsTool, "OnSaveAllMaterials" },
		{ kOptimizeMaterialPack, "OnOptimizeMaterialPack" },
		{ kNewMaterial, "OnNewMaterial" },
		{ kDeleteMaterial, "OnDeleteMaterial" },
		{ kNewMaterialPack, "OnNewMaterialPack" },
	};
	for ( const auto &[id, name] : commands ) {
		Command( id );
		const std::vector<AppTest::LogLine> lines = Records( 3 );
		ASSERT_EQ( lines.size(), 1u ) << name;
		EXPECT_NE( lines[0].text.find( std::string( "VMaterialEditorPane::" ) + name + " World is NULL." ), std::string::npos )
			<< lines[0].text;
	}
	Open( "Materials/P.mtp/red" );
	const std::vector<AppTest::LogLine> opened = Records( 3 );
	EXPECT_FALSE( opened.empty() );
	EXPECT_EQ( AppTest::CountLog( opened, "VMaterialEditorPane::OnOpenMaterialObject World is NULL." ), opened.size() );
	EXPECT_FALSE( View().GetMaterial().IsValid() );
	EXPECT_TRUE( Entry( p, "red" ).IsValid() );
	EXPECT_FALSE( Entry( p, "New Material" ).IsValid() );
	EXPECT_EQ( FileBytes( root / "data" / "Materials" / "P.mtp" ), bytes );
	EXPECT_TRUE( boxes.empty() );
	// Undo, the update handlers and the displayed object need no world record.
	Command( kMaterialEditUndo );
	Command( kDisplayCube );
	EXPECT_EQ( pane->GetDisplayedObject(), kDisplayTeapot );
	EXPECT_TRUE( Records( 3 ).empty() );
	EXPECT_FALSE( Update( kSaveActiveMaterialTool ).GetEnabled() );
}

// The View menu's choices outlive the pane through the stored layout; a stored layout that is
// not one of this pane leaves the default one.
TEST_F( MaterialPane, StoredLayoutComesBackAndAForeignOneIsRefused ) {
	EXPECT_TRUE( Update( kViewMaterialsTree ).GetChecked() );
	Command( kViewMaterialsTree );
	EXPECT_FALSE( pane->GetLayout().GetPane( "materialEditorTreeWnd" ).IsShown() );
	EXPECT_FALSE( Update( kViewMaterialsTree ).GetChecked() );
	EXPECT_TRUE( Update( kViewMaterialProperties ).GetChecked() );
	const wxString written = pane->GetLayout().SavePerspective();
	DropPane();
	EXPECT_EQ( VSettings().ReadString( VMaterialEditorPane::kLayoutKey, wxString() ), written );
	MakePane();
	EXPECT_TRUE( Records( 3 ).empty() );
	EXPECT_EQ( pane->GetLayout().SavePerspective(), written );
	EXPECT_FALSE( pane->GetLayout().GetPane( "materialEditorTreeWnd" ).IsShown() );
	Command( kViewMaterialsTree );
	Command( kViewMaterialProperties );
	EXPECT_TRUE( pane->GetLayout().GetPane( "materialEditorTreeWnd" ).IsShown() );
	EXPECT_FALSE( pane->GetLayout().GetPane( "materialProperties" ).IsShown() );
	DropPane();

	for ( const char *stored :
		{ "layout2|", "no layout at all",
			"layout2|name=materialEditorTreeWnd;caption=x;state=0;dir=2;layer=1;row=0;pos=0;prop=100000;bestw=-1;besth=-1;minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|" } ) {
		VSettings().Write( VMaterialEditorPane::kLayoutKey, wxString( stored ) );
		AppTest::TakeLog();
		MakePane();
		for ( const char *name : { "menuToolBar", "materialEditorMapWnd", "materialEditorTreeWnd", "materialProperties" } ) {
			EXPECT_TRUE( pane->GetLayout().GetPane( name ).IsShown() ) << stored << " " << name;
		}
		EXPECT_EQ( AppTest::CountLog( Records( 3 ), "is not one of this pane" ), 1u ) << stored;
		DropPane();
		VSettings().Write( VMaterialEditorPane::kLayoutKey, wxString() );
	}
}

// The process's root for an editor frame of its own: the helpers and the two packs, written by a
// world that is gone again, and no stored settings.
fs::path FrameRootWithPacks() {
	const fs::path root = AppTest::TempRoot();
	fs::remove_all( root / "data" );
	CopyHelpers( root );
	AppTest::FreshStore();
	const VStrongRef<VWorld> writer( new VWorld( VString( root.string().c_str() ), {}, {} ) );
	VStrongRef<VMaterialObjPack> p, q;
	WritePacks( writer, p, q );
	return root;
}

// The editor frame with the material page only: an unsaved material edit makes closing ask,
// Yes writes the pack, and the next editor run on the same root shows the edited value.
TEST( MaterialEditorFrame, UnsavedEditAsksOnCloseAndYesWritesThePack ) {
	const fs::path root = FrameRootWithPacks();
	GetEditorPaneMakers() = VEditorPaneMakers{ nullptr, nullptr, &VMaterialEditorPane::Make, nullptr, nullptr, nullptr };
	const auto run = [&]( const std::function<void( VEditorWnd &, VMaterialEditorPane & )> &act ) {
		wxWeakRef<VEditorWnd> frame = new VEditorWnd( "Editor", VStrongRef<VRenderer>( new EditorViewTest::RecordingRenderer() ), {} );
		AppTest::PumpUntilQuiet();
		VMaterialEditorPane *pane = dynamic_cast<VMaterialEditorPane *>( frame->GetPane( EditorPane_Material ) );
		ASSERT_NE( pane, nullptr );
		EXPECT_EQ( frame->GetNotebook()->GetPageText( 0 ), "Material Editor" );
		VMaterialObjectsTreeWnd *tree = pane->GetTree();
		tree->ExpandAll();
		tree->UnselectAll();
		tree->SelectItem( tree->FindItemByPath( "Materials/P.mtp/red", tree->GetRootItem() ) );
		EXPECT_TRUE( AppTest::PumpUntil( [&] { return pane->GetMaterialView()->GetMaterial().IsValid(); }, std::chrono::seconds( 5 ) ) );
		act( *frame, *pane );
		if ( frame.get() != nullptr ) {
			frame->Destroy();
		}
		EXPECT_TRUE( AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); } ) );
	};
	run( []( VEditorWnd &frame, VMaterialEditorPane &pane ) {
		EXPECT_TRUE( frame.IsEverythingSaved() );
		wxPropertyGrid *grid = pane.GetPropertyGrid();
		ASSERT_TRUE( grid->ChangePropertyValue( EditorTest::GridRow( pane.GetPropertyGrid()->GetGroup(), "Diffuse Color.Blue" ), 0.75 ) );
		EXPECT_FALSE( frame.IsEverythingSaved() );
		AppTest::TakeMessagesShown();
		AppTest::QueueMessageAnswer( wxYES );
		frame.Close();
		const std::vector<wxString> shown = AppTest::TakeMessagesShown();
		ASSERT_EQ( shown.size(), 1u );
		EXPECT_EQ( shown[0], "You have unsaved changes. Do you want to save and exit?" );
	} );
	run( []( VEditorWnd &frame, VMaterialEditorPane &pane ) {
		EXPECT_EQ( pane.GetMaterialView()->GetMaterial()->GetDiffuseColor()[2], 0.75f );
		EXPECT_TRUE( frame.IsEverythingSaved() );
		frame.Close();
		EXPECT_TRUE( AppTest::TakeMessagesShown().empty() );
	} );
	GetEditorPaneMakers() = GetDefaultEditorPaneMakers();
	AppTest::FreshStore();
}

// The fixture's reading of a file, for a case that builds its own frame.
struct PackFile : TextFixture {
	using TextFixture::FileBytes;
};

// An edit of a material whose pack file is read-only cannot be saved, but it is an edit: closing
// asks, Yes keeps the editor open with the reason recorded, No closes, and the file is as it was.
TEST( MaterialEditorFrame, AnEditOfAReadOnlyPackAsksOnCloseAndIsNotDroppedSilently ) {
	const fs::path root = FrameRootWithPacks();
	const fs::path file = root / "data" / "Materials" / "P.mtp";
	fs::permissions( file, fs::perms( 0444 ) );
	const std::string bytes = PackFile::FileBytes( file );
	GetEditorPaneMakers() = VEditorPaneMakers{ nullptr, nullptr, &VMaterialEditorPane::Make, nullptr, nullptr, nullptr };
	wxWeakRef<VEditorWnd> frame = new VEditorWnd( "Editor", VStrongRef<VRenderer>( new EditorViewTest::RecordingRenderer() ), {} );
	AppTest::PumpUntilQuiet();
	VMaterialEditorPane *pane = dynamic_cast<VMaterialEditorPane *>( frame->GetPane( EditorPane_Material ) );
	ASSERT_NE( pane, nullptr );
	VMaterialObjectsTreeWnd *tree = pane->GetTree();
	tree->ExpandAll();
	tree->UnselectAll();
	tree->SelectItem( tree->FindItemByPath( "Materials/P.mtp/red", tree->GetRootItem() ) );
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return pane->GetMaterialView()->GetMaterial().IsValid(); }, std::chrono::seconds( 5 ) ) );
	ASSERT_TRUE( pane->GetPropertyGrid()->ChangePropertyValue(
		EditorTest::GridRow( pane->GetPropertyGrid()->GetGroup(), "Diffuse Color.Blue" ), 0.75 ) );
	EXPECT_FALSE( frame->IsEverythingSaved() );

	AppTest::TakeMessagesShown();
	AppTest::TakeLog();
	AppTest::QueueMessageAnswer( wxYES );
	AppTest::QueueMessageAnswer( wxOK );
	frame->Close();
	AppTest::PumpUntilQuiet();
	ASSERT_NE( frame.get(), nullptr ) << "Yes over a save the pack refused keeps the editor open";
	EXPECT_EQ( AppTest::TakeMessagesShown(),
		( std::vector<wxString>{ "You have unsaved changes. Do you want to save and exit?",
			"Some changes could not be saved. The editor stays open.\nFailed to save material red: the pack /data/Materials/P.mtp is "
			"read-only." } ) );
	EXPECT_EQ( AppTest::CountLog( AppTest::TakeLog(), "Failed to save material red: the pack /data/Materials/P.mtp is read-only." ), 1u );

	AppTest::QueueMessageAnswer( wxNO );
	frame->Close();
	EXPECT_EQ( AppTest::TakeMessagesShown(), std::vector<wxString>{ "You have unsaved changes. Do you want to save and exit?" } );
	EXPECT_TRUE( AppTest::PumpUntil( [] { return wxTopLevelWindows.IsEmpty(); } ) );
	EXPECT_EQ( PackFile::FileBytes( file ), bytes );
	EXPECT_EQ( fs::status( file ).permissions(), fs::perms( 0444 ) );
	GetEditorPaneMakers() = GetDefaultEditorPaneMakers();
	AppTest::FreshStore();
}

} // namespace
} // namespace VGE::TextTest
