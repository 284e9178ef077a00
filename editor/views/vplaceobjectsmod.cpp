#include "editor/views/vplaceobjectsmod.h"

#include <algorithm>
#include <cmath>

#include "editor/trees/vcomplexobjectstreewnd.h"
#include "editor/trees/vrefobjectstreewnd.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vlayerobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/world/vworld.h"
#include "vcore/delegates/vbinder.h"

namespace VGE {

namespace {

// The matrix that takes the children's space of an object to world space, built from the local
// matrices up the chain, so a parent moved since the last world update counts as it is now.
VMatrixT4nrf ChildSpaceToWorld( VStrongRef<VBasicObj> object ) {
	VMatrixT4nrf matrix;
	for ( ; object.IsValid(); object = object->GetParentObj() ) {
		VMatrixT4nrf product;
		object->GetChildMatrix().Multiply( product, matrix ); // matrix x local: the ancestor applies last
		matrix = product;
	}
	return matrix;
}

} // namespace

VPlaceObjectsMod::VPlaceObjectsMod(
	VWeakRef<VWorld> world, VStrongRef<VWorldMap> map, VComplexObjectsTreeWnd *complexTree, VRefObjectsTreeWnd *sceneTree )
	: VEditorMod( std::move( world ), std::move( map ) ), complexTree( complexTree ), sceneTree( sceneTree ) {
}

VPlaceObjectsMod::~VPlaceObjectsMod() {
	undoStep.Release();
	redoStep.Release();
	preview.Release();
	complexObj.Release();
}

void VPlaceObjectsMod::OnMouseDown( Source source, int32_t button, VMsgPoint position, VMsgPoint, VMsgPoint size ) {
	if ( !active || !IsOwnMessage( source ) ) {
		return;
	}
	FollowPointer( position, size );
	if ( button == 0 ) {
		CommitAndStartNext();
	}
}

void VPlaceObjectsMod::OnMouseMove( Source source, VMsgPoint position, VMsgPoint, VMsgPoint size ) {
	if ( !active || !IsOwnMessage( source ) ) {
		return;
	}
	FollowPointer( position, size );
}

void VPlaceObjectsMod::OnMouseWheel( Source source, int32_t delta, int32_t rotation ) {
	if ( !active || !IsOwnMessage( source ) ) {
		return;
	}
	ChangeDistance( delta, rotation );
	PlacePreview();
}

bool VPlaceObjectsMod::OnUpdate( UpdateSource, float ) {
	if ( active && RefreshComplexObj() && preview.IsValid() ) {
		preview->SetComplexObj( complexObj );
	}
	return false;
}

bool VPlaceObjectsMod::Start() {
	return StartInput();
}

void VPlaceObjectsMod::Stop() {
	StopInput();
}

void VPlaceObjectsMod::SetActive( bool value ) {
	if ( value == active ) {
		return;
	}
	if ( const VStrongRef<VRenderingContext> view = context.Lock(); view.IsValid() && !value ) {
		view->ReleaseMouse();
	}
	if ( worldMap.IsValid() && preview.IsValid() ) {
		worldMap->RemoveChildObj( VStrongRef<VBasicObj>( preview ) );
	}
	preview.Release();
	RefreshComplexObj();
	if ( value ) {
		CommitAndStartNext();
	}
	active = value;
}

void VPlaceObjectsMod::FollowPointer( VMsgPoint position, VMsgPoint size ) {
	pointerX = float( position.x );
	pointerY = float( position.y );
	viewWidth = float( size.x );
	viewHeight = float( size.y );
	PlacePreview();
}

// The preview hangs at the camera's distance on the ray through the pointer: the view's height
// at that distance scales the pointer's offset from the view's centre.
void VPlaceObjectsMod::PlacePreview() {
	if ( !worldMap.IsValid() || !preview.IsValid() ) {
		return;
	}
	const VStrongRef<VCameraObj> camera = GetActiveCamera();
	if ( !camera.IsValid() ) {
		return;
	}
	viewWidth = viewWidth <= 0.0f ? 1.0f : viewWidth;
	viewHeight = viewHeight <= 0.0f ? 1.0f : viewHeight;
	const VVector3nrf eye = camera->GetEyePosition();
	const VVector3nrf direction = camera->GetDirection().Normalized();
	const VVector3nrf side = direction.Cross( camera->GetUpDirection() ).Normalized();
	const VVector3nrf up = side.Cross( direction ).Normalized();
	const float height = 2.0f * distance * std::tan( camera->GetFov() / 2.0f );
	const float across = camera->GetAspectRatio() * height * ( ( pointerX / ( viewWidth / 1000.0f ) - 500.0f ) / 1000.0f );
	const float down = height * ( ( pointerY / ( viewHeight / 1000.0f ) - 500.0f ) / 1000.0f );
	const VVector3nrf point = eye + direction * distance + side * across - up * down;

	VMatrixT4nrf parentToWorld = ChildSpaceToWorld( preview->GetParentObj() );
	VMatrixT4nrf worldToParent;
	parentToWorld.Inverse( worldToParent );
	VVector3nrf local;
	worldToParent.TransformCoord( local, point );
	VMatrixT4nrf matrix = preview->GetTransformMatrix();
	matrix[12] = local.x;
	matrix[13] = local.y;
	matrix[14] = local.z;
	preview->SetTransformMatrix( matrix );
}

// A notch moves the preview by a twentieth of the camera's clip range, never beyond it.
void VPlaceObjectsMod::ChangeDistance( int32_t delta, int32_t rotation ) {
	if ( !worldMap.IsValid() ) {
		return;
	}
	const VStrongRef<VCameraObj> camera = GetActiveCamera();
	if ( !camera.IsValid() ) {
		return;
	}
	const int32_t notches = rotation / ( delta == 0 ? kWheelNotch : delta );
	const float nearDistance = camera->GetNearDistance();
	const float farDistance = camera->GetFarDistance();
	const float step = ( farDistance - nearDistance ) * kWheelStep * float( notches );
	distance = step > 0.0f ? std::min( distance + step, farDistance ) : std::max( distance + step, nearDistance );
}

// The committed preview becomes an ordinary object; its undo takes it out of its parent again
// and its redo puts it back. Each step holds the parent weakly and the object strongly.
void VPlaceObjectsMod::CommitAndStartNext() {
	if ( !worldMap.IsValid() ) {
		return;
	}
	if ( preview.IsValid() ) {
		preview->ClearFlags( kPreviewFlags );
		worldMap->AddTask( undoStep, redoStep );
	}
	undoStep.Release();
	redoStep.Release();
	preview.Release();

	VStrongRef<VBasicObj> parent;
	if ( VRefObjectsTreeWnd *tree = sceneTree.get(); tree != nullptr ) {
		parent = VStrongRef<VBasicObj>( tree->GetSelectedLayer() );
	}
	// a layer of another map (the tree shows the pane's current map) would take the object where
	// this map's history cannot reach it
	if ( !parent.IsValid() || !IsInOwnMap( parent ) ) {
		parent = VStrongRef<VBasicObj>( worldMap );
	}
	preview = VStrongRef<VRefObj>( parent->CreateChildObj( VString( kPreviewName ), VRefObj::ClassId() ) );
	if ( !preview.IsValid() ) {
		return;
	}
	preview->SetFlags( kPreviewFlags );
	preview->SetComplexObj( complexObj );
	PlacePreview();
	const VStrongRef<VBasicObj> placed( preview );
	undoStep = VDelegate<>( VBindWeak( &VBasicObj::RemoveChildObj, VWeakRef<VBasicObj>( parent ), placed ) );
	redoStep = VDelegate<>( [add = VBindWeak( &VBasicObj::AddChildObj, VWeakRef<VBasicObj>( parent ), placed )] { add(); } );
}

bool VPlaceObjectsMod::IsInOwnMap( VStrongRef<VBasicObj> object ) const {
	for ( ; object.IsValid(); object = object->GetParentObj() ) {
		if ( object.GetCounts() == worldMap.GetCounts() ) {
			return true;
		}
	}
	return false;
}

bool VPlaceObjectsMod::RefreshComplexObj() {
	const VComplexObjectsTreeWnd *tree = complexTree.get();
	if ( tree == nullptr ) {
		const bool changed = complexObj.IsValid() || !selectedPath.IsEmpty();
		complexObj.Release();
		selectedPath = VString();
		return changed;
	}
	const VStrongRef<VWorld> world = GetWorld();
	if ( !world.IsValid() ) {
		return false;
	}
	const VString path = tree->GetSelectedPath();
	if ( path == selectedPath ) {
		return false;
	}
	complexObj =
		path.IsEmpty() ? VStrongRef<VComplexObj>() : world->LoadComplexObj( path, LoadFlag_KeepPresent, VWorld::ComplexCompletion() );
	if ( complexObj.IsValid() && complexObj->HasLoadFailed() ) {
		complexObj.Release(); // the registry keeps a damaged file's object: place nothing of it
	}
	selectedPath = path;
	return true;
}

} // namespace VGE
