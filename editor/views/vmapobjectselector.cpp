/*
 * Keeps the selected set and its helper objects in step by working on differences. A new set is
 * stripped of repeats, compared with the current one by reference-count block, and split into
 * leaving and joining objects; one routine then erases or makes the per-object entries, recomputes
 * the shared bounds, places the overall box and the gizmo, and notifies. The bounds are computed
 * before the box and gizmo are placed, since both take their transform from them. A refresh
 * follows the same bounds, box, gizmo order without touching the set.
 */
#include "editor/views/vmapobjectselector.h"

#include <cmath>
#include <unordered_set>

#include "engine/scene/vcameraobj.h"
#include "engine/world/vworld.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

const VString kBoxModelPath( "/data/Helpers/bounding_box.mdl" );
const VString kGizmoModelPath( "/data/Helpers/move_gizmo.mdl" );
const VString kBoxName( "##Bounding Box##" );
const VString kGizmoName( "##Gizmo##" );
// The index plus one is the axis number, so the order here must match AxisX, AxisY, AxisZ.
const VString kAxisNames[3] = { VString( "Ghizmo_MXAxis" ), VString( "Ghizmo_MYAxis" ), VString( "Ghizmo_MZAxis" ) };

constexpr uint32_t kBoxFlags = uint32_t( VMapObjectSelector::NotPicked ) | VBasicObj::Transient | VBasicObj::EditorOnly;
// Unlike the boxes, the gizmo goes without NotPicked: its arrows have to be found by a pick.
constexpr uint32_t kGizmoFlags = VBasicObj::Transient | VBasicObj::EditorOnly;
// The eye distance at which the gizmo has scale 1. At 200 units it gets scale 4, so it looks
// equally large from near and far.
constexpr float kGizmoScaleDistance = 50.0f;

using Identities = std::unordered_set<const VRefCountBlock *>;

// The set's objects in order, without empty references and without repeats.
void AppendUnique( VMapObjectSelector::ObjList &out, Identities &seen, const VStrongRef<VBasicObj> &object ) {
	// Validity is tested first, so an empty reference never enters the seen set.
	if ( object.IsValid() && seen.insert( object.GetCounts() ).second ) {
		out.PushBack( object );
	}
}

// The weak reference may have expired along with its scene, which leaves nothing to detach. Either
// way it ends empty, so a later IsExpired test leads to a new helper.
void RemoveHelper( VWeakRef<VTransformObj> &helper ) {
	const VStrongRef<VTransformObj> alive = helper.Lock();
	if ( alive.IsValid() ) {
		alive->RemoveFromParent();
	}
	helper.Release();
}

} // namespace

VHelperObjRef::VHelperObjRef( VWeakRef<VBasicObj> object, VWeakRef<VTransformObj> helper )
	: object( std::move( object ) ), helper( std::move( helper ) ) {
}

VHelperObjRef::~VHelperObjRef() {
	RemoveHelper( helper );
	object.Release();
}

VMapObjectSelector::VMapObjectSelector( VStrongRef<VWorld> world ) {
	// Without a world both models stay empty, and a selector without the box model keeps nothing
	// selected.
	if ( world.IsValid() ) {
		boxModel = world->LoadComplexObj( kBoxModelPath, LoadFlag_KeepPresent, VWorld::ComplexCompletion() );
		gizmoModel = world->LoadComplexObj( kGizmoModelPath, LoadFlag_KeepPresent, VWorld::ComplexCompletion() );
		KeepLoadedModel( boxModel );
		KeepLoadedModel( gizmoModel );
	}
}

// The registry lists a model whose file did not read, empty: that is no model to show.
bool VMapObjectSelector::KeepLoadedModel( VStrongRef<VComplexObj> &model ) {
	if ( model.IsValid() && model->HasLoadFailed() ) {
		VLOG( 3, "The editor's helper model %s did not load.", model->GetComplexPath().GetData() );
		model.Release();
	}
	return model.IsValid();
}

// The selection box and the gizmo stay in their map: transient and editor-only, they go with it.
VMapObjectSelector::~VMapObjectSelector() {
	// Destroying the entries detaches their boxes, while selected and worldMap still hold the
	// objects those boxes hang from.
	helpers.Clear();
	selected.Clear();
	worldMap.Release();
	selectionBox.Release();
	gizmo.Release();
	gizmoModel.Release();
	boxModel.Release();
}

// Membership goes through hash sets of identities: a rectangle over a large map brings
// thousands of objects at once.
void VMapObjectSelector::SetSelection( VStrongRef<VWorldMap> map, const ObjList &set, void *origin ) {
	// The set is copied before anything changes, so a caller may pass the list returned by
	// GetSelectedObjects.
	ObjList wanted;
	Identities inWanted;
	for ( ObjList::Node *node = set.GetFirst(); node != nullptr; node = node->next ) {
		AppendUnique( wanted, inWanted, node->value );
	}
	// Going from empty to empty ends here: the stored map stays and no notice goes out.
	if ( selected.GetCount() == 0 && wanted.GetCount() == 0 ) {
		return;
	}
	// With A, B, C selected and B, D wanted, A and C leave and D joins; B stays in neither list
	// and keeps its box.
	Identities inSelection;
	ObjList leaving;
	ObjList joining;
	for ( ObjList::Node *node = selected.GetFirst(); node != nullptr; node = node->next ) {
		inSelection.insert( node->value.GetCounts() );
		if ( inWanted.count( node->value.GetCounts() ) == 0 ) {
			leaving.PushBack( node->value );
		}
	}
	for ( ObjList::Node *node = wanted.GetFirst(); node != nullptr; node = node->next ) {
		if ( inSelection.count( node->value.GetCounts() ) == 0 ) {
			joining.PushBack( node->value );
		}
	}
	ApplySelectionChange( std::move( map ), leaving, joining, origin );
}

void VMapObjectSelector::SetSelection( VStrongRef<VWorldMap> map, const WeakObjList &set, void *origin ) {
	ObjList live;
	Identities seen;
	for ( WeakObjList::Node *node = set.GetFirst(); node != nullptr; node = node->next ) {
		AppendUnique( live, seen, node->value.Lock() );
	}
	SetSelection( std::move( map ), live, origin );
}

void VMapObjectSelector::ApplySelectionChange( VStrongRef<VWorldMap> map, ObjList &leaving, ObjList &joining, void *origin ) {
	if ( leaving.GetCount() == 0 && joining.GetCount() == 0 ) {
		RefreshHelpers();
		return;
	}
	// Both helpers hang below the old map's root, so they are removed before worldMap is replaced.
	// Their weak references are then empty, and new ones are made below the new root further down.
	if ( map.GetCounts() != worldMap.GetCounts() ) {
		DropSelectionHelpers();
	}
	worldMap = std::move( map );
	if ( boxModel.IsValid() ) {
		// each leaving object takes its first helper entry along
		Identities gone;
		for ( ObjList::Node *node = leaving.GetFirst(); node != nullptr; node = node->next ) {
			gone.insert( node->value.GetCounts() );
		}
		if ( !gone.empty() ) {
			for ( ObjList::Node *node = selected.GetFirst(); node != nullptr; ) {
				// The successor is read first because Erase destroys the node.
				ObjList::Node *next = node->next;
				if ( gone.count( node->value.GetCounts() ) != 0 ) {
					selected.Erase( node );
				}
				node = next;
			}
			for ( HelperList::Node *entry = helpers.GetFirst(); entry != nullptr && !gone.empty(); ) {
				HelperList::Node *next = entry->next;
				// Erasing the identity as it matches limits each leaving object to one entry and
				// lets the loop stop once none are left. The pass over selected only counts,
				// because this loop still needs the full set.
				if ( gone.erase( entry->value->object.GetCounts() ) != 0 ) {
					helpers.Erase( entry );
				}
				entry = next;
			}
		}
		for ( ObjList::Node *node = joining.GetFirst(); node != nullptr; node = node->next ) {
			selected.PushBack( node->value );
			helpers.PushBack( MakeEntry( node->value ) );
		}
	} else {
		// Without the box model nothing can be shown as selected, so nothing stays selected.
		helpers.Clear();
		selected.Clear();
	}
	// Runs once both lists are final, since the result depends on which entries exist.
	ComputeSelectionBounds();
	if ( helpers.GetCount() != 0 ) {
		const VStrongRef<VBasicObj> root( worldMap );
		if ( selectionBox.IsExpired() ) {
			selectionBox = VWeakRef<VTransformObj>( MakeHelper( boxModel, kBoxName, kBoxFlags, root ) );
		}
		if ( const VStrongRef<VTransformObj> box = selectionBox.Lock(); box.IsValid() ) {
			box->SetTransformMatrix( BoxTransform( bounds ) );
		}
		if ( gizmo.IsExpired() ) {
			gizmo = VWeakRef<VTransformObj>( MakeHelper( gizmoModel, kGizmoName, kGizmoFlags, root ) );
		}
		UpdateGizmo();
	} else {
		DropSelectionHelpers();
	}
	// Counted before the callback, so an override that reads GetChangeCount already sees the new
	// value.
	++changeCount;
	OnSelectionChanged( origin );
}

// Moves the helpers that exist and makes no new ones; the change count stays as it is.
void VMapObjectSelector::RefreshHelpers() {
	ComputeSelectionBounds();
	if ( const VStrongRef<VTransformObj> box = selectionBox.Lock(); box.IsValid() ) {
		box->SetTransformMatrix( BoxTransform( bounds ) );
	}
	UpdateGizmo();
}

// The map is released first, so no camera is found and the bounds keep their default centre.
// Setting an empty set instead keeps the map, and the bounds then lie ahead of its camera. The
// notice goes out even when nothing was selected.
void VMapObjectSelector::ClearSelection( void *origin ) {
	worldMap.Release();
	DropSelectionHelpers();
	helpers.Clear();
	selected.Clear();
	ComputeSelectionBounds();
	++changeCount;
	OnSelectionChanged( origin );
}

void VMapObjectSelector::UpdateHelpers() {
	RefreshHelpers();
}

void VMapObjectSelector::OnSelectionChanged( void * ) {
}

int32_t VMapObjectSelector::GizmoAxisFromName( const VString &name ) {
	for ( int32_t axis = 0; axis < 3; ++axis ) {
		if ( name == kAxisNames[axis] ) {
			return axis + 1;
		}
	}
	return AxisNone;
}

bool VMapObjectSelector::Lists( const ObjList &list, const VRefCountBlock *object ) {
	for ( const auto *node = list.GetFirst(); node != nullptr; node = node->next ) {
		if ( node->value.GetCounts() == object ) {
			return true;
		}
	}
	return false;
}

bool VMapObjectSelector::IsGizmoPart( const VStrongRef<VBasicObj> &object ) const {
	const VStrongRef<VTransformObj> helper = gizmo.Lock();
	if ( !helper.IsValid() ) {
		return false;
	}
	// Climbs from the object to the root, so a hit on an arrow counts as well as one on the
	// gizmo's top object.
	for ( VStrongRef<VBasicObj> at = object; at.IsValid(); at = at->GetParentObj() ) {
		if ( at.GetCounts() == helper.GetCounts() ) {
			return true;
		}
	}
	return false;
}

VStrongRef<VTransformObj> VMapObjectSelector::MakeHelper(
	const VStrongRef<VComplexObj> &model, const VString &name, uint32_t flags, const VStrongRef<VBasicObj> &parent ) {
	if ( !model.IsValid() ) {
		return VStrongRef<VTransformObj>();
	}
	const VStrongRef<VTransformObj> helper( model->CloneTree( 0 ) );
	if ( !helper.IsValid() ) {
		return helper;
	}
	helper->SetName( name );
	// Every level needs the flags because the pick filter judges each object by itself, and
	// NotPicked on a parent does not keep the walk out of its children.
	helper->ForEachInTree( [flags]( const VStrongRef<VBasicObj> &object ) { object->SetFlags( flags ); } );
	if ( parent.IsValid() ) {
		parent->AddChildObj( VStrongRef<VBasicObj>( helper ) );
	}
	return helper;
}

// Fits a model spanning -0.5 to 0.5 to the box. With half.x 3 and centre.x 10 the scale is 6 and
// the offset 10, so the model covers 7 to 13.
VMatrixT4nrf VMapObjectSelector::BoxTransform( const VBoundingBox &box ) {
	VMatrixT4nrf matrix;
	matrix[0] = 2.0f * box.half.x;
	matrix[5] = 2.0f * box.half.y;
	matrix[10] = 2.0f * box.half.z;
	matrix[12] = box.centre.x;
	matrix[13] = box.centre.y;
	matrix[14] = box.centre.z;
	return matrix;
}

// The box encloses the object's own bounds and its children's (editor-only children left out),
// in the object's space, and is made once, when the object joins.
VStrongRef<VHelperObjRef> VMapObjectSelector::MakeEntry( const VStrongRef<VBasicObj> &object ) {
	// Made without a parent, so the object is measured before the box becomes its child.
	const VStrongRef<VTransformObj> box = MakeHelper( boxModel, kBoxName, kBoxFlags, VStrongRef<VBasicObj>() );
	if ( !box.IsValid() ) {
		// An entry with two empty references still keeps one entry per selected object; the bounds
		// skip it.
		return VStrongRef<VHelperObjRef>( new VHelperObjRef( VWeakRef<VBasicObj>(), VWeakRef<VTransformObj>() ) );
	}
	object->RecomputeLocalBounds();
	object->RecomputeChildBounds();
	VBoundingBox extent = object->GetLocalBounds();
	extent.Merge( object->GetChildBounds() );
	box->SetTransformMatrix( BoxTransform( extent ) );
	object->AddChildObj( VStrongRef<VBasicObj>( box ) );
	return VStrongRef<VHelperObjRef>( new VHelperObjRef( VWeakRef<VBasicObj>( object ), VWeakRef<VTransformObj>( box ) ) );
}

void VMapObjectSelector::ComputeSelectionBounds() {
	bounds = VBoundingBox();
	if ( helpers.GetCount() == 0 ) {
		bounds.half = VVector3nrf( 1000.0f, 1000.0f, 1000.0f );
		const VStrongRef<VCameraObj> camera = GetCamera();
		if ( camera.IsValid() ) {
			// Normalizing makes the distance 1000 whatever the direction's length, so for a view
			// along an axis the box begins right at the eye.
			bounds.centre = camera->GetEyePosition() + camera->GetDirection().Normalized() * 1000.0f;
		}
		return;
	}
	for ( HelperList::Node *entry = helpers.GetFirst(); entry != nullptr; entry = entry->next ) {
		const VStrongRef<VBasicObj> object = entry->value->object.Lock();
		if ( object.IsValid() ) {
			bounds.Merge( object->GetBoundingBox() );
		}
	}
	if ( !bounds.IsEmpty() ) {
		return;
	}
	// Only objects without extent: a point at the first live one's origin.
	for ( HelperList::Node *entry = helpers.GetFirst(); entry != nullptr; entry = entry->next ) {
		const VStrongRef<VBasicObj> object = entry->value->object.Lock();
		if ( object.IsValid() ) {
			// Only the centre is used: the transformed origin gives the object's world position,
			// and the half extents stay those of the empty box.
			VBoundingBox unit( VVector3nrf( 0.0f, 0.0f, 0.0f ), VVector3nrf( 1.0f, 1.0f, 1.0f ) );
			unit.Transform( object->GetWorldMatrix() );
			bounds.centre = unit.centre;
			return;
		}
	}
}

void VMapObjectSelector::UpdateGizmo() {
	const VStrongRef<VTransformObj> helper = gizmo.Lock();
	if ( !helper.IsValid() ) {
		return;
	}
	// Without a camera the scale stays 0 and the gizmo shrinks to a point.
	float scale = 0.0f;
	if ( const VStrongRef<VCameraObj> camera = GetCamera(); camera.IsValid() ) {
		scale = ( camera->GetEyePosition() - bounds.centre ).Length() / kGizmoScaleDistance;
	}
	const int32_t highlighted = highlightedAxis;
	helper->ForEachDescendant( [highlighted]( const VStrongRef<VBasicObj> &object ) {
		const VStrongRef<VTransformObj> part( object );
		if ( !part.IsValid() ) {
			return;
		}
		const int32_t axis = GizmoAxisFromName( part->GetName() );
		// Parts with other names keep the transform they were cloned with.
		if ( axis == AxisNone ) {
			return;
		}
		// The highlighted arrow keeps its length and grows thicker.
		VBoundingBox shape( VVector3nrf(), VVector3nrf( 1.0f, 1.0f, 1.0f ) );
		// For a lit Y axis the half extents become 2, 1, 2 and the matrix scales by 4, 2, 4; the
		// other arrows get 2, 2, 2. The matrix is set anew on each call, so thickening does not
		// add up.
		if ( axis == highlighted ) {
			shape.half = VVector3nrf( 2.0f, 2.0f, 2.0f );
			shape.half[axis - 1] = 1.0f;
		}
		part->SetTransformMatrix( BoxTransform( shape ) );
	} );
	// Halved because BoxTransform doubles half extents: an eye 100 units away gives scale 2, half
	// extents of 1 and a matrix scale of 2.
	VBoundingBox placed( bounds.centre, VVector3nrf( scale * 0.5f, scale * 0.5f, scale * 0.5f ) );
	helper->SetTransformMatrix( BoxTransform( placed ) );
}

// The per-object boxes are left alone, as they belong to their entries. Calling this again with
// both helpers gone does nothing.
void VMapObjectSelector::DropSelectionHelpers() {
	RemoveHelper( selectionBox );
	RemoveHelper( gizmo );
}

VStrongRef<VCameraObj> VMapObjectSelector::GetCamera() const {
	return worldMap.IsValid() ? worldMap->GetActiveCamera() : VStrongRef<VCameraObj>();
}

} // namespace VGE
