/*
 * Sets up the preview scene once, in the constructor, and afterwards only swaps the model under
 * one reference object. A request by path goes through the world's asynchronous load and comes
 * back to SetDisplayedComplexObj, which makes the new parts the selection before the camera frames
 * them. That swap needs displayedObj, which stays empty when the map failed to load.
 */
#include "editor/material/vmaterialeditorviewwnd.h"

#include "editor/views/veditorviewcameramod.h"
#include "engine/world/vworld.h"
#include "vcore/logs/vlog.h"

namespace VGE {

VMaterialEditorViewWnd::VMaterialEditorViewWnd( wxWindow *parent, VStrongRef<VWorld> world, VString previewMapPath )
	: VMapViewWnd( parent, world, VStrongRef<VWorldMap>() ), VSpecialTracked<VMaterialEditorViewWnd>( this ), VMapObjectSelector( world ) {
	Bind( wxEVT_IDLE, &VMaterialEditorViewWnd::OnIdle, this );
	const VStrongRef<VWorldMap> map = LoadPreviewMap( previewMapPath );
	if ( !map.IsValid() ) {
		VLOG( 3, "Failed to create materialEditorMapWnd world map." );
		ReportPreviewMapFailure( "materialEditorMapWnd" );
		return;
	}
	map->CreateDefaultCamera();
	displayedObj = VStrongRef<VRefObj>( map->CreateChildObj( VString( kDisplayedObjName ), VRefObj::ClassId() ) );
	SetWorldMap( map );
	ActivateViewCamera();
}

// The tools go first: the camera tool's stop clears this view's selection, which is a base
// that is gone before the map view's own destructor would stop them.
VMaterialEditorViewWnd::~VMaterialEditorViewWnd() {
	DetachMods();
	displayedObj.Release();
}

void VMaterialEditorViewWnd::SetDisplayedComplexObj( VStrongRef<VComplexObj> complexObj ) {
	// Comparing the counts compares identity, not content: a second object loaded from the same
	// path still replaces the shown one.
	if ( !displayedObj.IsValid() || displayedObj->GetComplexObj().GetCounts() == complexObj.GetCounts() ) {
		return;
	}
	displayedObj->SetComplexObj( std::move( complexObj ) );
	displayedObj->UpdateWorldMatrices();
	ObjList parts;
	displayedObj->ForEachDescendant( [&parts]( const VStrongRef<VBasicObj> &object ) {
		// The two flags together are 0xC: a part with flags 0x5 gives 0x4 here and is left out,
		// one with 0x3 gives 0 and is kept.
		if ( ( object->GetFlags() & ( VBasicObj::Transient | VBasicObj::EditorOnly ) ) == 0 ) {
			parts.PushBack( object );
		}
	} );
	SetSelection( GetWorldMap(), parts, this );
	ActivateViewCamera();
}

void VMaterialEditorViewWnd::RequestDisplayedComplexObj( const VString &path ) {
	const VStrongRef<VWorld> world = GetWorld();
	if ( !world.IsValid() ) {
		return;
	}
	// The load may finish after the view is destroyed, so the completion captures a tracked
	// reference and not this.
	const VSpecialTrackedRef<VMaterialEditorViewWnd> self = VSpecialTracked<VMaterialEditorViewWnd>::GetRef();
	world->LoadComplexObjAsync( path, kModelLoadFlags, VWorld::ComplexCompletion( [self]( VStrongRef<VComplexObj> loaded ) {
		if ( VMaterialEditorViewWnd *view = self.GetIfAlive() ) {
			view->SetDisplayedComplexObj( std::move( loaded ) );
		}
	} ) );
}

void VMaterialEditorViewWnd::OnIdle( wxIdleEvent &event ) {
	UpdateHelpers();
	// Without Skip the event would end here and handlers further down the chain would get no idle
	// pass.
	event.Skip();
}

// The view camera tool is the only tool of this view; the view itself is its selection part.
void VMaterialEditorViewWnd::ActivateViewCamera() {
	const ToolFactory factory( [this]( uint64_t id, VWeakRef<VWorld> world, VWeakRef<VWorldMap> map ) {
		if ( id != DefaultToolId ) {
			return VStrongRef<VEditorMod>();
		}
		return VStrongRef<VEditorMod>( new VEditorViewCameraMod( std::move( world ), map.Lock(), this ) );
	} );
	const VStrongRef<VEditorViewCameraMod> camera( SetActiveMod( true, DefaultToolId, factory ) );
	if ( camera.IsValid() ) {
		camera->FocusOnSelection();
	}
}

} // namespace VGE
