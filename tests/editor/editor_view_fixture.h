#pragma once
// What the editor view tests share: a renderer whose contexts record what the views and tools
// ask of them (frames, focus, mouse capture, picks with programmed answers), helper models and
// small maps built in code in the rig's temporary root.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/vrenderer.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"

namespace VGE::EditorViewTest {

// A camera field of view of 90 degrees, in radians.
constexpr float kRightAngle = 1.5707964f;

class RecordingContext : public VRenderingContext {
public:
	explicit RecordingContext( VWeakRef<VWorld> world, std::vector<std::string> *log = nullptr );

	void SetFocus() override { ++focusCalls; }
	void CaptureMouse( bool ) override { ++captures; }
	void ReleaseMouse() override { ++releases; }
	void WarpPointer( VMsgPoint point ) override { warps.push_back( point ); }
	VStrongRef<VRenderingObj> CreateRenderingObj( uint32_t, VGeneralObj * ) override { return VStrongRef<VRenderingObj>(); }
	uint64_t GetFeatureValue() override { return 0; }
	ID3D11Device *GetDevice() override { return nullptr; }
	ID3D11DeviceContext *GetDeviceContext() override { return nullptr; }
	// clang-format off
	void					RenderFrame( VStrongRef<VWorldMap> map, VStrongRef<VCameraObj> camera ) override;
	VWeakRef<VBasicObj>		PickObject( VStrongRef<VBasicObj> root, VStrongRef<VCameraObj> camera, VMsgPoint point, SceneFilter filter ) override;
	void					PickObjectsInRect( VStrongRef<VBasicObj> root, VStrongRef<VCameraObj> camera, PickResult &result, PickRect rect, SceneFilter filter ) override;

	struct Frame {
		VWorldMap *			map;
		VCameraObj *		camera;
	};
	std::vector<std::string> *log;
	std::vector<Frame>		frames;
	int						focusCalls = 0;
	int						captures = 0;
	int						releases = 0;
	std::vector<VMsgPoint>	warps;
	int						picks = 0;
	std::vector<PickRect>	rects;
	// Programmed answers: what lies under a point, and what a rectangle holds.
	std::function<VStrongRef<VBasicObj>( VMsgPoint )> pointAnswer;
	std::function<std::vector<VStrongRef<VBasicObj>>( PickRect )> rectAnswer;
};

class RecordingRenderer : public VRenderer {
public:
	ContextRef				NewRenderingContext( void *parent, VWeakRef<VWorld> world ) override;
	void					ReleaseObject( ContextRef ) override {}

	std::vector<std::string> *log = nullptr;   // given to every context made
};

VStrongRef<VWorld>			MakeWorld( VStrongRef<VRenderer> renderer = VStrongRef<VRenderer>() );
// A map registered nowhere, with a camera at the eye looking along the direction (Z up).
VStrongRef<VWorldMap>		MakeMap( const VStrongRef<VWorld> &world, const char *path, VVector3nrf eye = VVector3nrf( 0, -100, 0 ),
									 VVector3nrf direction = VVector3nrf( 0, 1, 0 ) );
// A geometry object holding an axis-aligned box of the size around its origin, placed at the point.
VStrongRef<VBasicObj>		AddBox( const VStrongRef<VBasicObj> &parent, const char *name, VVector3nrf at, VVector3nrf size );
VStrongRef<VBasicObj>		AddPoint( const VStrongRef<VBasicObj> &parent, const char *name, VVector3nrf at ); // no extent
// The three helper models in <root>/data/Helpers: a box, a gizmo with three named axis parts and
// a quad; each can be left out.
void						WriteHelperModels( const VStrongRef<VWorld> &world, bool box = true, bool gizmo = true, bool rectangle = true );
void						RemoveHelperModels();
// Runs the world's queued worker and main-thread tasks until none is left.
void						Drain( const VStrongRef<VWorld> &world );
// The toolkit, the world's tasks and its queued events (the world may be empty), round after
// round until a round finds nothing to do: the windows then show what the last step did.
// false when something is still busy after the limit.
bool						Settle( const VStrongRef<VWorld> &world, std::chrono::milliseconds limit = std::chrono::seconds( 10 ) );
// Objects named "##..." below the object, at any depth.
int							CountHelpers( const VStrongRef<VBasicObj> &object, const char *name );
// clang-format on

} // namespace VGE::EditorViewTest
