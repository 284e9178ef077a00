#pragma once
// The map view's free-look camera tool (tool id 6024). While it is current the pointer is
// captured, hidden and pinned at (10, 10) of the view: every move turns the map's active camera
// by its distance from there and the pointer is warped back. Held keys fly the camera for the
// time they are held, from the press to the release as the key events tell them, over the
// world's updates (arrows turn, W/S/A/D move, Shift four times faster, keys of any view of the
// world count), and releasing Print Screen in this view asks the renderer for a screenshot
// through the camera's flag word.
#include <cstdint>

#include "app/vflightkeys.h"
#include "editor/views/veditormod.h"
#include "engine/scene/vcameraobj.h"

namespace VGE {

// clang-format off
class VCameraMod : public VEditorMod {
public:
	static constexpr VMsgPoint	kPointerHome{ 10, 10 };
	static constexpr float		kFlightSpeed = 700.0f;          // units per second of W/A/S/D
	static constexpr uint16_t	kScreenshotKey = 321;           // Print Screen as the render window reports it
	static constexpr uint16_t	kEscapeKey = 27;
	static constexpr uint32_t	kScreenshotFlag = VCameraObj::Screenshot;
	using Clock = ModControls::VFlightKeys::Clock;

							VCameraMod( VWeakRef<VWorld> world, VStrongRef<VWorldMap> map );
							~VCameraMod() override;

	void					OnMouseDown( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnMouseUp( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnMouseDoubleClick( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnMouseWheel( Source source, int32_t delta, int32_t rotation ) override;
	void					OnMouseMove( Source source, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override; // mouse look
	void					OnKeyDown( Source source, uint16_t key ) override;    // times flight keys; Escape, for the view to end the tool
	void					OnKeyUp( Source source, uint16_t key ) override;      // times flight keys; screenshot request
	bool					OnUpdate( UpdateSource source, float seconds ) override; // key flight; true while keys act
	bool					Start() override;                    // registers for input
	void					Stop() override;                     // unregisters
	void					SetActive( bool active ) override;   // captures and pins the pointer, or releases it
	void					SetClock( Clock clock );             // tests step the keys' time

	// clang-format on
	bool HoldsPointer() const override { return active; }
	// clang-format off
	bool					TakeClickOutside( VMsgPoint &screen, int32_t &button ) override;
	bool					TakeEscape() override;
	// clang-format on

	VMsgPoint GetLastPointer() const { return lastPointer; }

	// clang-format off
private:
	void					TakeFocus( const Source &source );   // buttons and wheel only move the focus

	VMsgPoint				lastPointer{ 0, 0 };
	bool					clickedOutside = false;
	bool					escapePressed = false;
	VMsgPoint				outsidePoint{ 0, 0 };           // on the screen
	int32_t					outsideButton = 0;
	ModControls::VFlightKeys	flightKeys;
};
// clang-format on

} // namespace VGE
