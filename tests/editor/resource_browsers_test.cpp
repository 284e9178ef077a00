// The material and script pickers run modally: a double click on a resource item ends them with
// wxID_OK and the tree's choice, the close box with the cancel result and no choice.
#include "tree_fixture.h"

#include <functional>

#include "editor/vmaterialobjectstreewnd.h"
#include "editor/vresourcebrowsers.h"
#include "editor/vscriptobjectstreewnd.h"
#include "engine/resource/vmaterialobjpack.h"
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
	static void Close( wxDialog &dialog ) {
		dialog.Close();
	}
};

TEST_F( Browsers, MaterialBrowserGivesTheChosenMaterial ) {
	std::filesystem::create_directories( root / "data" / "Shared" );
	{
		const VStrongRef<VMaterialObjPack> pack =
			world->CreateMaterialObjPack( VString( "/data/Shared/Wood.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
		ASSERT_TRUE( pack.IsValid() );
		const VStrongRef<VATDataPackVFile> oak = pack->CreateEntryObject( VString( "oak" ), VStrongRef<VATDataPackVFile>() );
		ASSERT_TRUE( oak.IsValid() );
		ASSERT_TRUE( pack->AddEntry( VString( "hollow" ), VStrongRef<VATDataPackFile>() ).IsValid() );   // an entry with no data
		ASSERT_TRUE( pack->Save() );
	}
	Deliver();

	{
		VMaterialBrowser dialog( wxWeakRef<VEditorWnd>(), world, frame );
		EXPECT_EQ( dialog.GetTitle(), "Material Browser" );
		EXPECT_EQ( dialog.GetSize(), wxSize( 640, 480 ) );
		VMaterialObjectsTreeWnd &tree = *dialog.GetTree();
		EXPECT_EQ( RunModal( dialog, [&] { DoubleClick( tree, tree.FindItemByPath( "Shared/Wood.mtp/oak", tree.GetRootItem() ) ); } ), wxID_OK );
		const VStrongRef<VMaterialObj> chosen = dialog.GetChosenMaterial();
		ASSERT_TRUE( chosen.IsValid() );
		EXPECT_EQ( chosen->GetEntry()->GetName(), VString( "oak" ) );
	}
	{
		VMaterialBrowser dialog( wxWeakRef<VEditorWnd>(), world, frame );
		VMaterialObjectsTreeWnd &tree = *dialog.GetTree();
		EXPECT_EQ( RunModal( dialog, [&] { DoubleClick( tree, tree.FindItemByPath( "Shared/Wood.mtp/hollow", tree.GetRootItem() ) ); } ), wxID_OK );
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
		EXPECT_EQ( dialog.GetChosenScript().GetCounts(),
				   static_cast<const VSSOItemData *>( tree.GetItemData( item ) )->script.GetCounts() );
	}
	{
		VScriptBrowser dialog( wxWeakRef<VEditorWnd>(), world, frame );
		EXPECT_EQ( RunModal( dialog, [&] { Close( dialog ); } ), wxID_CANCEL );
		EXPECT_FALSE( dialog.GetChosenScript().IsValid() );
	}
}

} // namespace
} // namespace VGE::TreeTest
