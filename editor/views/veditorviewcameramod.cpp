#include "editor/views/veditorviewcameramod.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "engine/scene/vcameraobj.h"
#include "engine/world/vworld.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

const VString kRectangleModelPath( "/data/Helpers/selection_yup.mdl" );
const VString kRectangleName( "##Selection Box##" );
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kWheelNotch = 120;
constexpr uint32_t kNeverPicked = VBasicObj::Orthographic | VBasicObj::Unpickable | VBasicObj::Hidden | VBasicObj::HiddenTree;
constexpr uint32_t kSkipChildren = VBasicObj::HiddenTree;

} // namespace

VEditorViewCameraMod::VEditorViewCameraMod( VWeakRef<VWorld> world, VStrongRef<VWorldMap> map, VMapObjectSelector *selector )
	: VEditorMod( std::move( world ), std::move( map ) ), selector( selector ) {
	rectThrottle.SetDeadline( static_cast<int64_t>( Now() ), false );
	hoverThrottle.SetDeadline( static_cast<int64_t>( Now() ), false );
}

VEditorViewCameraMod::~VEditorViewCameraMod() {
	rectModel.Release();
	rectObject.Release();
	snapshot.Clear();
}

void VEditorViewCameraMod::SetClock( Clock value ) {
	clock = std::move( value );
	rectThrottle.SetDeadline( static_cast<int64_t>( Now() ), false );
	hoverThrottle.SetDeadline( static_cast<int64_t>( Now() ), false );
}

uint64_t VEditorViewCameraMod::Now() const {
	return clock.IsSet() ? clock() : GetMonotonicMilliseconds();
}

// The model arrives on the main thread; the completion holds the tool weakly, so a tool that is
// gone by then is not called.
bool VEditorViewCameraMod::Start() {
	StartInput();
	selectionChangesAtStart = selector != nullptr ? selector->GetChangeCount() : 0;
	if ( const VStrongRef<VWorld> world = GetWorld(); world.IsValid() ) {
		const VWeakRef<VEditorViewCameraMod> self( GetSelfRef<VEditorViewCameraMod>( this ) );
		world->LoadComplexObjAsync( kRectangleModelPath, LoadFlag_KeepPresent | LoadFlag_MainThread,
			VWorld::ComplexCompletion( [self]( VStrongRef<VComplexObj> model ) {
				if ( const VStrongRef<VEditorViewCameraMod> tool = self.Lock(); tool.IsValid() ) {
					tool->OnSelectionModelLoaded( std::move( model ) );
				}
			} ) );
	}
	FocusOnSelection();
	return true;
}

// A model that did not load leaves the selection as it is: rectangles still select, unseen.
// The model comes when the main loop next runs its tasks, which behind a big map's events can be
// seconds after the view opened: a selection the user made meanwhile (in the scene tree) is
// theirs, not what the tool found at its start, and stays.
void VEditorViewCameraMod::OnSelectionModelLoaded( VStrongRef<VComplexObj> model ) {
	if ( !VMapObjectSelector::KeepLoadedModel( model ) ) {
		return;
	}
	rectModel = std::move( model );
	DropRectangleObject();
	if ( selector != nullptr && selector->GetChangeCount() == selectionChangesAtStart ) {
		selector->ClearSelection( this );
	}
	snapshot.Clear();
	if ( IsActive() ) {
		FocusOnSelection();
	}
}

void VEditorViewCameraMod::Stop() {
	DropRectangleObject();
	if ( selector != nullptr ) {
		selector->ClearSelection( this );
	}
	snapshot.Clear();
	StopInput();
}

void VEditorViewCameraMod::SetActive( bool value ) {
	if ( !value && IsActive() ) {
		if ( const VStrongRef<VRenderingContext> view = GetContext(); view.IsValid() ) {
			view->ReleaseMouse();
		}
		rectActive = false;
		gizmoDragActive = false;
		panActive = false;
		orbitActive = false;
		ctrlHeld = false;
		snapshot.Clear();
	}
	VEditorMod::SetActive( value );
}

bool VEditorViewCameraMod::EditorPickFilter( bool *descend, VStrongRef<VBasicObj> object, const VMatrixT4nrf * ) {
	if ( !object.IsValid() ) {
		return false;
	}
	const uint32_t flags = object->GetFlags();
	if ( ( flags & kSkipChildren ) != 0 && descend != nullptr ) {
		*descend = false;
	}
	return ( flags & kNeverPicked ) == 0;
}

VWeakRef<VBasicObj> VEditorViewCameraMod::PickAt(
	const VStrongRef<VRenderingContext> &view, const VStrongRef<VCameraObj> &camera, VMsgPoint point ) {
	if ( !view.IsValid() || !camera.IsValid() ) {
		return VWeakRef<VBasicObj>();
	}
	return view->PickObject(
		VStrongRef<VBasicObj>( worldMap ), camera, point, VRenderingContext::SceneFilter::FromFunction( &EditorPickFilter ) );
}

void VEditorViewCameraMod::Highlight( int32_t axis ) {
	if ( selector != nullptr && axis != selector->GetHighlightedAxis() ) {
		selector->SetHighlightedAxis( axis );
		selector->UpdateGizmo();
	}
}

void VEditorViewCameraMod::ResetHighlight() {
	if ( selector == nullptr ) {
		return;
	}
	Highlight( VMapObjectSelector::AxisNone );
	selector->UpdateGizmo();
}

void VEditorViewCameraMod::DropRectangleObject() {
	const VStrongRef<VTransformObj> object = rectObject.Lock();
	if ( object.IsValid() ) {
		object->RemoveFromParent();
	}
	rectObject.Release();
}

// ---------------------------------------------------------------------------------------------
// messages

void VEditorViewCameraMod::OnMouseDown( Source source, int32_t button, VMsgPoint position, VMsgPoint, VMsgPoint size ) {
	if ( !IsActive() || !IsOwnMessage( source ) ) {
		return;
	}
	const VStrongRef<VCameraObj> camera = GetActiveCamera();
	const VStrongRef<VRenderingContext> view = GetContext();
	if ( !camera.IsValid() || !view.IsValid() ) {
		return;
	}
	if ( button == VMouseButton_Middle ) {
		panStartEye = camera->GetEyePosition();
		panStart = position;
		view->CaptureMouse( false );
		panActive = true;
		Pan( position, size );
	} else if ( button == VMouseButton_Right ) {
		orbitStartEye = camera->GetEyePosition();
		orbitStartDirection = camera->GetDirection();
		orbitStartUp = camera->GetUpDirection();
		orbitStart = position;
		view->CaptureMouse( false );
		orbitActive = true;
	} else if ( button == VMouseButton_Left && leftSelection && selector != nullptr ) {
		int32_t axis = VMapObjectSelector::AxisNone;
		if ( !selector->IsSelectionEmpty() ) {
			const VStrongRef<VBasicObj> hit = PickAt( view, camera, position ).Lock();
			if ( hit.IsValid() ) {
				axis = VMapObjectSelector::GizmoAxisFromName( hit->GetName() );
			}
		}
		Highlight( axis );
		if ( axis != VMapObjectSelector::AxisNone ) {
			gizmoStartCentre = selector->GetBounds().centre;
			gizmoStart = position;
			view->CaptureMouse( false );
			gizmoDragActive = true;
			DragGizmo();
		} else {
			view->CaptureMouse( false );
			rectStart = position;
			rectActive = true;
			snapshot.Clear();
			for ( auto *node = selector->GetSelectedObjects().GetFirst(); node != nullptr; node = node->next ) {
				snapshot.PushBack( VWeakRef<VBasicObj>( node->value ) );
			}
			UpdateSelectionRect( view, position, false );
		}
	}
}

// A release ends its gesture even when the context is gone; only the mouse is then not freed.
void VEditorViewCameraMod::OnMouseUp( Source source, int32_t button, VMsgPoint position, VMsgPoint, VMsgPoint size ) {
	if ( !IsActive() || !IsOwnMessage( source ) ) {
		return;
	}
	const VStrongRef<VRenderingContext> view = GetContext();
	if ( button == VMouseButton_Middle && panActive ) {
		Pan( position, size );
		if ( view.IsValid() ) {
			view->ReleaseMouse();
		}
		panActive = false;
	} else if ( button == VMouseButton_Right && orbitActive ) {
		Orbit( position, size );
		if ( view.IsValid() ) {
			view->ReleaseMouse();
		}
		orbitActive = false;
	} else if ( button == VMouseButton_Left && rectActive ) {
		if ( view.IsValid() ) {
			UpdateSelectionRect( view, position, true );
			view->ReleaseMouse();
		}
		snapshot.Clear();
		DropRectangleObject();
		rectActive = false;
	} else if ( button == VMouseButton_Left && gizmoDragActive ) {
		DragGizmo();
		if ( view.IsValid() ) {
			view->ReleaseMouse();
		}
		gizmoDragActive = false;
	}
}

void VEditorViewCameraMod::OnMouseMove( Source source, VMsgPoint position, VMsgPoint, VMsgPoint size ) {
	if ( !IsActive() || !IsOwnMessage( source ) ) {
		return;
	}
	const VStrongRef<VRenderingContext> view = GetContext();
	if ( !view.IsValid() ) {
		return;
	}
	if ( rectActive ) {
		UpdateSelectionRect( view, position, false );
	} else if ( gizmoDragActive ) {
		DragGizmo();
	} else if ( panActive ) {
		Pan( position, size );
	} else if ( orbitActive ) {
		Orbit( position, size );
	} else if ( selector != nullptr && !selector->IsSelectionEmpty() && hoverThrottle.IsExpiredAt( Now() ) ) {
		const VStrongRef<VBasicObj> hit = PickAt( view, GetActiveCamera(), position ).Lock();
		Highlight( hit.IsValid() ? VMapObjectSelector::GizmoAxisFromName( hit->GetName() ) : VMapObjectSelector::AxisNone );
		hoverThrottle.SetDeadline( static_cast<int64_t>( Now() ) + ThrottleMs, false );
	}
}

// A delta of 0 counts as the toolkit's notch: the integer division would fail on it.
void VEditorViewCameraMod::OnMouseWheel( Source source, int32_t delta, int32_t rotation ) {
	if ( !IsActive() || !IsOwnMessage( source ) || selector == nullptr ) {
		return;
	}
	const VStrongRef<VCameraObj> camera = GetActiveCamera();
	if ( !camera.IsValid() ) {
		return;
	}
	const int32_t steps = rotation / ( delta != 0 ? delta : kWheelNotch );
	const VVector3nrf &half = selector->GetBounds().half;
	const float largest = std::max( { half.x, half.y, half.z } );
	camera->SetEyePosition(
		camera->GetEyePosition() + camera->GetDirection().Normalized() * ( static_cast<float>( steps ) * 0.1f * largest ) );
	ResetHighlight();
}

void VEditorViewCameraMod::OnKeyDown( Source source, uint16_t key ) {
	if ( !IsActive() || !IsOwnMessage( source ) || !GetActiveCamera().IsValid() ) {
		return;
	}
	if ( key == KeyControl ) {
		ctrlHeld = true;
	}
}

void VEditorViewCameraMod::OnKeyUp( Source source, uint16_t key ) {
	if ( !IsActive() || !IsOwnMessage( source ) ) {
		return;
	}
	const VStrongRef<VCameraObj> camera = GetActiveCamera();
	if ( !camera.IsValid() ) {
		return;
	}
	if ( key == KeyF12 ) {
		camera->ToggleCameraFlags( DebugScreenFlag );
	} else if ( key == KeyControl ) {
		ctrlHeld = false;
	}
}

// ---------------------------------------------------------------------------------------------
// steps

void VEditorViewCameraMod::FocusOnSelection() {
	const VStrongRef<VCameraObj> camera = GetActiveCamera();
	if ( !camera.IsValid() || selector == nullptr || selector->IsSelectionEmpty() ) {
		return;
	}
	const VBoundingBox &bounds = selector->GetBounds();
	const float e = std::max( { bounds.half.x, bounds.half.y, bounds.half.z } );
	const float f = std::tan( camera->GetFov() * 0.5f );
	const float a = camera->GetAspectRatio();
	float distance = a >= 1.0f ? 2.0f * e / ( 2.0f * f ) : 2.0f * e / ( 2.0f * f * a );
	if ( e > distance ) {
		distance = e;
	}
	camera->SetEyePosition( bounds.centre - camera->GetDirection().Normalized() * distance );
	ResetHighlight();
}

void VEditorViewCameraMod::UpdateSelectionRect( const VStrongRef<VRenderingContext> &view, VMsgPoint point, bool final ) {
	if ( !view.IsValid() || selector == nullptr ) {
		return;
	}
	VRenderingContext::PickRect rect{ rectStart.x, rectStart.y, point.x - rectStart.x, point.y - rectStart.y };
	if ( rect.width == 0 ) {
		rect.width = 1;
	} else if ( rect.width < 0 ) {
		rect.width = -rect.width;
		rect.x = point.x;
	}
	if ( rect.height == 0 ) {
		rect.height = 1;
	} else if ( rect.height < 0 ) {
		rect.height = -rect.height;
		rect.y = point.y;
	}
	if ( rectObject.IsExpired() && rectModel.IsValid() ) {
		rectObject = VWeakRef<VTransformObj>( VMapObjectSelector::MakeHelper( rectModel, kRectangleName,
			uint32_t( VMapObjectSelector::NotPicked ) | VBasicObj::Transient | VBasicObj::EditorOnly, VStrongRef<VBasicObj>( worldMap ) ) );
	}
	if ( const VStrongRef<VTransformObj> object = rectObject.Lock(); object.IsValid() ) {
		const float w = static_cast<float>( rect.width );
		const float h = static_cast<float>( rect.height );
		VMatrixT4nrf matrix;
		matrix[0] = w;
		matrix[5] = h;
		matrix[12] = static_cast<float>( rect.x ) + w / 2.0f;
		matrix[13] = static_cast<float>( rect.y ) + h / 2.0f;
		matrix[14] = -1.0f;
		object->SetTransformMatrix( matrix );
	}
	if ( !final && !rectThrottle.IsExpiredAt( Now() ) ) {
		return;
	}
	VRenderingContext::PickResult found;
	view->PickObjectsInRect( VStrongRef<VBasicObj>( worldMap ), GetActiveCamera(), found, rect,
		VRenderingContext::SceneFilter::FromFunction( &EditorPickFilter ) );
	// The gizmo can be picked, to grab its arrows, but it is no object of the map: a click on a
	// selected object would otherwise select the arrows drawn over it.
	VRenderingContext::PickResult picked;
	for ( auto *node = found.GetFirst(); node != nullptr; node = node->next ) {
		if ( !selector->IsGizmoPart( node->value.Lock() ) ) {
			picked.PushBack( node->value );
		}
	}
	VMapObjectSelector::WeakObjList chosen;
	if ( ctrlHeld ) {
		std::unordered_set<const VRefCountBlock *> inSnapshot, inPicked;
		for ( auto *node = snapshot.GetFirst(); node != nullptr; node = node->next ) {
			inSnapshot.insert( node->value.GetCounts() );
		}
		for ( auto *node = picked.GetFirst(); node != nullptr; node = node->next ) {
			inPicked.insert( node->value.GetCounts() );
			if ( inSnapshot.count( node->value.GetCounts() ) == 0 ) {
				chosen.PushBack( node->value );
			}
		}
		for ( auto *node = snapshot.GetFirst(); node != nullptr; node = node->next ) {
			if ( inPicked.count( node->value.GetCounts() ) == 0 ) {
				chosen.PushBack( node->value );
			}
		}
	} else {
		chosen = std::move( picked );
	}
	selector->SetSelection( worldMap, chosen, this );
	rectThrottle.SetDeadline( static_cast<int64_t>( Now() ) + ThrottleMs, false );
}

// The gizmo only shows the drag: no object moves and nothing is recorded for undo.
void VEditorViewCameraMod::DragGizmo() {
	if ( !GetActiveCamera().IsValid() || selector == nullptr ) {
		return;
	}
	selector->SetBoundsCentre( gizmoStartCentre );
	selector->UpdateGizmo();
}

// The scene follows the pointer on the plane through the selection's centre.
void VEditorViewCameraMod::Pan( VMsgPoint point, VMsgPoint size ) {
	const VStrongRef<VCameraObj> camera = GetActiveCamera();
	if ( !camera.IsValid() || selector == nullptr ) {
		return;
	}
	const float t = ( panStartEye - selector->GetBounds().centre ).Length();
	const float v = 2.0f * std::tan( camera->GetFov() * 0.5f ) * t;
	const float width = static_cast<float>( std::max( size.x, 1 ) );
	const float height = static_cast<float>( std::max( size.y, 1 ) );
	const float dx = camera->GetAspectRatio() * v * static_cast<float>( point.x - panStart.x ) / width;
	const float dy = v * static_cast<float>( point.y - panStart.y ) / height;
	const VVector3nrf up = camera->GetUpDirection();
	const VVector3nrf side = camera->GetDirection().Cross( up ).Normalized();
	camera->SetEyePosition( panStartEye - side * dx + up.Normalized() * dy );
	ResetHighlight();
}

// Every step starts again from the camera at the press, so the result depends only on where
// the pointer is: across the whole window is one full turn.
void VEditorViewCameraMod::Orbit( VMsgPoint point, VMsgPoint size ) {
	const VStrongRef<VCameraObj> camera = GetActiveCamera();
	if ( !camera.IsValid() || selector == nullptr ) {
		return;
	}
	const VVector3nrf centre = selector->GetBounds().centre;
	const float d = ( orbitStartEye - centre ).Length();
	camera->SetEyePosition( orbitStartEye );
	camera->SetDirection( orbitStartDirection );
	camera->SetUpDirection( orbitStartUp );
	const float width = static_cast<float>( std::max( size.x, 1 ) );
	const float height = static_cast<float>( std::max( size.y, 1 ) );
	camera->OrbitPitch( static_cast<float>( point.y - orbitStart.y ) * kTwoPi / height, centre, d );
	camera->OrbitYaw( static_cast<float>( point.x - orbitStart.x ) * kTwoPi / width, centre, d );
	ResetHighlight();
}

} // namespace VGE
