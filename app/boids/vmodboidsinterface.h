#pragma once
// The "Boids" game module: flies a flock of butterflies through the loaded map after a moving
// box ("Scene Root/FollowBox/") and away from up to 100 evade objects ("Scene Root/EvadeObj_000/"
// on), and opens the "Boids Config" frame in which the flock is tuned live. Each update moves the
// followed and fled positions into the flock, advances it and draws the map through its active
// camera. Space toggles mouse look, which flies the active camera with the arrows and W/A/S/D
// (Shift: four times as fast); '1' and '2' choose "FollowBox/Camera001" or "Camera002"; F1-F3
// toggle depth of field, SSAO and HDR, F4 the mesh and wireframe views; Print Screen takes a
// screenshot; Escape ends the client. Only the attached view's input counts. Main thread only.
#include <cstdint>
#include <type_traits> // wx/weakref.h uses std::is_base_of without including it

#include <wx/weakref.h>

#include "app/boids/vboidflock.h"
#include "app/boids/vboidsframe.h"
#include "app/vmodcontrols.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vmodinterface.h"
#include "vcore/containers/vlist.h"

namespace VModBoids {

class VModBoidsInterface : public VGE::VModInterface {
public:
	VGE_CLASS_ID( VModBoidsInterface )

	// the modules table's create function; the client wraps the result in a strong reference
	static VGE::VModInterface *Create( VGE::VWeakRef<VGE::VWorld> world );

	// clang-format off
	explicit				VModBoidsInterface( VGE::VWeakRef<VGE::VWorld> world );
							~VModBoidsInterface() override;

	// messages: only the attached view's count; none of these is forwarded
	void					OnFocus( Source source ) override;
	void					OnKillFocus( Source source ) override;                         // nothing
	void					OnMouseDown( Source source, int32_t button, VGE::VMsgPoint position, VGE::VMsgPoint origin, VGE::VMsgPoint size ) override;
	void					OnMouseUp( Source source, int32_t button, VGE::VMsgPoint position, VGE::VMsgPoint origin, VGE::VMsgPoint size ) override;
	void					OnMouseDoubleClick( Source source, int32_t button, VGE::VMsgPoint position, VGE::VMsgPoint origin, VGE::VMsgPoint size ) override;
	void					OnMouseWheel( Source source, int32_t delta, int32_t rotation ) override;
	void					OnMouseMove( Source source, VGE::VMsgPoint position, VGE::VMsgPoint origin, VGE::VMsgPoint size ) override; // mouse look
	void					OnKeyDown( Source source, uint16_t key ) override;             // times the flight keys
	void					OnKeyUp( Source source, uint16_t key ) override;               // times the flight keys; the module's keys
	bool					OnUpdate( UpdateSource source, float seconds ) override;       // held keys fly the camera
	void					SetClock( VGE::ModControls::VFlightKeys::Clock clock );      // tests step the keys' time

	void					AttachView( VGE::VStrongRef<VGE::VRenderingContext> context ) override;
	void					DetachView( VGE::VWeakRef<VGE::VRenderingContext> context ) override;
	bool					Start() override;                                            // Stop, then registers
	void					LoadMap( VGE::VString path ) override;
	bool					Update() override;                                           // false once Escape asked to quit
	void					Stop() override;                                             // the frame, the flock; the map stays

	void					OnMapLoaded( VGE::VStrongRef<VGE::VWorldMap> loaded );       // the load completion

	// clang-format on
	// state, for the client and its tests
	bool IsQuitRequested() const { return quit; }
	bool IsMouseLook() const { return mouseLook; }
	VGE::VMsgPoint GetCursorCentre() const { return cursorCentre; }
	VGE::VStrongRef<VGE::VWorldMap> GetWorldMap() const { return map; }
	VGE::VStrongRef<VGE::VTransformObj> GetFollowBox() const { return followBox; }
	const VGE::VList<VGE::VStrongRef<VGE::VTransformObj>> &GetEvadeObjects() const { return evadeObjects; }
	uint64_t GetElapsedMs() const { return elapsed; }
	VBoidFlock &GetFlock() { return flock; }
	VBoidsFrame *GetFrame() const { return frame.get(); }

	// clang-format off
	static constexpr uint32_t kLoadFlags = 0x54;         // reuse a loaded map, completion on the main queue, passed to the loader
	static constexpr uint32_t kFollowBoxFlags = VGE::VBasicObj::Hidden | VGE::VBasicObj::HiddenTree;
	static constexpr uint32_t kEffectFlags = VGE::VCameraObj::SSAO | VGE::VCameraObj::DOF | VGE::VCameraObj::HDR; // off on the module's cameras
	static constexpr int	kMaxEvadeObjects = 100;
	static constexpr VGE::VMsgPoint kLookCentre = VGE::ModControls::kLookCentre;

private:
	bool					CheckView( const Source &source );  // the attached view's; captures and focuses it
	VGE::VStrongRef<VGE::VCameraObj> ActiveCamera() const;     // empty without a map
	VGE::VStrongRef<VGE::VCameraObj> FindCamera( const char *path ) const;
	void					ChooseCamera( const char *path );  // missing: the map's default camera
	void					DropFrame();

	bool					quit = false;
	bool					mouseLook = false;
	VGE::VWeakRef<VGE::VRenderingContext> view;
	VGE::VMsgPoint			cursorCentre{ 0, 0 };
	VGE::ModControls::VFlightKeys flightKeys;
	VGE::VStrongRef<VGE::VWorldMap> map;
	VGE::VStrongRef<VGE::VTransformObj> followBox;
	VGE::VList<VGE::VStrongRef<VGE::VTransformObj>> evadeObjects;
	uint64_t				lastTime;                           // monotonic milliseconds of the previous update
	uint64_t				elapsed = 0;                        // milliseconds between the last two updates
	VBoidFlock				flock;
	wxWeakRef<VBoidsFrame>	frame;                              // gone when the toolkit destroyed it
};
// clang-format on

} // namespace VModBoids
