#pragma once
// Receiver of the engine's 13 messages: input from the render windows and the world's frame
// tick. Every message takes its source by value and owns it; the defaults release it and do
// nothing. Slots 0 and 2 carry only the source: nothing sends them, forwarders pass them on.
#include <cstdint>

#include "vcore/containers/vgeneralobj.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VInputObj;

// Pixels: a pointer position in the sender's client area (origin top-left), a client area's
// top-left corner on the screen, or a client area's width and height.
// clang-format off
struct VMsgPoint {
	int32_t					x = 0;
	int32_t					y = 0;
};
// clang-format on

// Mouse buttons as the messages number them.
enum : int32_t {
	VMouseButton_Left = 0,
	VMouseButton_Middle = 1,
	VMouseButton_Right = 2
};

// clang-format off
class VMsgHandler : public virtual VGeneralObj {
public:
	using Source = VWeakRef<VGeneralObj>;           // the sending rendering context
	using UpdateSource = VStrongRef<VInputObj>;     // the world's input object

							VMsgHandler() = default;
							~VMsgHandler() override = default;

	virtual void			OnMsg0( Source source );
	virtual void			OnRender( Source source, const VString &frameStats, float seconds );  // after a frame is drawn
	virtual void			OnMsg2( Source source );
	virtual void			OnFocus( Source source );
	virtual void			OnKillFocus( Source source );
	virtual void			OnMouseDown( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size );
	virtual void			OnMouseUp( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size );
	virtual void			OnMouseDoubleClick( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size );
	virtual void			OnMouseWheel( Source source, int32_t delta, int32_t rotation );       // notches: rotation / delta
	virtual void			OnMouseMove( Source source, VMsgPoint position, VMsgPoint origin, VMsgPoint size );
	virtual void			OnKeyDown( Source source, uint16_t key );                            // the GUI toolkit's key code
	virtual void			OnKeyUp( Source source, uint16_t key );
	virtual bool			OnUpdate( UpdateSource source, float seconds );                       // true: wants the next frame at once
};
// clang-format on

} // namespace VGE
