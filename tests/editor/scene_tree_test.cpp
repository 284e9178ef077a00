// The scene-object tree and the complex-object tree: their layout, the pane's forwarded scene
// events, renames and drops as undoable steps, selection mirroring and notices.
#include "tree_fixture.h"

#include <wx/dcscreen.h>
#include <wx/image.h>

#include "common/strictskip.h"
#include "editor/shell/veditorbitmaps.h"
#include "editor/shell/veditorids.h"
#include "editor/trees/vcomplexobjectstreewnd.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "engine/geometry/vgeometryobj.h"
#include "engine/scene/vboneobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vspotlightobj.h"

namespace VGE::TreeTest {
namespace {

// A map: Scene{Layer{Box,Ball}, Camera, Spot, Hidden(editor-only){Inner}, Ref} where Ref holds
// an instance of the complex object Model{Part{Tip}}.
class SceneObjectsTree : public TreeFixture {
protected:
	// The scene is built and its events delivered before the tree window exists, so a test's later
	// Deliver carries what the test itself did. The tree starts without a map: the tests give it
	// one with SetWorldMap, and call ConnectScene when it has to follow later changes.
	void SetUp() override {
		TreeFixture::SetUp();
		map.Reset( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Scene.vmap" ) ) );
		map->SetName( VString( "Scene" ) );
		const VStrongRef<VBasicObj> mapObj( map );
		layer = mapObj->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() );
		box = layer->CreateChildObj( VString( "Box" ), VGeometryObj::ClassId() );
		ball = layer->CreateChildObj( VString( "Ball" ), VGeometryObj::ClassId() );
		camera = mapObj->CreateChildObj( VString( "Camera" ), VCameraObj::ClassId() );
		spot = mapObj->CreateChildObj( VString( "Spot" ), VSpotLightObj::ClassId() );
		hidden = mapObj->CreateChildObj( VString( "Hidden" ), VTransformObj::ClassId() );
		// The flag is set on Hidden alone and not on Inner, so Inner's absence from the tree shows
		// that a whole subtree is left out with its top object.
		hidden->SetFlags( VBasicObj::EditorOnly );
		hidden->CreateChildObj( VString( "Inner" ), VTransformObj::ClassId() );
		model.Reset( new VComplexObj( VWeakRef<VWorld>( world ), VString( "/data/Models/model.mdl" ) ) );
		model->SetName( VString( "Model" ) );
		// CreateChildObj returns the new child, so the chained call puts Tip below Part and not
		// beside it.
		model->CreateChildObj( VString( "Part" ), VTransformObj::ClassId() )->CreateChildObj( VString( "Tip" ), VBoneObj::ClassId() );
		reference = VStrongRef<VRefObj>( mapObj->CreateChildObj( VString( "Ref" ), VRefObj::ClassId() ) );
		// Giving the reference its complex object puts an instance of the model's objects below
		// it. Instance() looks these up, and they are other objects than those held through model.
		reference->SetComplexObj( model );
		map->SetActiveCamera( VWeakRef<VCameraObj>( VStrongRef<VCameraObj>( camera ) ) );
		Deliver();
		// The frame is the tree's parent window and destroys it, as wxWidgets parents do, so the
		// plain pointer needs no delete. The empty weak reference means that the tree runs without
		// an editor window.
		tree = new VRefObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame );
	}
	// Finds an object's item by identity, so it still works after a rename or with two objects of
	// one name. Call it again after a change that may have removed the item: an id kept from
	// before would then refer to a deleted item.
	wxTreeItemId Item( const VStrongRef<VBasicObj> &object ) const {
		return tree->FindItem( tree->GetRootItem(), VCommonTreeCtrl::ItemPredicate( [&]( wxTreeItemId item ) {
			const VROItemData *data = static_cast<VROItemData *>( tree->GetItemData( item ) );
			// Handles to one object share its count block whatever class they are typed with,
			// which lets a VWorldMap handle be compared with a VBasicObj one. The null test comes
			// first because the root item carries no data.
			return data != nullptr && data->object.GetCounts() == object.GetCounts();
		} ) );
	}
	// The path starts inside the instance: "Part/Tip" is looked up as "Model/Part/Tip" below the
	// reference object. Callers write it with or without a closing slash.
	VStrongRef<VBasicObj> Instance( const char *path ) {
		return reference->FindChildByPath( VString( ( std::string( "Model/" ) + path ).c_str() ) );
	}
	// Writes the names in list order with a space after each, so expected texts end in a space
	// ("Box Tip ") and an empty list gives an empty text.
	std::string Names( const VObjList &objects ) {
		std::string out;
		for ( auto *node = objects.GetFirst(); node != nullptr; node = node->next ) {
			out += Utf8( node->value->GetName() ) + " ";
		}
		return out;
	}
	static std::string Utf8( const VString &text ) { return ToWxString( text ).utf8_string(); }
	// A synthesized label edit that ends with the given text.
	bool EndEdit( const wxTreeItemId &item, const wxString &label, bool cancelled = false ) {
		wxTreeEvent event( wxEVT_TREE_END_LABEL_EDIT, tree, item );
		event.SetLabel( label );
		event.SetEditCanceled( cancelled );
		Handle( tree, event );
		// A tree event counts as allowed until a handler vetoes it, so false means that the tree
		// refused to let the control write the label itself. It does not mean that the rename
		// failed.
		return event.IsAllowed();
	}
	bool BeginEdit( const wxTreeItemId &item ) {
		wxTreeEvent event( wxEVT_TREE_BEGIN_LABEL_EDIT, tree, item );
		Handle( tree, event );
		// True also results when no handler touches the event, since a new event starts out
		// allowed.
		return event.IsAllowed();
	}
	// Selects the items, then drags them onto the target through synthesized drag events.
	bool Drop( const std::vector<wxTreeItemId> &items, const wxTreeItemId &target ) {
		// A drag takes the whole selection, so whatever an earlier step left selected has to go
		// first.
		tree->UnselectAll();
		for ( const wxTreeItemId &item : items ) {
			tree->SelectItem( item, true );
		}
		wxTreeEvent begin( wxEVT_TREE_BEGIN_DRAG, tree, items.empty() ? wxTreeItemId() : items[0] );
		// wxWidgets hands out the begin-drag event already vetoed, and a handler must call Allow
		// to start the drag. A new event starts out allowed, so without this veto a tree that
		// merely ignored the event would seem to accept the drag.
		begin.Veto();
		Handle( tree, begin );
		if ( !begin.IsAllowed() ) {
			return false;
		}
		wxTreeEvent end( wxEVT_TREE_END_DRAG, tree, target );
		Handle( tree, end );
		// True says that the drag began, not that the target took the objects. A refused target
		// shows in the unchanged tree and undo count.
		return true;
	}

	// clang-format off
	VStrongRef<VWorldMap>	map;
	// These strong references keep the objects alive while a test has them out of the map, as when
	// the layer is removed and added again.
	VStrongRef<VBasicObj>	layer, box, ball, camera, spot, hidden;
	VStrongRef<VComplexObj> model;
	VStrongRef<VRefObj>		reference;
	VRefObjectsTreeWnd *	tree = nullptr;
};
// clang-format on

TEST_F( SceneObjectsTree, ShowsTheMapsOwnTreeWithoutEditorOnlyObjects ) {
	EXPECT_EQ( tree->GetId(), VEditorId::kMapObjectsTree );
	EXPECT_TRUE( tree->HasFlag( wxTR_HIDE_ROOT | wxTR_EDIT_LABELS | wxTR_MULTIPLE ) );
	EXPECT_FALSE( tree->GetRootItem().IsOk() ) << "no items before a map is shown";
	// the icon table's indices run 0 to 79 in table order
	EXPECT_EQ( tree->GetImageList()->GetImageCount(), 80 );
	// With four images to an entry, entry 19 in state 3 has index 19 * 4 + 3 = 79, the last of the
	// 80.
	EXPECT_EQ( SceneTreeIcons[19].states[3].imageIndex, 79 );

	tree->SetWorldMap( map );
	const wxTreeItemId root = tree->GetRootItem();
	// Shape writes a label and then its children in braces. Neither Hidden nor Inner appears,
	// while the instance's objects stand below Ref like other items.
	EXPECT_EQ( Shape( *tree, root ), "Base Layer{Scene{Layer{Box,Ball},Camera,Spot,Ref{Model{Part{Tip}}}}}" );
	EXPECT_EQ( tree->GetItemImage( root ), SceneTreeIcons[SceneIcon_Root].states[0].imageIndex );
	EXPECT_EQ( tree->GetItemImage( Item( VStrongRef<VBasicObj>( map ) ) ), SceneTreeIcons[SceneIcon_WorldMap].states[0].imageIndex );
	EXPECT_EQ( tree->GetItemImage( Item( spot ) ), SceneTreeIcons[SceneIcon_SpotLight].states[0].imageIndex );
	EXPECT_EQ( tree->GetItemImage( Item( camera ) ), SceneTreeIcons[SceneIcon_Camera].states[0].imageIndex );
	EXPECT_EQ( tree->GetWorldMap().GetCounts(), map.GetCounts() );
	// SetWorldMap marks the map's active camera by itself; MarkObjItem has not been called yet.
	EXPECT_TRUE( tree->IsBold( Item( camera ) ) );

	// Up to here the tree was filled by reading the map. From now on it changes through the
	// scene's events, which take effect at Deliver.
	ConnectScene( tree );
	// A later child of the editor-only object gets no item, nor does one whose parent left the map
	// and was let go before the update (the child is in no map any more).
	const VStrongRef<VBasicObj> mapObj( map );
	hidden->CreateChildObj( VString( "Later" ), VTransformObj::ClassId() );
	VStrongRef<VBasicObj> shed = mapObj->CreateChildObj( VString( "Shed" ), VLayerObj::ClassId() );
	Deliver();
	// Shed needs an item of its own first, so that the next batch has to remove one as well as
	// refuse Kept.
	EXPECT_TRUE( Item( shed ).IsOk() );
	// Kept's creation, Shed's removal and Cone's creation all wait for the same Deliver. Kept is
	// held here and Shed is not, so by then Kept has no parent left that leads to the map.
	const VStrongRef<VBasicObj> kept = shed->CreateChildObj( VString( "Kept" ), VTransformObj::ClassId() );
	mapObj->RemoveChildObj( shed );
	const VWeakRef<VBasicObj> shedGone( shed );
	shed.Release();
	// Proves that no other strong reference, such as one in a waiting event, keeps Shed alive.
	// Otherwise the case of a dead parent would not be tested.
	ASSERT_TRUE( shedGone.IsExpired() );
	layer->CreateChildObj( VString( "Cone" ), VGeometryObj::ClassId() );
	Deliver();
	EXPECT_EQ( Shape( *tree, root ), "Base Layer{Scene{Layer{Box,Ball,Cone},Camera,Spot,Ref{Model{Part{Tip}}}}}" );

	// What happens in another map stays out of the shown tree: an object moved there (as the
	// editor moves one: out of its parent, then into the other) leaves it, and its rename and the
	// other map's new objects show nowhere.
	const VStrongRef<VWorldMap> other( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/Other.vmap" ) ) );
	const VStrongRef<VBasicObj> otherObj( other );
	layer->RemoveChildObj( box );
	ASSERT_TRUE( otherObj->AddChildObj( box ) );
	box->SetName( VString( "Crate" ) );
	// The other map gets a Layer and a Ball too, names the shown map also uses, so a tree that
	// placed objects by name instead of by identity would show them here.
	otherObj->CreateChildObj( VString( "Layer" ), VLayerObj::ClassId() )->CreateChildObj( VString( "Ball" ), VGeometryObj::ClassId() );
	// A rename inside the shown map, in the same batch, shows that events of its own objects still
	// get through.
	ball->SetName( VString( "Sphere" ) );
	Deliver();
	EXPECT_EQ( Shape( *tree, root ), "Base Layer{Scene{Layer{Sphere,Cone},Camera,Spot,Ref{Model{Part{Tip}}}}}" );

	// The active camera's mark moves; an object without an item leaves no mark.
	tree->MarkObjItem( VWeakRef<VBasicObj>( spot ) );
	EXPECT_FALSE( tree->IsBold( Item( camera ) ) );
	EXPECT_TRUE( tree->IsBold( Item( spot ) ) );
	tree->MarkObjItem( VWeakRef<VBasicObj>( hidden ) );
	EXPECT_FALSE( tree->IsBold( Item( spot ) ) );

	tree->SetWorldMap( VStrongRef<VWorldMap>() );
	// Taking the map away leaves the bare root item, unlike the state before the first map, when
	// there was no root at all.
	EXPECT_EQ( Shape( *tree, tree->GetRootItem() ), "Base Layer" );
	EXPECT_FALSE( tree->GetWorldMap().IsValid() );
}

// An item that can be expanded has the expanded images of its class; a leaf, which cannot, is not
// given them (each image costs the toolkit a measure of the label) until its first child comes,
// whether the child arrives with the map, through the scene's events, or by a drop.
TEST_F( SceneObjectsTree, ExpandedImagesComeWithAnItemsFirstChild ) {
	// The four images are read in the order normal, selected, expanded, selected and expanded,
	// which is also the order of an icon entry's states[0] to states[3], so the vectors compare
	// directly.
	const auto images = [&]( const VStrongRef<VBasicObj> &object ) {
		const wxTreeItemId item = Item( object );
		return std::vector<int>{ tree->GetItemImage( item, wxTreeItemIcon_Normal ), tree->GetItemImage( item, wxTreeItemIcon_Selected ),
			tree->GetItemImage( item, wxTreeItemIcon_Expanded ), tree->GetItemImage( item, wxTreeItemIcon_SelectedExpanded ) };
	};
	const auto all = []( SceneTreeIcon icon ) {
		const VTreeIconEntry &entry = SceneTreeIcons[icon];
		return std::vector<int>{ entry.states[0].imageIndex, entry.states[1].imageIndex, entry.states[2].imageIndex,
			entry.states[3].imageIndex };
	};
	// The control reports -1 for a state without an image, so a leaf is expected to have its first
	// two images and then -1 twice.
	const auto leaf = [&]( SceneTreeIcon icon ) { return std::vector<int>{ all( icon )[0], all( icon )[1], -1, -1 }; };

	tree->SetWorldMap( map );
	EXPECT_EQ( images( VStrongRef<VBasicObj>( map ) ), all( SceneIcon_WorldMap ) );
	EXPECT_EQ( images( layer ), all( SceneIcon_Layer ) );
	EXPECT_EQ( images( Instance( "Part" ) ), all( SceneIcon_Transform ) );
	EXPECT_EQ( images( box ), leaf( SceneIcon_Geometry ) );
	EXPECT_EQ( images( camera ), leaf( SceneIcon_Camera ) );
	EXPECT_EQ( images( Instance( "Part/Tip" ) ), leaf( SceneIcon_Bone ) );

	// A subtree that leaves and comes back through the scene's events is shown as the map showed it.
	ConnectScene( tree );
	const VStrongRef<VBasicObj> mapObj( map );
	// Removal and return are delivered together, so the tree has to rebuild Layer with Box and
	// Ball below it from one batch, and Layer must get its expanded images again.
	mapObj->RemoveChildObj( layer );
	ASSERT_TRUE( mapObj->AddChildObj( layer ) );
	Deliver();
	EXPECT_EQ( images( layer ), all( SceneIcon_Layer ) );
	EXPECT_EQ( images( box ), leaf( SceneIcon_Geometry ) );

	box->CreateChildObj( VString( "Lid" ), VTransformObj::ClassId() );
	Deliver();
	EXPECT_EQ( images( box ), all( SceneIcon_Geometry ) );
	// The drop is the first child Spot gets. Ball's own item is checked as well: it moves but
	// still has no children, so it must stay without expanded images.
	ASSERT_TRUE( Drop( { Item( ball ) }, Item( spot ) ) );
	Deliver();
	// Layer now stands last because it was taken out and added again at the end of the map's
	// children. Ball has left it for Spot, and Box keeps its new Lid.
	EXPECT_EQ( Shape( *tree, tree->GetRootItem() ), "Base Layer{Scene{Camera,Spot{Ball},Ref{Model{Part{Tip}}},Layer{Box{Lid}}}}" );
	EXPECT_EQ( images( spot ), all( SceneIcon_SpotLight ) );
	EXPECT_EQ( images( ball ), leaf( SceneIcon_Geometry ) );
}

TEST_F( SceneObjectsTree, InstanceItemsCarryTheirComplexObjectAndAreNotOwn ) {
	tree->SetWorldMap( map );
	Show( tree );
	const VStrongRef<VBasicObj> part = Instance( "Part/" );
	ASSERT_TRUE( part.IsValid() );
	const VStrongRef<VBasicObj> tip = part->FindChildByPath( VString( "Tip/" ) );
	const VROItemData *refData = static_cast<VROItemData *>( tree->GetItemData( Item( VStrongRef<VBasicObj>( reference ) ) ) );
	const VROItemData *tipData = static_cast<VROItemData *>( tree->GetItemData( Item( tip ) ) );
	// The reference object belongs to the map and is own; the objects of its instance are not.
	// Their item data name the shared model and its file, which is how a selected instance item
	// leads back to its source.
	EXPECT_TRUE( refData->IsOwn() );
	EXPECT_FALSE( tipData->IsOwn() );
	EXPECT_EQ( tipData->complexObj.GetCounts(), model.GetCounts() );
	EXPECT_EQ( tipData->complexObjName, VString( "/data/Models/model.mdl" ) );

	// An empty list is a valid selection and clears the tree, so the two items selected next are
	// the whole selection.
	tree->SelectObjs( VObjList() );
	tree->SelectItem( Item( tip ), true );
	tree->SelectItem( Item( box ), true );
	// Tip is selected first but listed second: Layer and its Box stand above Ref in the tree, and
	// the getters follow the tree and not the order of selecting.
	EXPECT_EQ( Names( tree->GetSelectedObjs() ), "Box Tip " ) << "tree order";
	EXPECT_EQ( Names( tree->GetSelectedOwnObjs() ), "Box " );
	EXPECT_EQ( tree->GetSelectedObj().GetCounts(), box.GetCounts() ) << "the first selected item in tree order";
	EXPECT_EQ( tree->GetSelectedLayer().GetCounts(), layer.GetCounts() );

	tree->UnselectAll();
	tree->SelectItem( Item( tip ), true );
	// For an instance item the source is the complex object the instance was made from, not the
	// reference object that holds it.
	EXPECT_EQ( tree->GetSelectedSourceObj().GetCounts(), model.GetCounts() );
	EXPECT_EQ( tree->GetSelectedLayer().GetCounts(), reference.GetCounts() ) << "the nearest own layer: the reference object";
	EXPECT_FALSE( Drop( { Item( tip ) }, Item( layer ) ) ) << "instance items are never dragged";
	// One instance item in the selection refuses the whole drag, although Box could be dragged
	// alone.
	EXPECT_FALSE( Drop( { Item( box ), Item( tip ) }, Item( layer ) ) );
	EXPECT_FALSE( Drop( { Item( VStrongRef<VBasicObj>( map ) ) }, Item( layer ) ) ) << "the map stays the root of its scene";

	// Yet they can be renamed, on the map's list.
	EXPECT_TRUE( BeginEdit( Item( tip ) ) );
	// The edit is vetoed and yet the rename happens: the tree sets the object's name itself, and
	// the name is already changed when the handler returns.
	EXPECT_FALSE( EndEdit( Item( tip ), "Point" ) );
	EXPECT_EQ( tip->GetName(), VString( "Point" ) );
	EXPECT_EQ( map->GetUndoCount(), 1u );

	// Nothing selected: the single getters are empty.
	tree->UnselectAll();
	EXPECT_FALSE( tree->GetSelectedObj().IsValid() );
	EXPECT_FALSE( tree->GetSelectedSourceObj().IsValid() );
	EXPECT_FALSE( tree->GetSelectedLayer().IsValid() );
	EXPECT_EQ( tree->GetSelectedObjs().GetCount(), 0u );
}

TEST_F( SceneObjectsTree, RenamesAreUndoableAndShowTheNameTheEngineKept ) {
	tree->SetWorldMap( map );
	ConnectScene( tree );
	// The root item has no object behind it, so there is nothing a rename could change.
	EXPECT_FALSE( BeginEdit( tree->GetRootItem() ) );
	EXPECT_TRUE( BeginEdit( Item( ball ) ) );

	EXPECT_FALSE( EndEdit( Item( ball ), "Ball" ) );
	EXPECT_FALSE( EndEdit( Item( ball ), "Other", true ) );
	EXPECT_EQ( map->GetUndoCount(), 0u ) << "the same name and a cancelled edit record nothing";

	// Box is the name of Ball's sibling in the layer, so the engine keeps a changed form of it to
	// hold names unique. That is why the typed text must not go straight into the label.
	EXPECT_FALSE( EndEdit( Item( ball ), "Box" ) ) << "the label is never taken from the editor";
	// The object already has its new name, but the label follows the scene's event and stays as it
	// was until Deliver.
	EXPECT_EQ( tree->GetItemText( Item( ball ) ), "Ball" );
	Deliver();
	const wxString unique = ToWxString( ball->GetName() );
	EXPECT_NE( unique, "Box" );
	EXPECT_TRUE( unique.StartsWith( "Box" ) );
	EXPECT_EQ( tree->GetItemText( Item( ball ) ), unique );
	ASSERT_EQ( map->GetUndoCount(), 1u );
	map->Undo();
	Deliver();
	EXPECT_EQ( tree->GetItemText( Item( ball ) ), "Ball" );
	map->Redo();
	Deliver();
	// The label is compared with the object's present name and not with the text saved in unique,
	// since a redo asks for the name once more and the engine may settle it anew.
	EXPECT_EQ( tree->GetItemText( Item( ball ) ), ToWxString( ball->GetName() ) ) << "made unique again";
	EXPECT_TRUE( tree->GetItemText( Item( ball ) ).StartsWith( "Box(" ) );

	// A step on the map's own item holds the map weakly: the map still goes with its last owner.
	EXPECT_FALSE( EndEdit( Item( VStrongRef<VBasicObj>( map ) ), "Renamed" ) );
	EXPECT_EQ( map->GetName(), VString( "Renamed" ) );
	// The map holds its undo list, so a step in that list with a strong reference to the map would
	// close a circle and keep the map alive for good. The tree and the scene connection let go
	// first, and the release of map must then be the last.
	const VWeakRef<VWorldMap> watch( map );
	tree->SetWorldMap( VStrongRef<VWorldMap>() );
	DisconnectScene();
	map.Release();
	EXPECT_TRUE( watch.IsExpired() );
}

TEST_F( SceneObjectsTree, RefusedDropsChangeNothingAndAGoodDropIsOneStep ) {
	tree->SetWorldMap( map );
	ConnectScene( tree );
	// The refused drops must leave exactly this shape, and undoing the good one must bring it
	// back.
	const std::string before = Shape( *tree, tree->GetRootItem() );
	const VStrongRef<VBasicObj> part = Instance( "Part/" );
	struct Case {
		const char *what;
		std::vector<wxTreeItemId> dragged;
		wxTreeItemId target;
	};
	// The item ids are collected once for the whole loop. They stay valid because a refused drop
	// removes no item.
	const Case cases[] = {
		{ "onto a dragged item", { Item( box ), Item( camera ) }, Item( camera ) },
		{ "into its own subtree", { Item( layer ) }, Item( ball ) },
		{ "onto a reference object", { Item( box ) }, Item( VStrongRef<VBasicObj>( reference ) ) },
		{ "into a reference object's instance", { Item( box ) }, Item( part ) },
		{ "onto an item without data", { Item( box ) }, tree->GetRootItem() },
		{ "onto nothing", { Item( box ) }, wxTreeItemId() },
	};
	for ( const Case &c : cases ) {
		// The drag itself starts in each of these cases, hence true; the refusal comes when it
		// ends on the target. In the first case Box alone could go into Camera, but with Camera
		// dragged too neither object may move.
		EXPECT_TRUE( Drop( c.dragged, c.target ) ) << c.what;
		// Without this a wrongly accepted move would still be waiting as an event, and the old
		// shape would seem to prove a refusal.
		Deliver();
		EXPECT_EQ( Shape( *tree, tree->GetRootItem() ), before ) << c.what;
		EXPECT_EQ( map->GetUndoCount(), 0u ) << c.what;
	}

	// Three objects into the spot light, one undo step; the items follow the scene events.
	EXPECT_TRUE( Drop( { Item( box ), Item( ball ), Item( camera ) }, Item( spot ) ) );
	Deliver();
	const std::string moved = "Base Layer{Scene{Layer,Spot{Box,Ball,Camera},Ref{Model{Part{Tip}}}}}";
	EXPECT_EQ( Shape( *tree, tree->GetRootItem() ), moved );
	ASSERT_EQ( map->GetUndoCount(), 1u );
	map->Undo();
	Deliver();
	// The parents alone would not show a wrong place among siblings. The shape compared after them
	// also checks the order: Box before Ball, and Camera before Spot.
	EXPECT_EQ( box->GetParentObj().GetCounts(), layer.GetCounts() );
	EXPECT_EQ( camera->GetParentObj().GetCounts(), map.GetCounts() );
	EXPECT_EQ( Shape( *tree, tree->GetRootItem() ), before ) << "undone, each object back at its place under its old parent";
	map->Redo();
	Deliver();
	EXPECT_EQ( Shape( *tree, tree->GetRootItem() ), moved );
	// Redo puts the same step back on the list and does not record a second one.
	EXPECT_EQ( map->GetUndoCount(), 1u );
}

TEST_F( SceneObjectsTree, NoticesStartWithTheFirstMirroredSelectionAndComeAfterTheHandler ) {
	tree->SetWorldMap( map );
	Show( tree );
	tree->SelectItem( Item( box ) );
	Pump();
	EXPECT_EQ( CountHeard( wxEVT_REFOBJECTS_SEL_CHANGED ), 0u ) << "before the first SelectObjs";

	// Each entry tests something else: Ball lies below a layer that is collapsed next, Spot is in
	// plain view, and Hidden has no item and has to be passed over.
	VObjList objects;
	objects.PushBack( ball );
	objects.PushBack( spot );
	objects.PushBack( hidden );
	tree->Collapse( Item( layer ) );
	tree->SelectObjs( objects );
	Pump();
	EXPECT_EQ( CountHeard( wxEVT_REFOBJECTS_SEL_CHANGED ), 0u ) << "nor during one";
	// Box, selected before the call, is gone from the result: SelectObjs replaces the selection
	// and does not add to it.
	EXPECT_EQ( Names( tree->GetSelectedObjs() ), "Ball Spot " );
	EXPECT_TRUE( tree->IsExpanded( Item( layer ) ) );

	// The flag marks the time in which a handler is running, and each notice heard is stamped with
	// it. A notice sent straight from the selection change would carry duringHandler as true.
	inHandler = true;
	tree->SelectItem( Item( camera ) );
	inHandler = false;
	EXPECT_TRUE( heard.empty() ) << "queued, not sent";
	Pump();
	ASSERT_EQ( CountHeard( wxEVT_REFOBJECTS_SEL_CHANGED ), 1u );
	EXPECT_EQ( heard[0].id, VEditorId::kMapObjectsTree );
	EXPECT_FALSE( heard[0].duringHandler );

	wxTreeEvent menu( wxEVT_TREE_ITEM_MENU, tree, Item( camera ) );
	Handle( tree, menu );
	EXPECT_EQ( CountHeard( wxEVT_REFOBJECTS_ITEM_MENU ), 0u );
	Pump();
	ASSERT_EQ( CountHeard( wxEVT_REFOBJECTS_ITEM_MENU ), 1u );
	EXPECT_EQ( heard.back().id, VEditorId::kMapObjectsTree );
	EXPECT_FALSE( heard.back().duringHandler );
}

TEST_F( SceneObjectsTree, F2StartsARenameAsASlowSecondClickDoes ) {
	tree->SetWorldMap( map );
	EXPECT_TRUE( F2OpensLabelEdit( *tree, Item( ball ) ) );
}

TEST_F( SceneObjectsTree, CtrlInsertAndCtrlDeleteRiseAsTheMapPanesCommands ) {
	tree->SetWorldMap( map );
	std::vector<int> commands;
	// Command events travel from a window up to its parents, so the frame hears what the tree
	// raises without the tree knowing who listens.
	frame->Bind( wxEVT_MENU, [&]( wxCommandEvent &event ) { commands.push_back( event.GetId() ); } );
	Show( tree );
	tree->SetFocus();
	// The window system grants focus some time after the request, and keys sent before that would
	// go elsewhere.
	ASSERT_TRUE( AppTest::PumpUntil( [&] { return tree->HasFocus(); }, std::chrono::seconds( 5 ) ) );
	wxUIActionSimulator keys;
	keys.MouseMove( tree->GetScreenRect().GetBottomRight() - wxPoint( 10, 10 ) ); // keys go to the window under the pointer
	Pump();
	keys.Char( WXK_INSERT, wxMOD_CONTROL );
	keys.Char( WXK_DELETE, wxMOD_CONTROL );
	// Simulated keys come back through the system's event queue, so both commands are waited for.
	// The comparison after it also fixes their order: Insert gives the new layer, Delete the
	// deletion.
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return commands.size() == 2; }, std::chrono::seconds( 5 ) ) );
	EXPECT_EQ( commands, ( std::vector<int>{ VEditorId::kNewLayer, VEditorId::kDeleteObject } ) );
}

TEST_F( SceneObjectsTree, MouseDragMovesAnObject ) {
	tree->SetWorldMap( map );
	ConnectScene( tree );
	tree->SelectObjs( VObjList() );
	// Camera and Spot need visible rows, since the drag is aimed at their positions on the screen.
	tree->Expand( Item( VStrongRef<VBasicObj>( map ) ) );
	Show( tree );
	const wxPoint from = ItemOnScreen( *tree, Item( camera ) );
	const wxPoint to = ItemOnScreen( *tree, Item( spot ) );
	wxUIActionSimulator mouse;
	mouse.MouseMove( from );
	Pump();
	mouse.MouseDown();
	Pump();
	for ( int step = 1; step <= 8; ++step ) {
		// Multiplying before dividing keeps short ways exact: for 20 pixels, step 3 gives 60 / 8 =
		// 7, where 20 / 8 * 3 would give 6. Steps 1 to 7 run one pixel lower, and step 8 lands
		// exactly on the target.
		mouse.MouseMove( from + ( to - from ) * step / 8 + wxPoint( 0, step == 8 ? 0 : 1 ) );
		Pump();
	}
	mouse.MouseUp();
	// The control handles the button's release in the event loop, so the move is waited for. The
	// item follows later, with the scene's event at Deliver.
	EXPECT_TRUE( AppTest::PumpUntil( [&] { return camera->GetParentObj().GetCounts() == spot.GetCounts(); }, std::chrono::seconds( 5 ) ) );
	Deliver();
	EXPECT_EQ( tree->GetItemParent( Item( camera ) ), Item( spot ) );
	EXPECT_EQ( map->GetUndoCount(), 1u );
}

TEST_F( SceneObjectsTree, ScreenshotShowsClassImagesAndTheActiveCameraInBold ) {
	if ( wxDisplayDepth() < 24 ) {
		VELMOR_SKIP_UNLESS_STRICT() << "the images' colours need a 24-bit screen (tests/with_display.sh gives one)";
	}
	tree->SetWorldMap( map );
	tree->Expand( Item( VStrongRef<VBasicObj>( map ) ) );
	// White adds up to 765 over the three channels, far above the limit of 300 below which inkOf
	// counts a pixel as dark, so the background never counts as ink.
	tree->SetBackgroundColour( *wxWHITE );
	Show( tree );
	// Refresh only marks the window for painting and Update paints it at once. The picture is
	// taken from the screen, so it must be painted by then.
	tree->Refresh();
	tree->Update();
	Pump();
	const std::filesystem::path file = root / "scene-tree.png";
	wxImage shot = AppTest::Screen( file );
	ASSERT_TRUE( shot.IsOk() );
	// The image column left of a label, and the dark pixels of the label itself.
	const auto rowOf = [&]( const VStrongRef<VBasicObj> &object ) {
		wxRect text;
		// The last argument asks for the label's rectangle alone, without the icon. It is relative
		// to the tree's client area, while the picture shows the screen, hence the shift by
		// origin.
		tree->GetBoundingRect( Item( object ), text, true );
		const wxPoint origin = tree->ClientToScreen( wxPoint( 0, 0 ) );
		return wxRect( origin.x + text.x, origin.y + text.y, text.width, text.height );
	};
	const auto iconPixels = [&]( const wxRect &label ) {
		std::vector<uint32_t> pixels;
		// Takes 16 rows around the label's middle and the 22 columns from 24 to 3 pixels left of
		// it. A label at y 100 with height 20 gives rows 102 to 117.
		for ( int y = label.y + label.height / 2 - 8; y < label.y + label.height / 2 + 8; ++y ) {
			for ( int x = label.x - 24; x < label.x - 2; ++x ) {
				pixels.push_back( ( shot.GetRed( x, y ) << 16 ) | ( shot.GetGreen( x, y ) << 8 ) | shot.GetBlue( x, y ) );
			}
		}
		return pixels;
	};
	const auto inkOf = [&]( const wxRect &label ) {
		int dark = 0;
		for ( int y = label.y; y < label.GetBottom(); ++y ) {
			for ( int x = label.x; x < label.GetRight(); ++x ) {
				// The sum is formed before the comparison, and the comparison adds 1 or 0. A pixel
				// is dark when its channels average below 100.
				dark += shot.GetRed( x, y ) + shot.GetGreen( x, y ) + shot.GetBlue( x, y ) < 300;
			}
		}
		// Dividing by the width gives ink per column, so a bold label does not win merely by being
		// wider.
		return static_cast<double>( dark ) / label.width;
	};
	const wxRect cameraRow = rowOf( camera );
	const wxRect spotRow = rowOf( spot );
	const std::vector<uint32_t> cameraIcon = iconPixels( cameraRow );
	EXPECT_NE( cameraIcon, iconPixels( spotRow ) ) << file;
	EXPECT_GT( std::set<uint32_t>( cameraIcon.begin(), cameraIcon.end() ).size(), 1u ) << "an image, not blank: " << file;
	// The same label in bold lays more ink than in regular type.
	const double boldInk = inkOf( cameraRow );
	tree->MarkObjItem( VWeakRef<VBasicObj>( spot ) );
	tree->Refresh();
	tree->Update();
	Pump();
	// The lambdas hold shot by reference, so they read the new picture from here on. boldInk was
	// therefore measured before this line, while Camera was still marked.
	shot = AppTest::Screen( file );
	ASSERT_TRUE( shot.IsOk() );
	// The row is looked up again because the label's width may change with its weight. The text is
	// the same in both pictures, and bold must give over 15 percent more ink per column.
	EXPECT_GT( boldInk, 1.15 * inkOf( rowOf( camera ) ) ) << file;
}

// The complex-object trees: files below "/data/" and, in the complex-object editor's tree,
// the objects of the loaded ones.
using ComplexTree = TreeFixture;

TEST_F( ComplexTree, FillingLoadsNothingAndObjectsArriveUnderTheirFileItem ) {
	SaveModel( "/data/Models/Trees/oak.mdl", { { "Trunk", VTransformObj::ClassId() }, { "Crown", VGeometryObj::ClassId() } } );
	SaveModel( "/data/rock.mdl", {} );
	WriteFile( "/data/Models/readme.txt", "no model" );
	// Saving the models must leave none of them loaded, or the count after filling would say
	// nothing about the tree.
	ASSERT_EQ( world->GetRegistry<VComplexObj>().GetEntryCount(), 0u );

	VComplexObjectsTreeWnd *tree =
		new VComplexObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, VEditorId::kComplexObjectsTree, true );
	EXPECT_EQ( world->GetRegistry<VComplexObj>().GetEntryCount(), 0u ) << "filling loads no complex object";
	const wxTreeItemId root = tree->GetRootItem();
	EXPECT_EQ( tree->GetItemText( root ), "Objects" );
	// Compared as a set, so the order in which the folder's entries are listed does not matter
	// here.
	EXPECT_EQ( ChildLabels( *tree, root ), ( std::set<std::string>{ "Models", "rock.mdl" } ) );
	const wxTreeItemId oak = tree->FindItemByPath( "Models/Trees/oak.mdl", root );
	ASSERT_TRUE( oak.IsOk() );
	EXPECT_FALSE( tree->ItemHasChildren( oak ) );
	EXPECT_EQ( tree->GetItemImage( oak ), SceneTreeIcons[SceneIcon_ComplexFile].states[0].imageIndex );
	EXPECT_EQ( tree->GetItemImage( tree->GetItemParent( oak ) ), SceneTreeIcons[SceneIcon_Folder].states[0].imageIndex );

	// The pane reports the loaded object: its tree appears under the same file item.
	const VStrongRef<VComplexObj> loaded = world->LoadComplexObj( VString( "/data/Models/Trees/oak.mdl" ), LoadFlag_CallingThread, {} );
	ASSERT_TRUE( loaded.IsValid() );
	// The same item id comes back: the call fills the item that already stands for the file and
	// adds no second one.
	EXPECT_EQ( tree->AddPathItem( VString( "/data/Models/Trees/oak.mdl" ), loaded ), oak );
	EXPECT_EQ( Shape( *tree, oak ), "oak.mdl{Trunk,Crown}" );
	// A tree filled now finds the loaded object in the registry.
	VComplexObjectsTreeWnd *later = new VComplexObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, wxID_ANY, true );
	EXPECT_EQ( Shape( *later, later->FindItemByPath( "Models/Trees/oak.mdl", later->GetRootItem() ) ), "oak.mdl{Trunk,Crown}" );
	// Still one: the second tree showed the objects that were already loaded and did not load
	// rock.mdl in order to list it.
	EXPECT_EQ( world->GetRegistry<VComplexObj>().GetEntryCount(), 1u );
	later->Destroy();

	// A child of the complex object itself goes below the file item; one of its objects below that object.
	ConnectComplexScene( tree );
	const VStrongRef<VBasicObj> trunk = loaded->FindChildByPath( VString( "Trunk/" ) );
	const VStrongRef<VBasicObj> root2 = VStrongRef<VBasicObj>( loaded )->CreateChildObj( VString( "Roots" ), VTransformObj::ClassId() );
	const VStrongRef<VBasicObj> branch = trunk->CreateChildObj( VString( "Branch" ), VTransformObj::ClassId() );
	const VString path( "/data/Models/Trees/oak.mdl" );
	Deliver();
	// Both kinds of parent are covered in one batch: Branch goes below the item of Trunk, while
	// Roots, whose parent is the complex object itself, goes to the end of the file item's
	// children.
	EXPECT_EQ( Shape( *tree, oak ), "oak.mdl{Trunk{Branch},Crown,Roots}" );
	branch->SetName( VString( "Bough" ) );
	VStrongRef<VBasicObj>( loaded )->RemoveChildObj( root2 );
	// a child whose parent left and died before the events arrived is in the object no more
	VStrongRef<VBasicObj> crown = loaded->FindChildByPath( VString( "Crown/" ) );
	const VStrongRef<VBasicObj> leaf = crown->CreateChildObj( VString( "Leaf" ), VTransformObj::ClassId() );
	VStrongRef<VBasicObj>( loaded )->RemoveChildObj( crown );
	const VWeakRef<VBasicObj> crownGone( crown );
	crown.Release();
	// As with a map's tree, the case counts only if Crown is really dead before its events are
	// delivered, while Leaf is still held.
	ASSERT_TRUE( crownGone.IsExpired() );
	Deliver();
	EXPECT_EQ( Shape( *tree, oak ), "oak.mdl{Trunk{Bough}}" );

	// Selecting: the file item, then the objects with their ancestors opened.
	tree->Collapse( tree->FindItemByPath( "Models/Trees/oak.mdl/Trunk", root ) );
	VObjList objects;
	objects.PushBack( branch );
	// The trunk was collapsed just before, so Bough can only come into view if the call opens its
	// ancestors.
	tree->SelectObjs( loaded, objects );
	EXPECT_TRUE( tree->IsSelected( oak ) );
	const wxTreeItemId bough = tree->FindItemByPath( "Models/Trees/oak.mdl/Trunk/Bough", root );
	EXPECT_TRUE( tree->IsSelected( bough ) );
	EXPECT_TRUE( tree->IsExpanded( tree->GetItemParent( bough ) ) );
	EXPECT_EQ( tree->GetSelectedPath(), path );
	EXPECT_EQ( tree->GetSelectedComplexObj().GetCounts(), loaded.GetCounts() );
	EXPECT_FALSE( tree->GetSelectedObj().IsValid() ) << "the first selected item is the file item";
	ASSERT_EQ( tree->GetSelectedObjs().GetCount(), 1u );
	EXPECT_EQ( tree->GetSelectedObjs().GetFirst()->value.GetCounts(), branch.GetCounts() );
	// several objects at once, in list order, one no longer in the tree and one named twice
	tree->UnselectAll();
	tree->Collapse( tree->FindItemByPath( "Models/Trees/oak.mdl/Trunk", root ) );
	VObjList several;
	// Branch comes ahead of its own parent, Roots has already left the object, and Branch is named
	// again at the end. The result must still hold Trunk and Branch once each.
	for ( const VStrongRef<VBasicObj> &object : { branch, root2, trunk, branch } ) {
		several.PushBack( object );
	}
	tree->SelectObjs( loaded, several );
	EXPECT_TRUE( tree->IsSelected( bough ) );
	EXPECT_TRUE( tree->IsSelected( tree->FindItemByPath( "Models/Trees/oak.mdl/Trunk", root ) ) );
	EXPECT_TRUE( tree->IsExpanded( tree->GetItemParent( bough ) ) );
	std::vector<VRefCountBlock *> selected;
	// The list is kept in a variable so that its nodes live as long as the loop that walks them.
	const VObjList selectedObjs = tree->GetSelectedObjs();
	for ( const VObjList::Node *node = selectedObjs.GetFirst(); node != nullptr; node = node->next ) {
		selected.push_back( node->value.GetCounts() );
	}
	// The file item is selected too but has no object of its own, so it adds nothing to the list.
	EXPECT_EQ( selected, ( std::vector<VRefCountBlock *>{ trunk.GetCounts(), branch.GetCounts() } ) ) << "tree order";
	tree->UnselectAll();
	tree->SelectItem( bough );
	EXPECT_EQ( tree->GetSelectedComplexObj().GetCounts(), loaded.GetCounts() ) << "an object item gives its file's complex object";
	EXPECT_EQ( tree->GetSelectedObj().GetCounts(), branch.GetCounts() );

	// Renames land on the complex object's list; file items cannot be renamed.
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( "/data/Maps/m.vmap" ) ) );
	wxTreeEvent begin( wxEVT_TREE_BEGIN_LABEL_EDIT, tree, oak );
	tree->GetEventHandler()->ProcessEvent( begin );
	EXPECT_FALSE( begin.IsAllowed() );
	wxTreeEvent end( wxEVT_TREE_END_LABEL_EDIT, tree, bough );
	end.SetLabel( "Limb" );
	tree->GetEventHandler()->ProcessEvent( end );
	// As in the map's tree, the typed label is vetoed although the object does take the name.
	EXPECT_FALSE( end.IsAllowed() );
	EXPECT_EQ( branch->GetName(), VString( "Limb" ) );
	EXPECT_EQ( loaded->GetUndoCount(), 1u );
	// A map in the same world must not receive the step: it belongs to the complex object that
	// owns the renamed one.
	EXPECT_EQ( map->GetUndoCount(), 0u );

	// The complex object leaves the world while its file stays: the file item loses its objects.
	tree->RemovePathItem( path );
	// The item found at the start is still valid, because the call removes what is below it and
	// leaves the item itself.
	EXPECT_EQ( Shape( *tree, oak ), "oak.mdl" );
}

TEST_F( ComplexTree, MapPanesInstanceListsFilesOnlyAndIgnoresObjectCalls ) {
	SaveModel( "/data/Models/box.mdl", { { "Side", VTransformObj::ClassId() } } );
	VComplexObjectsTreeWnd *tree =
		new VComplexObjectsTreeWnd( wxWeakRef<VEditorWnd>(), world, frame, VEditorId::kMapComplexObjectsTree, false );
	const VString path( "/data/Models/box.mdl" );
	const VStrongRef<VComplexObj> loaded = world->LoadComplexObj( path, LoadFlag_CallingThread, {} );
	// The loaded object is passed in just as for the other tree, but this tree was made with false
	// as its last argument and keeps the file item without children.
	const wxTreeItemId file = tree->AddPathItem( path, loaded );
	const VStrongRef<VBasicObj> side = loaded->FindChildByPath( VString( "Side/" ) );
	ConnectComplexScene( tree );
	side->CreateChildObj( VString( "Edge" ), VTransformObj::ClassId() );
	side->SetName( VString( "Face" ) );
	VStrongRef<VBasicObj>( loaded )->CreateChildObj( VString( "Lid" ), VTransformObj::ClassId() );
	Deliver();
	EXPECT_EQ( Shape( *tree, tree->GetRootItem() ), "Objects{Models{box.mdl}}" );
	// Side never had an item here, so its removal has to pass without touching the file item.
	VStrongRef<VBasicObj>( loaded )->RemoveChildObj( side );
	Deliver();
	EXPECT_EQ( Shape( *tree, tree->GetRootItem() ), "Objects{Models{box.mdl}}" );
	VObjList objects;
	objects.PushBack( side );
	tree->SelectObjs( loaded, objects );
	// The object cannot be shown, and Side has even left the complex object, yet the file item is
	// selected and still gives the complex object.
	EXPECT_TRUE( tree->IsSelected( file ) );
	EXPECT_EQ( tree->GetSelectedObjs().GetCount(), 0u );
	EXPECT_EQ( tree->GetSelectedComplexObj().GetCounts(), loaded.GetCounts() );
	Show( tree );
	Pump();
	EXPECT_EQ( CountHeard( wxEVT_COMPLEXOBJECTS_SEL_CHANGED ), 0u ) << "mirroring is not announced";
	// The file item is selected at this point, so deselecting it is a real change. Made outside
	// SelectObjs, it must be announced once.
	tree->SelectItem( file, false );
	Pump();
	ASSERT_EQ( CountHeard( wxEVT_COMPLEXOBJECTS_SEL_CHANGED ), 1u );
	EXPECT_EQ( heard[0].id, VEditorId::kMapComplexObjectsTree );
	wxTreeEvent menu( wxEVT_TREE_ITEM_MENU, tree, file );
	Handle( tree, menu );
	Pump();
	ASSERT_EQ( CountHeard( wxEVT_COMPLEXOBJECTS_ITEM_MENU ), 1u );
	EXPECT_FALSE( heard.back().duringHandler );
}

} // namespace
} // namespace VGE::TreeTest
