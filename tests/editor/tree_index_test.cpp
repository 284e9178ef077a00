// The trees' look-ups of an item by what it holds (an object, a pack entry, a model's file) and
// by its path: after every kind of change (add, rename, remove, move, clear, names given twice)
// each answers what a depth-first search of the tree answers, and a look-up in a flat layer of
// ten thousand items visits no siblings.
#include "tree_fixture.h"

#include <functional>
#include <map>

#include "editor/shell/veditorids.h"
#include "editor/trees/vcomplexobjectstreewnd.h"
#include "editor/trees/vmaterialobjectstreewnd.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "editor/trees/vscriptobjectstreewnd.h"
#include "editor/trees/vshaderobjectstreewnd.h"
#include "editor/trees/vtexturebrowsertreewnd.h"
#include "engine/resource/vmaterialobjpack.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine/scene/vlayerobj.h"
#include "engine/script/vscriptobj.h"

namespace VGE::TreeTest {
namespace {

// What an item holds, as the trees' searches compare it: the object, the pack entry, or (a
// model's file item) the file key of its complex object; null for folders and plain files.
using HeldOf = std::function<const void *( const wxTreeCtrl &, const wxTreeItemId & )>;

const void *ObjectHeld( const wxTreeCtrl &tree, const wxTreeItemId &item ) {
	const VObjItemData *data = dynamic_cast<const VObjItemData *>( tree.GetItemData( item ) );
	if ( data == nullptr ) {
		return nullptr;
	}
	return data->object.GetCounts() != nullptr ? static_cast<const void *>( data->object.GetCounts() )
											   : VCommonTreeCtrl::FileKeyOf( data->complexObj.GetCounts() );
}

template <class Data>
const void *EntryHeld( const wxTreeCtrl &tree, const wxTreeItemId &item ) {
	const Data *data = dynamic_cast<const Data *>( tree.GetItemData( item ) );
	return data != nullptr ? data->entry.GetCounts() : nullptr;
}

void PreOrder( const wxTreeCtrl &tree, const wxTreeItemId &item, std::vector<wxTreeItemId> &out ) {
	wxTreeItemIdValue cookie;
	for ( wxTreeItemId child = tree.GetFirstChild( item, cookie ); child.IsOk(); child = tree.GetNextChild( item, cookie ) ) {
		out.push_back( child );
		PreOrder( tree, child, out );
	}
}

// The first item below start, in pre-order, that holds the key.
wxTreeItemId SearchHeld( const wxTreeCtrl &tree, const wxTreeItemId &start, const void *key, const HeldOf &held ) {
	std::vector<wxTreeItemId> below;
	PreOrder( tree, start, below );
	for ( const wxTreeItemId &item : below ) {
		if ( held( tree, item ) == key ) {
			return item;
		}
	}
	return wxTreeItemId();
}

// The item a path names, child by child, each the first child with the label.
wxTreeItemId SearchPath( const wxTreeCtrl &tree, const wxString &path ) {
	wxTreeItemId item = tree.GetRootItem();
	for ( const wxString &label : wxSplit( path, '/', '\0' ) ) {
		wxTreeItemIdValue cookie;
		wxTreeItemId found;
		for ( wxTreeItemId child = tree.GetFirstChild( item, cookie ); child.IsOk() && !found.IsOk();
			  child = tree.GetNextChild( item, cookie ) ) {
			if ( tree.GetItemText( child ) == label ) {
				found = child;
			}
		}
		if ( !found.IsOk() ) {
			return wxTreeItemId();
		}
		item = found;
	}
	return item;
}

// Every item's held key from the root and from each of its ancestors, the keys of things gone,
// every item's path and the paths of things gone, through the tree's look-ups against the
// searches; a failure names the step.
void ExpectIndexAnswersAsSearch( VCommonTreeCtrl &tree, const HeldOf &held, const std::vector<const void *> &goneKeys,
	const std::vector<wxString> &gonePaths, const char *step ) {
	const wxTreeItemId root = tree.GetRootItem();
	std::vector<wxTreeItemId> items;
	PreOrder( tree, root, items );
	size_t keys = 0;
	for ( const wxTreeItemId &item : items ) {
		if ( const void *key = held( tree, item ); key != nullptr ) {
			++keys;
			for ( wxTreeItemId start = tree.GetItemParent( item ); start.IsOk(); start = tree.GetItemParent( start ) ) {
				EXPECT_EQ( tree.FindHeldItem( start, key ), SearchHeld( tree, start, key, held ) )
					<< step << ": " << tree.GetItemText( item ) << " from " << tree.GetItemText( start );
			}
			EXPECT_FALSE( tree.FindHeldItem( item, key ).IsOk() && !SearchHeld( tree, item, key, held ).IsOk() ) << step;
		}
		wxString path = tree.GetItemPath( item );
		path.RemoveLast();
		EXPECT_EQ( tree.FindItemByPath( path, root ), SearchPath( tree, path ) ) << step << ": " << path;
		EXPECT_EQ( tree.FindChildItem( tree.GetItemParent( item ), tree.GetItemText( item ) ), SearchPath( tree, path ) )
			<< step << ": " << path;
	}
	for ( const void *key : goneKeys ) {
		EXPECT_EQ( tree.FindHeldItem( root, key ), SearchHeld( tree, root, key, held ) ) << step << ": a key gone";
	}
	for ( const wxString &path : gonePaths ) {
		EXPECT_EQ( tree.FindItemByPath( path, root ), SearchPath( tree, path ) ) << step << ": " << path;
	}
}

using TreeIndex = TreeFixture;

// The file trees' own refills, which clear the tree first.
class RefilledComplexTree : public VComplexObjectsTreeWnd {
public:
	using VComplexObjectsTreeWnd::FillTree;
	using VComplexObjectsTreeWnd::VComplexObjectsTreeWnd;
};
class RefilledScriptTree : public VScriptObjectsTreeWnd {
public:
	using VScriptObjectsTreeWnd::FillTree;
	using VScriptObjectsTreeWnd::VScriptObjectsTreeWnd;
};

// The map's tree, as the pane keeps it: adds, renames, removals and moves come back as the map's
// events; an object's add that arrives before its removal from its old parent gives it a second
// item for a while; a close and a reopen refill it; siblings and cousins share names.
TEST_F( TreeIndex, SceneTreeFindsWhatASearchFinds ) {
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Index.vmap" ) ) );
	const VStrongRef<VBasicObj> mapObj( map );
	const VStrongRef<VBasicObj> north = mapObj->CreateChildObj( VString( "North" ), VLayerObj::ClassId() );
	const VStrongRef<VBasicObj> south = mapObj->CreateChildObj( VString( "South" ), VLayerObj::ClassId() );
	std::vector<VStrongRef<VBasicObj>> boxes;
	for ( const VStrongRef<VBasicObj> &layer : { north, south, north } ) {
		boxes.push_back( layer->CreateChildObj( VString( "Box" ), VTransformObj::ClassId() ) ); // the third is made unique
	}
	const VStrongRef<VBasicObj> inner = boxes[0]->CreateChildObj( VString( "Box" ), VTransformObj::ClassId() );
	Deliver();
	VRefObjectsTreeWnd *tree = new VRefObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame );
	ConnectScene( tree );
	std::vector<const void *> gone;
	const auto check = [&]( const char *step ) { ExpectIndexAnswersAsSearch( *tree, &ObjectHeld, gone, {}, step ); };

	tree->SetWorldMap( map );
	check( "filled" );
	const VStrongRef<VBasicObj> added = south->CreateChildObj( VString( "Added" ), VTransformObj::ClassId() );
	Deliver();
	check( "added" );
	boxes[1]->SetName( VString( "Renamed" ) );
	Deliver();
	check( "renamed" );
	// the add of a move heard before its removal: two items of one object, the first in tree order wins
	tree->OnWorldChildAdd( map, VWeakRef<VBasicObj>( south ), VWeakRef<VBasicObj>( boxes[0] ) );
	ASSERT_NE( SearchHeld( *tree, tree->GetRootItem(), boxes[0].GetCounts(), &ObjectHeld ),
		SearchHeld( *tree, tree->FindHeldItem( tree->GetRootItem(), south.GetCounts() ), boxes[0].GetCounts(), &ObjectHeld ) );
	check( "an object with two items" );
	tree->OnWorldChildRemove( map, VWeakRef<VBasicObj>( boxes[0] ) );
	check( "the first of two items removed" );
	north->RemoveChildObj( boxes[2] );
	south->AddChildObj( boxes[2] );
	Deliver();
	check( "moved" );
	gone.push_back( added.GetCounts() );
	gone.push_back( inner.GetCounts() );
	south->RemoveChildObj( added );
	Deliver();
	check( "removed" );
	tree->SetWorldMap( VStrongRef<VWorldMap>() );
	gone.push_back( north.GetCounts() );
	gone.push_back( boxes[1].GetCounts() );
	check( "closed" );
	tree->SetWorldMap( map );
	gone.clear();
	check( "reopened" );
}

// The model tree of the complex-object page: file items stand for their models, objects below.
TEST_F( TreeIndex, ComplexObjectTreeFindsWhatASearchFinds ) {
	SaveModel( "/data/Models/oak.mdl", { { "Trunk", VTransformObj::ClassId() }, { "Crown", VTransformObj::ClassId() } } );
	SaveModel( "/data/Models/elm.mdl", { { "Trunk", VTransformObj::ClassId() } } );
	RefilledComplexTree *tree = new RefilledComplexTree( wxWeakRef<VEditorWnd>(), world, frame, VEditorId::kComplexObjectsTree, true );
	ConnectComplexScene( tree );
	std::vector<const void *> gone;
	std::vector<wxString> gonePaths{ "Models/ash.mdl", "Models/oak.mdl/Crown" };
	const auto check = [&]( const char *step ) { ExpectIndexAnswersAsSearch( *tree, &ObjectHeld, gone, gonePaths, step ); };
	check( "filled" );
	const VString oakPath( "/data/Models/oak.mdl" ), elmPath( "/data/Models/elm.mdl" );
	const VStrongRef<VComplexObj> oak = world->LoadComplexObj( oakPath, LoadFlag_CallingThread, {} );
	const VStrongRef<VComplexObj> elm = world->LoadComplexObj( elmPath, LoadFlag_CallingThread, {} );
	ASSERT_TRUE( oak.IsValid() && elm.IsValid() );
	tree->AddPathItem( oakPath, oak );
	tree->AddPathItem( elmPath, elm );
	check( "models added" );
	const VStrongRef<VBasicObj> trunk = oak->FindChildByPath( VString( "Trunk/" ) );
	const VStrongRef<VBasicObj> branch = trunk->CreateChildObj( VString( "Branch" ), VTransformObj::ClassId() );
	Deliver();
	check( "object added" );
	branch->SetName( VString( "Bough" ) );
	Deliver();
	check( "renamed" );
	const VStrongRef<VBasicObj> crown = oak->FindChildByPath( VString( "Crown/" ) );
	VStrongRef<VBasicObj>( oak )->RemoveChildObj( crown );
	gone.push_back( crown.GetCounts() );
	Deliver();
	check( "object removed" );
	trunk->RemoveChildObj( branch );
	VStrongRef<VBasicObj>( oak )->AddChildObj( branch );
	Deliver();
	check( "moved" );
	// the model selected: its file item, found by the model it stands for
	tree->SelectObjs( elm, VObjList() );
	EXPECT_TRUE( tree->IsSelected( tree->FindItemByPath( "Models/elm.mdl", tree->GetRootItem() ) ) );
	tree->RemovePathItem( elmPath );
	check( "a model left the world" );
	tree->FillTree();
	check( "refilled" );
}

// The pack trees: entries found by the entry they hold below their pack's item, which its path
// names; an entry nested in the pack shares its label with a top-level one below the same item.
TEST_F( TreeIndex, PackTreesFindWhatASearchFinds ) {
	std::filesystem::create_directories( root / "data" / "Shared" );
	const VStrongRef<VMaterialObjPack> wood =
		world->CreateMaterialObjPack( VString( "/data/Shared/Wood.mtp" ), LoadFlag_KeepPresent, VWorld::MaterialPackCompletion() );
	const VStrongRef<VShaderObjPack> mesh =
		world->CreateShaderObjPack( VString( "/data/Shared/Mesh.shp" ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
	ASSERT_TRUE( wood.IsValid() && mesh.IsValid() );
	const VStrongRef<VATDataPackVFile> oak = wood->CreateEntryObject( VString( "oak" ), VStrongRef<VATDataPackVFile>() );
	ASSERT_TRUE( wood->CreateEntryObject( VString( "pine" ), oak ).IsValid() );
	ASSERT_TRUE( wood->CreateEntryObject( VString( "pine" ), VStrongRef<VATDataPackVFile>() ).IsValid() );
	const VStrongRef<VATDataPackVFile> vs = mesh->CreateEntryObject( VString( "x_mesh_vs.hlsl" ), VStrongRef<VATDataPackVFile>() );
	ASSERT_TRUE( mesh->CreateEntryObject( VString( "x_mesh_fs.hlsl" ), vs ).IsValid() );
	ASSERT_TRUE( wood->Save() && mesh->Save() );
	Deliver();
	VMaterialObjectsTreeWnd *materials = new VMaterialObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, 6085 );
	VShaderObjectsTreeWnd *shaders = new VShaderObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame );
	VShaderNamesTreeWnd *names = new VShaderNamesTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, wxID_ANY );
	const HeldOf materialHeld = &EntryHeld<VMATOItemData>, shaderHeld = &EntryHeld<VSOItemData>;
	const HeldOf nothingHeld = []( const wxTreeCtrl &, const wxTreeItemId & ) -> const void * { return nullptr; };
	std::vector<const void *> gone;
	const auto check = [&]( const char *step ) {
		ExpectIndexAnswersAsSearch( *materials, materialHeld, gone, { "Shared/Wood.mtp/elm" }, step );
		ExpectIndexAnswersAsSearch( *shaders, shaderHeld, gone, {}, step );
		ExpectIndexAnswersAsSearch( *names, nothingHeld, {}, { "Shared/Mesh.shp/y" }, step );
	};
	check( "filled" );
	EXPECT_EQ( Shape( *materials, materials->FindItemByPath( "Shared/Wood.mtp", materials->GetRootItem() ) ), "Wood.mtp{pine,oak,pine}" );

	const VStrongRef<VATDataPackVFile> elm = wood->CreateEntryObject( VString( "elm" ), VStrongRef<VATDataPackVFile>() );
	materials->AddMaterialItem(
		VString( "/data/Shared/Wood.mtp" ), wood, VWeakRef<VMaterialObjFile>( VStrongRef<VMaterialObjFile>( elm->GetEntry() ) ) );
	shaders->AddPackItem( VString( "/data/Shared/Mesh.shp" ), mesh );
	check( "added" );
	VStrongRef<VATDataPackFile>( oak->GetEntry() )->SetName( VString( "pine" ) ); // the pack keeps names unique
	materials->UpdateMaterialItem(
		VString( "/data/Shared/Wood.mtp" ), wood, VWeakRef<VMaterialObjFile>( VStrongRef<VMaterialObjFile>( oak->GetEntry() ) ) );
	check( "renamed" );
	gone.push_back( elm->GetEntry().GetCounts() );
	materials->RemoveMaterialItem(
		VString( "/data/Shared/Wood.mtp" ), wood, VWeakRef<VMaterialObjFile>( VStrongRef<VMaterialObjFile>( elm->GetEntry() ) ) );
	check( "removed" );
	materials->RemovePathItem( VString( "/data/Shared/Wood.mtp" ) );
	check( "pack left the world" );
	materials->Refill();
	shaders->Refill();
	check( "refilled" );
}

// The file trees are found by path only: folders and files added, removed and refilled, and
// folder names that differ only in case.
TEST_F( TreeIndex, FileTreesFindWhatASearchFinds ) {
	for ( const char *path : { "/data/Maps/a.scr", "/data/maps/a.scr", "/data/Maps/Deep/b.scr", "/data/c.scr" } ) {
		const VStrongRef<VScriptObj> script( new VScriptObj( VWeakRef<VWorld>( world ), VString( path ) ) );
		std::filesystem::create_directories( ( root / ( path + 1 ) ).parent_path() );
		script->SetSource( VString( "print(1);" ) );
		ASSERT_TRUE( script->Save() );
	}
	for ( const char *path : { "/data/Maps/sky.png", "/data/maps/Sky.png", "/data/Maps/Deep/ground.dds" } ) {
		WriteFile( path, "not read" );
	}
	RefilledScriptTree *scripts = new RefilledScriptTree( wxWeakRef<VEditorWnd>(), world, frame, wxID_ANY );
	VTextureBrowserTreeWnd *textures = new VTextureBrowserTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, wxID_ANY );
	const HeldOf nothingHeld = []( const wxTreeCtrl &, const wxTreeItemId & ) -> const void * { return nullptr; };
	const std::vector<wxString> gonePaths{ "MAPS/a.scr", "Maps/Deep", "New/fresh.scr", "Maps/Deep/ground.dds" };
	const auto check = [&]( const char *step ) {
		ExpectIndexAnswersAsSearch( *scripts, nothingHeld, {}, gonePaths, step );
		ExpectIndexAnswersAsSearch( *textures, nothingHeld, {}, gonePaths, step );
	};
	check( "filled" );
	scripts->AddScriptItem( VString( "/data/New/fresh.scr" ), VStrongRef<VScriptObj>() );
	scripts->AddScriptItem( VString( "/data/Maps/a.scr" ), VStrongRef<VScriptObj>() );
	check( "added" );
	scripts->RemoveScriptItem( VString( "/data/Maps/Deep/b.scr" ) );
	scripts->RemoveScriptItem( VString( "/data/maps/a.scr" ) );
	check( "removed" );
	scripts->FillTree();
	check( "refilled" );
}

// The tree of the look-up cost: it counts the children it is asked for.
class CountingSceneTree : public VRefObjectsTreeWnd {
public:
	using VRefObjectsTreeWnd::VRefObjectsTreeWnd;
	wxTreeItemId GetFirstChild( const wxTreeItemId &item, wxTreeItemIdValue &cookie ) const override {
		++visits;
		return VRefObjectsTreeWnd::GetFirstChild( item, cookie );
	}
	wxTreeItemId GetNextChild( const wxTreeItemId &item, wxTreeItemIdValue &cookie ) const override {
		++visits;
		return VRefObjectsTreeWnd::GetNextChild( item, cookie );
	}
	mutable size_t visits = 0;
};

// Each object a map load reports adds nothing the filled tree lacks; its item is found again
// without a walk over the layer's siblings, and so are a rename's and a removal's.
TEST_F( TreeIndex, AnObjectOfAFlatLayerIsFoundWithoutVisitingItsSiblings ) {
	constexpr int kObjects = 10000;
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Flat.vmap" ) ) );
	const VStrongRef<VBasicObj> layer = VStrongRef<VBasicObj>( map )->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() );
	VStrongRef<VBasicObj> last;
	for ( int i = 0; i < kObjects; ++i ) {
		last = layer->CreateChildObj( VString( ( "Box" + std::to_string( i ) ).c_str() ), VTransformObj::ClassId() );
	}
	world->ClearQueues();
	CountingSceneTree *tree = new CountingSceneTree( wxWeakRef<VEditorWnd>(), world, frame );
	tree->SetWorldMap( map );
	const VWeakRef<VBasicObj> weakLast( last );
	const std::pair<const char *, std::function<void()>> steps[] = {
		{ "the load's add", [&] { tree->OnWorldChildAdd( map, VWeakRef<VBasicObj>( layer ), weakLast ); } },
		{ "a rename", [&] { tree->OnWorldChildChange( map, weakLast ); } },
		{ "the mark", [&] { tree->MarkObjItem( weakLast ); } },
		{ "a removal", [&] { tree->OnWorldChildRemove( map, weakLast ); } },
	};
	for ( const auto &[step, run] : steps ) {
		tree->visits = 0;
		run();
		EXPECT_LT( tree->visits, 50u ) << step;
	}
	EXPECT_EQ( tree->GetCount(), unsigned( kObjects + 1 ) ) << "the map, the layer and every object but the removed one";
}

// A path into a folder of many files is found without a walk over the folder's files.
TEST_F( TreeIndex, AFileOfALargeFolderIsFoundWithoutVisitingItsSiblings ) {
	class CountingPathTree : public VCommonTreeCtrl {
	public:
		explicit CountingPathTree( wxWindow *parent ) : VCommonTreeCtrl( parent, wxID_ANY, kTreeStyleEditable ) { AddRoot( "Root" ); }
		wxTreeItemId GetNextChild( const wxTreeItemId &item, wxTreeItemIdValue &cookie ) const override {
			++visits;
			return VCommonTreeCtrl::GetNextChild( item, cookie );
		}
		mutable size_t visits = 0;
	};
	CountingPathTree *tree = new CountingPathTree( frame );
	for ( int i = 0; i < 5000; ++i ) {
		tree->AddItemByPath( wxString::Format( "Textures/t%d.dds", i ), tree->GetRootItem(), VCommonTreeCtrl::FolderDelegate() );
	}
	tree->visits = 0;
	EXPECT_TRUE( tree->FindItemByPath( "Textures/t4999.dds", tree->GetRootItem() ).IsOk() );
	EXPECT_TRUE( tree->AddItemByPath( "Textures/t5000.dds", tree->GetRootItem(), VCommonTreeCtrl::FolderDelegate() ).IsOk() );
	EXPECT_LT( tree->visits, 50u );
}

} // namespace
} // namespace VGE::TreeTest
