#include "editor/views/veditormod.h"

#include "engine/scene/vcameraobj.h"

namespace VGE {

VEditorMod::VEditorMod( VWeakRef<VWorld> world, VStrongRef<VWorldMap> map )
	: VModInterface( std::move( world ) ), worldMap( std::move( map ) ) {
}

VEditorMod::~VEditorMod() {
	worldMap.Release();
	context.Release();
}

void VEditorMod::AttachView( VStrongRef<VRenderingContext> view ) {
	context = VWeakRef<VRenderingContext>( view );
}

void VEditorMod::DetachView( VWeakRef<VRenderingContext> view ) {
	if ( context.GetCounts() != nullptr && context.GetCounts() == view.GetCounts() ) {
		context.Release();
	}
}

bool VEditorMod::Start() {
	return true;
}

void VEditorMod::LoadMap( VString ) {
}

bool VEditorMod::Update() {
	const VStrongRef<VRenderingContext> view = context.Lock();
	if ( !view.IsValid() ) {
		return true;
	}
	const VStrongRef<VCameraObj> camera = GetActiveCamera();
	if ( drawPass == nullptr || drawPass->Claim( view, worldMap, camera ) ) {
		view->RenderFrame( worldMap, camera );
	}
	return true;
}

VEditorMod::DrawPass::DrawPass() = default;
VEditorMod::DrawPass::~DrawPass() = default;

// Compared by count block: the pass holds each drawn frame's parts, so none can die and be
// replaced by another at the same place before the pass ends.
bool VEditorMod::DrawPass::Claim(
	const VStrongRef<VRenderingContext> &view, const VStrongRef<VWorldMap> &map, const VStrongRef<VCameraObj> &camera ) {
	for ( const Frame &frame : drawn ) {
		if ( frame.view.GetCounts() == view.GetCounts() && frame.map.GetCounts() == map.GetCounts() &&
			 frame.camera.GetCounts() == camera.GetCounts() ) {
			return false;
		}
	}
	drawn.push_back( { view, map, camera } );
	return true;
}

void VEditorMod::Stop() {
}

bool VEditorMod::TakeClickOutside( VMsgPoint &, int32_t & ) {
	return false;
}

void VEditorMod::SetActive( bool value ) {
	active = value;
}

// The source is compared by its count block, so a context that died still counts as this
// tool's own: its late messages are swallowed rather than handled by another view's tool.
bool VEditorMod::IsOwnMessage( const Source &source ) {
	if ( context.GetCounts() == nullptr || source.GetCounts() != context.GetCounts() ) {
		return false;
	}
	const VStrongRef<VRenderingContext> view = context.Lock();
	if ( view.IsValid() ) {
		view->SetFocus();
	}
	return true;
}

bool VEditorMod::StartInput() {
	RegisterWithWorld();
	return true;
}

void VEditorMod::StopInput() {
	UnregisterFromWorld();
}

VStrongRef<VCameraObj> VEditorMod::GetActiveCamera() const {
	return worldMap.IsValid() ? worldMap->GetActiveCamera() : VStrongRef<VCameraObj>();
}

} // namespace VGE
