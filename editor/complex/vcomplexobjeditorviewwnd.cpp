/*
 * Loads the preview map at construction, then keeps at most one instance there: SetComplexObj
 * takes the previous one out before adding the next, and the destructor takes out the last.
 */
#include "editor/complex/vcomplexobjeditorviewwnd.h"

#include "engine/scene/vrefobj.h"
#include "vcore/logs/vlog.h"

namespace VGE {

VComplexObjEditorViewWnd::VComplexObjEditorViewWnd( wxWindow *parent, VStrongRef<VWorld> world, VString previewMapPath )
	: VMapViewWnd( parent, std::move( world ), VStrongRef<VWorldMap>() ) {
	if ( const VStrongRef<VWorldMap> map = LoadPreviewMap( previewMapPath ); map.IsValid() ) {
		SetWorldMap( map );
	} else {
		VLOG( 3, "Failed to create complexObjEditorMapWnd world map." );
		ReportPreviewMapFailure( "complexObjEditorMapWnd" );
	}
}

VComplexObjEditorViewWnd::~VComplexObjEditorViewWnd() {
	// In the normal mode the instance is the model itself, which other holders may keep alive, so
	// dropping the reference alone need not detach it.
	if ( shownInstance.IsValid() ) {
		shownInstance->RemoveFromParent();
		shownInstance.Release();
	}
	shownComplexObj.Release();
}

void VComplexObjEditorViewWnd::SetComplexObj( VStrongRef<VComplexObj> object, bool proceduralMode ) {
	// A change of mode alone gets past this test, so the same model is swapped for a reference
	// object or back.
	if ( object.GetCounts() == shownComplexObj.GetCounts() && proceduralMode == procedural ) {
		return;
	}
	if ( shownInstance.IsValid() ) {
		shownInstance->RemoveFromParent();
		shownInstance.Release();
	}
	shownComplexObj = std::move( object );
	procedural = proceduralMode;
	// An empty model stops here, with the old instance gone and the new mode stored.
	if ( !shownComplexObj.IsValid() ) {
		return;
	}
	if ( procedural ) {
		const VStrongRef<VRefObj> reference( new ( std::nothrow ) VRefObj( VWeakRef<VWorld>( GetWorld() ) ) );
		if ( reference.IsValid() ) {
			reference->SetName( shownComplexObj->GetName() );
			reference->SetComplexObj( shownComplexObj );
			shownInstance = VStrongRef<VBasicObj>( reference );
		}
	} else {
		shownInstance = VStrongRef<VBasicObj>( shownComplexObj );
	}
	if ( shownInstance.IsValid() ) {
		if ( const VStrongRef<VWorldMap> map = GetWorldMap(); map.IsValid() ) {
			map->AddChildObj( shownInstance );
		}
		shownInstance->UpdateWorldMatrices();
	}
	// In the procedural mode the instance is a separate object, so the model gets its own update.
	shownComplexObj->UpdateWorldMatrices();
}

} // namespace VGE
