#pragma once
// A message forwarder that records the input state (focus, pointer, the three mouse buttons,
// the keys) before it passes each message on. The world is one: the render windows send their
// input to it, and its frame tick reaches every handler with the world as the source, through
// which handlers read this state.
#include <cstdint>

#include "engine/base/vmsgforwarder.h"

namespace VGE {

class VInputObj : public VMsgForwarder {
public:
	static constexpr uint32_t kKeyCount = 0x7FFF; // key codes from here up are forwarded, not recorded
	static constexpr int32_t kButtonCount = 3;

	VInputObj();
	~VInputObj() override;

	// clang-format off
	void					OnFocus( Source source ) override;
	void					OnKillFocus( Source source ) override;          // handlers still see the old keys and buttons
	void					OnMouseDown( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnMouseUp( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnMouseDoubleClick( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnMouseMove( Source source, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	void					OnKeyDown( Source source, uint16_t key ) override;
	void					OnKeyUp( Source source, uint16_t key ) override;
	bool					OnUpdate( UpdateSource source, float seconds ) override; // the source becomes this object

	// clang-format on
	bool HasFocus() const { return focus != 0; }
	VMsgPoint GetClientOrigin() const { return clientOrigin; }
	VMsgPoint GetClientSize() const { return clientSize; }
	VMsgPoint GetPointer() const { return pointer; }
	// clang-format off
	bool					IsButtonDown( int32_t button ) const;          // false outside 0..2
	bool					IsKeyDown( uint32_t key ) const;                // false from kKeyCount up

private:
	void					StorePointer( VMsgPoint position, VMsgPoint origin, VMsgPoint size );
	void					SetButton( int32_t button, uint8_t state );

	uint8_t					focus = 0;
	VMsgPoint				clientOrigin{ 0, 0 };
	VMsgPoint				clientSize{ 1, 1 };
	VMsgPoint				pointer{ 0, 0 };
	uint8_t					buttons[kButtonCount] = {};
	uint8_t					keys[kKeyCount] = {};
};
// clang-format on

} // namespace VGE
