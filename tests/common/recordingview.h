#pragma once
// A view for the game-module tests: a rendering context without a device that records what a
// module asks of it (focus, capture, warp, frames), and a camera standing where another does,
// to compare a module's camera moves with.
#include <string>
#include <utility>
#include <vector>

#include "engine/render/vrenderingcontext.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vworldmap.h"

namespace VGE::Test {

class RecordingView : public VRenderingContext {
public:
	explicit RecordingView( VWeakRef<VWorld> world ) : VRenderingContext( true, std::move( world ) ) {}
	void SetFocus() override { calls.push_back( "focus" ); }
	void CaptureMouse( bool hide ) override { calls.push_back( hide ? "capture hidden" : "capture" ); }
	void ReleaseMouse() override { calls.push_back( "release" ); }
	void WarpPointer( VMsgPoint point ) override {
		calls.push_back( "warp " + std::to_string( point.x ) + "," + std::to_string( point.y ) );
	}
	void RenderFrame( VStrongRef<VWorldMap> map, VStrongRef<VCameraObj> camera ) override {
		++frames;
		lastMap = std::move( map );
		lastCamera = std::move( camera );
	}
	VStrongRef<VRenderingObj> CreateRenderingObj( uint32_t, VGeneralObj * ) override { return {}; }
	uint64_t GetFeatureValue() override { return 0; }
	ID3D11Device *GetDevice() override { return nullptr; }
	ID3D11DeviceContext *GetDeviceContext() override { return nullptr; }

	// clang-format off
	std::vector<std::string> calls;
	VStrongRef<VWorldMap>	lastMap;
	VStrongRef<VCameraObj>	lastCamera;
	int						frames = 0;
};
// clang-format on

// A new camera with the eye, direction and up of camera.
inline VStrongRef<VCameraObj> CameraTwin( const VStrongRef<VWorld> &world, const VStrongRef<VCameraObj> &camera ) {
	VStrongRef<VCameraObj> twin( new VCameraObj( VWeakRef<VWorld>( world ) ) );
	twin->SetEyePosition( camera->GetEyePosition() );
	twin->SetDirection( camera->GetDirection() );
	twin->SetUpDirection( camera->GetUpDirection() );
	return twin;
}

} // namespace VGE::Test
