/*
 * Keeps a snapshot of focus, pointer and pressed buttons and keys, then hands the message to the
 * base forwarder. Input is recorded first and forwarded second, so a handler that reads the state
 * during its call finds that message already applied. Losing focus is the exception: buttons and
 * keys are cleared after forwarding. The frame tick records nothing and only replaces the source.
 */
#include "engine/base/vinputobj.h"

#include <cstring>
#include <utility>

namespace VGE {

VInputObj::VInputObj() = default;

VInputObj::~VInputObj() = default;

void VInputObj::StorePointer( VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	clientOrigin = origin;
	clientSize = size;
	pointer = position;
}

// A button outside 0..2 writes nothing, yet the callers still forward it: button 3 reaches the
// handlers but leaves no state.
void VInputObj::SetButton( int32_t button, uint8_t state ) {
	if ( button >= 0 && button < kButtonCount ) {
		buttons[button] = state;
	}
}

bool VInputObj::IsButtonDown( int32_t button ) const {
	return button >= 0 && button < kButtonCount && buttons[button] != 0;
}

// The key is unsigned, so one upper test covers the range: 0x7FFE is the last recorded code and
// 0x7FFF answers false.
bool VInputObj::IsKeyDown( uint32_t key ) const {
	return key < kKeyCount && keys[key] != 0;
}

void VInputObj::OnFocus( Source source ) {
	focus = 1;
	VMsgForwarder::OnFocus( std::move( source ) );
}

void VInputObj::OnKillFocus( Source source ) {
	focus = 0;
	VMsgForwarder::OnKillFocus( std::move( source ) );
	// A key or button let go while another window has the focus may send no release here, and its
	// entry would stay set, so everything counts as released from now on.
	memset( buttons, 0, sizeof( buttons ) );
	memset( keys, 0, sizeof( keys ) );
}

void VInputObj::OnMouseDown( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	StorePointer( position, origin, size );
	SetButton( button, 1 );
	VMsgForwarder::OnMouseDown( std::move( source ), button, position, origin, size );
}

void VInputObj::OnMouseUp( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	StorePointer( position, origin, size );
	SetButton( button, 0 );
	VMsgForwarder::OnMouseUp( std::move( source ), button, position, origin, size );
}

// A double click is reported after the button went up again, so it leaves the button released.
void VInputObj::OnMouseDoubleClick( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	StorePointer( position, origin, size );
	SetButton( button, 0 );
	VMsgForwarder::OnMouseDoubleClick( std::move( source ), button, position, origin, size );
}

void VInputObj::OnMouseMove( Source source, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) {
	StorePointer( position, origin, size );
	VMsgForwarder::OnMouseMove( std::move( source ), position, origin, size );
}

void VInputObj::OnKeyDown( Source source, uint16_t key ) {
	// A 16-bit code can go up to 0xFFFF, past the end of the array, so the test guards the write
	// while the message is forwarded either way.
	if ( key < kKeyCount ) {
		keys[key] = 1;
	}
	VMsgForwarder::OnKeyDown( std::move( source ), key );
}

void VInputObj::OnKeyUp( Source source, uint16_t key ) {
	if ( key < kKeyCount ) {
		keys[key] = 0;
	}
	VMsgForwarder::OnKeyUp( std::move( source ), key );
}

// The world sends its tick with an empty source; receivers get the input object instead, so
// they can read the input state from it.
bool VInputObj::OnUpdate( UpdateSource source, float seconds ) {
	source.Release();
	return VMsgForwarder::OnUpdate( GetSelfRef<VInputObj>( this ), seconds );
}

} // namespace VGE
