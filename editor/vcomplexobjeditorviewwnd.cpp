#include "editor/vcomplexobjeditorviewwnd.h"

#include "app/vmodalseam.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vrefobj.h"
#include "vcore/vlog.h"
#include "vcore/vmathquaternion.h"

namespace VGE {

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
constexpr float kLightPitchDegrees = 30.0f;

} // namespace

VComplexObjEditorViewWnd::VComplexObjEditorViewWnd( wxWindow *parent, VStrongRef<VWorld> world, VString previewMapPath )
	: VMapViewWnd( parent, world, VStrongRef<VWorldMap>() ) {
	VStrongRef<VWorldMap> map;
	if ( world.IsValid() ) {
		world->LoadWorldMap( map, previewMapPath, 0, VWorld::MapCompletion() );
	}
	if ( map.IsValid() ) {
		AddLight( map );
		SetWorldMap( map );
	} else {
		VLOG( 3, "Failed to create complexObjEditorMapWnd world map." );
		VMessageBox( "Failed to create complexObjEditorMapWnd world map.", "Message", wxOK | wxCENTRE, nullptr );
	}
}

// The map keeps the light: it is the preview's own content, like the default camera.
void VComplexObjEditorViewWnd::AddLight( const VStrongRef<VWorldMap> &map ) {
	const VStrongRef<VDirectionalLightObj> light( map->CreateChildObjByClass( VDirectionalLightObj::ClassId() ) );
	if ( !light.IsValid() ) {
		return;
	}
	light->SetAmbientColor( VVector4nrf( 0.3f, 0.3f, 0.3f, 1.0f ) );
	light->SetDiffuseColor( VVector4nrf( 0.7f, 0.7f, 0.7f, 1.0f ) );
	light->SetSpecularColor( VVector4nrf( 0.4f, 0.4f, 0.4f, 1.0f ) );
	VQuaternionnrf rotation;
	rotation.FromEuler( VVector3nrf( kLightPitchDegrees * kDegreesToRadians, 0.0f, 0.0f ) );
	VMatrixT4nrf matrix;
	matrix.MultiplyInPlace( rotation.ToMatrix() );
	light->SetTransformMatrix( matrix );
}

VComplexObjEditorViewWnd::~VComplexObjEditorViewWnd() {
	if ( shownInstance.IsValid() ) {
		shownInstance->RemoveFromParent();
		shownInstance.Release();
	}
	shownComplexObj.Release();
}

void VComplexObjEditorViewWnd::SetComplexObj( VStrongRef<VComplexObj> object, bool proceduralMode ) {
	if ( object.GetCounts() == shownComplexObj.GetCounts() && proceduralMode == procedural ) {
		return;
	}
	if ( shownInstance.IsValid() ) {
		shownInstance->RemoveFromParent();
		shownInstance.Release();
	}
	shownComplexObj = std::move( object );
	procedural = proceduralMode;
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
	shownComplexObj->UpdateWorldMatrices();
}

} // namespace VGE
