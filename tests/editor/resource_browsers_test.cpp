// The pickers run modally: a double click on a resource item ends them with
// wxID_OK and the tree's choice, the close box with the cancel result and no choice.
#include "tree_fixture.h"

#include <functional>

#include "editor/grids/vresourcebrowsers.h"
#include "editor/trees/vmaterialobjectstreewnd.h"
#include "editor/trees/vscriptobjectstreewnd.h"
#include "editor/trees/vshaderobjectstreewnd.h"
#include "editor/trees/vtexturebrowsertreewnd.h"
#include "editor/views/vtexturebrowserwnd.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine/script/vscriptobj.h"

namespace VGE::TreeTest {
namespace {

class Browsers : public TreeFixture {
protected:
	// Runs the dialog modally; once it shows, act runs inside its loop.
	static int RunModal( wxDialog &dialog, std::function<void()> act ) {
		dialog.CallAfter( [act] {
			Pump();
			act();
		} );
		return dialog.ShowModal();
	}
	// A real double click, as the toolkit delivers it, on the item's row.
	static void DoubleClick( VCommonTreeCtrl &tree, const wxTreeItemId &item ) {
		tree.EnsureVisible( item );
		tree.UnselectAll();
		tree.SelectItem( item );
		wxRect rect;
		ASSERT_TRUE( tree.GetBoundingRect( item, rect, true ) );
		wxMouseEvent click( wxEVT_LEFT_DCLICK );
		click.SetPosition( wxPoint( rect.x + rect.width / 2, rect.y + rect.height / 2 ) );
		click.SetEventObject( &tree );
		tree.GetEventHandler()->ProcessEvent( click );
	}
	static void Close( wxDialog &dialog ) { dialog.Close(); }
};

TEST_F( Browsers, MaterialBrowserGivesTheChosenMaterial ) {
	std::filesystem::create_directories( root / "data" / "Shared" );
	{
		const VStrongRef<VMaterialObjPack> pack =
			world->CreateMaterialObjPack( VString( "/data/Shared/Wood.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
		ASSERT_TRUE( pack.IsValid() );
		const VStrongRef<VATDataPackVFile> oak = pack->CreateEntryObject( VString( "oak" ), VStrongRef<VATDataPackVFile>() );
		ASSERT_TRUE( oak.IsValid() );
		ASSERT_TRUE( pack->AddEntry( VString( "hollow" ), VStrongRef<VATDataPackFile>() ).IsValid() ); // an entry with no data
		ASSERT_TRUE( pack->Save() );
	}
	Deliver();

	{
		VMaterialBrowser dialog( wxWeakRef<VEditorWnd>(), world, frame );
		EXPECT_EQ( dialog.GetTitle(), "Material Browser" );
		EXPECT_EQ( dialog.GetSize(), wxSize( 640, 480 ) );
		VMaterialObjectsTreeWnd &tree = *dialog.GetTree();
		EXPECT_EQ(
			RunModal( dialog, [&] { DoubleClick( tree, tree.FindItemByPath( "Shared/Wood.mtp/oak", tree.GetRootItem() ) ); } ), wxID_OK );
		const VStrongRef<VMaterialObj> chosen = dialog.GetChosenMaterial();
		ASSERT_TRUE( chosen.IsValid() );
		EXPECT_EQ( chosen->GetEntry()->GetName(), VString( "oak" ) );
	}
	{
		VMaterialBrowser dialog( wxWeakRef<VEditorWnd>(), world, frame );
		VMaterialObjectsTreeWnd &tree = *dialog.GetTree();
		EXPECT_EQ( RunModal( dialog, [&] { DoubleClick( tree, tree.FindItemByPath( "Shared/Wood.mtp/hollow", tree.GetRootItem() ) ); } ),
			wxID_OK );
		EXPECT_FALSE( dialog.GetChosenMaterial().IsValid() );
	}
	{
		VMaterialBrowser dialog( wxWeakRef<VEditorWnd>(), world, frame );
		EXPECT_EQ( RunModal( dialog, [&] { Close( dialog ); } ), wxID_CANCEL );
		EXPECT_FALSE( dialog.GetChosenMaterial().IsValid() );
	}
}

TEST_F( Browsers, ScriptBrowserGivesTheTreesScript ) {
	const VStrongRef<VScriptObj> script( new VScriptObj( VWeakRef<VWorld>( world ), VString( "/data/AI/boss.scr" ) ) );
	std::filesystem::create_directories( root / "data" / "AI" );
	script->SetSource( VString( "print(\"boss\");" ) );
	ASSERT_TRUE( script->Save() );
	{
		VScriptBrowser dialog( wxWeakRef<VEditorWnd>(), world, frame );
		EXPECT_EQ( dialog.GetTitle(), "Script Browser" );
		VScriptObjectsTreeWnd &tree = *dialog.GetTree();
		const wxTreeItemId item = tree.FindItemByPath( "AI/boss.scr", tree.GetRootItem() );
		ASSERT_TRUE( item.IsOk() );
		EXPECT_EQ( RunModal( dialog, [&] { DoubleClick( tree, item ); } ), wxID_OK );
		ASSERT_TRUE( dialog.GetChosenScript().IsValid() );
		EXPECT_EQ(
			dialog.GetChosenScript().GetCounts(), static_cast<const VSSOItemData *>( tree.GetItemData( item ) )->script.GetCounts() );
	}
	{
		VScriptBrowser dialog( wxWeakRef<VEditorWnd>(), world, frame );
		EXPECT_EQ( RunModal( dialog, [&] { Close( dialog ); } ), wxID_CANCEL );
		EXPECT_FALSE( dialog.GetChosenScript().IsValid() );
	}
}

std::string Text( const VString &text ) {
	return ToWxString( text ).utf8_string();
}

// Single clicks browse (a folder's thumbnails, an image's page) and keep the dialog open; a
// double click on a texture ends it with that texture's path. Each run starts at "/data/" with
// the default layout.
TEST_F( Browsers, TextureBrowserBrowsesOnClicksAndEndsOnADoubleClick ) {
	WriteFile( "/data/Tex/Stone/rock.png", "x" );
	WriteFile( "/data/Tex/grass.dds", "x" );
	for ( int run = 0; run < 2; ++run ) {
		VTextureBrowserDlg dialog( wxWeakRef<VEditorWnd>(), world, frame );
		EXPECT_EQ( dialog.GetTitle(), "Texture Browser" );
		EXPECT_EQ( dialog.GetSize(), wxSize( 640, 480 ) );
		VTextureBrowserTreeWnd &tree = *dialog.GetTree();
		VTextureBrowserWnd &browser = *dialog.GetBrowser();
		EXPECT_EQ( Text( FromWxString( browser.GetShownPath() ) ), "/data/" );
		EXPECT_TRUE( dialog.GetManager().GetPane( "textureTree" ).IsShown() );
		EXPECT_TRUE( dialog.GetManager().GetPane( "textureBrowserWnd" ).IsShown() );
		EXPECT_EQ( dialog.GetManager().GetPane( "textureTree" ).dock_direction, wxAUI_DOCK_RIGHT );
		// The first run changes the layout; the second must not see it.
		if ( run == 0 ) {
			dialog.GetManager().GetPane( "textureTree" ).Left();
			dialog.GetManager().Update();
		}
		bool stayedOpen = false;
		const int result = RunModal( dialog, [&] {
			const wxTreeItemId folder = tree.FindItemByPath( "Tex/Stone", tree.GetRootItem() );
			ASSERT_TRUE( folder.IsOk() );
			wxUIActionSimulator sim;
			sim.MouseMove( ItemOnScreen( tree, folder ) );
			Pump();
			sim.MouseClick();
			AppTest::PumpUntil( [&] { return browser.GetShownPath() == "/data/Tex/Stone/"; }, std::chrono::seconds( 5 ) );
			EXPECT_EQ( Text( FromWxString( browser.GetShownPath() ) ), "/data/Tex/Stone/" );
			EXPECT_NE( browser.GetPageText().Find( "href='/data/Tex/Stone/rock.png'" ), wxNOT_FOUND );
			const wxTreeItemId image = tree.FindItemByPath( "Tex/grass.dds", tree.GetRootItem() );
			ASSERT_TRUE( image.IsOk() );
			sim.MouseMove( ItemOnScreen( tree, image ) );
			Pump();
			sim.MouseClick();
			AppTest::PumpUntil( [&] { return browser.GetShownPath() == "/data/Tex/grass.dds"; }, std::chrono::seconds( 5 ) );
			EXPECT_EQ( Text( FromWxString( browser.GetShownPath() ) ), "/data/Tex/grass.dds" );
			stayedOpen = dialog.IsModal();
			DoubleClick( tree, tree.FindItemByPath( "Tex/Stone/rock.png", tree.GetRootItem() ) );
		} );
		EXPECT_TRUE( stayedOpen );
		EXPECT_EQ( result, wxID_OK );
		EXPECT_EQ( Text( dialog.GetChosenTexturePath() ), "/data/Tex/Stone/rock.png" );
	}
	VTextureBrowserDlg dialog( wxWeakRef<VEditorWnd>(), world, frame );
	EXPECT_EQ( RunModal( dialog, [&] { Close( dialog ); } ), wxID_CANCEL );
	EXPECT_TRUE( dialog.GetChosenTexturePath().IsEmpty() );
}

// A name item gives its pack's path and the shader name, the pack item the path and no name.
TEST_F( Browsers, ShaderBrowserGivesPackPathAndShaderName ) {
	std::filesystem::create_directories( root / "data" / "Shaders" );
	{
		const VStrongRef<VShaderObjPack> pack =
			world->CreateShaderObjPack( VString( "/data/Shaders/Mesh.shp" ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
		ASSERT_TRUE( pack.IsValid() );
		for ( const char *name : { "x_mesh_vs.hlsl", "x_mesh_fs.hlsl" } ) {
			ASSERT_TRUE( pack->CreateEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ).IsValid() );
		}
		ASSERT_TRUE( pack->Save() );
	}
	Deliver();
	const std::vector<std::tuple<const char *, const char *, const char *>> cases = {
		{ "Shaders/Mesh.shp/x", "/data/Shaders/Mesh.shp", "x" },
		{ "Shaders/Mesh.shp", "/data/Shaders/Mesh.shp", "" },
	};
	for ( const auto &[item, packPath, shaderName] : cases ) {
		VShaderNameBrowser dialog( wxWeakRef<VEditorWnd>(), world, frame );
		EXPECT_EQ( dialog.GetTitle(), "Shader Browser" );
		VShaderNamesTreeWnd &tree = *dialog.GetTree();
		const wxTreeItemId id = tree.FindItemByPath( item, tree.GetRootItem() );
		ASSERT_TRUE( id.IsOk() ) << item;
		EXPECT_EQ( RunModal( dialog, [&] { DoubleClick( tree, id ); } ), wxID_OK ) << item;
		EXPECT_EQ( Text( dialog.GetChosenPackPath() ), packPath ) << item;
		EXPECT_EQ( Text( dialog.GetChosenShaderName() ), shaderName ) << item;
	}
	VShaderNameBrowser dialog( wxWeakRef<VEditorWnd>(), world, frame );
	EXPECT_EQ( RunModal( dialog, [&] { Close( dialog ); } ), wxID_CANCEL );
	EXPECT_TRUE( dialog.GetChosenPackPath().IsEmpty() );
	EXPECT_TRUE( dialog.GetChosenShaderName().IsEmpty() );
}

} // namespace
} // namespace VGE::TreeTest
