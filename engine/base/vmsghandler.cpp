/*
 * Gives the messages empty bodies, so a derived handler overrides just the ones it needs.
 */
#include "engine/base/vmsghandler.h"

#include "engine/base/vinputobj.h"

namespace VGE {

void VMsgHandler::OnMsg0( Source ) {
}

void VMsgHandler::OnRender( Source, const VString &, float ) {
}

void VMsgHandler::OnMsg2( Source ) {
}

void VMsgHandler::OnFocus( Source ) {
}

void VMsgHandler::OnKillFocus( Source ) {
}

void VMsgHandler::OnMouseDown( Source, int32_t, VMsgPoint, VMsgPoint, VMsgPoint ) {
}

void VMsgHandler::OnMouseUp( Source, int32_t, VMsgPoint, VMsgPoint, VMsgPoint ) {
}

void VMsgHandler::OnMouseDoubleClick( Source, int32_t, VMsgPoint, VMsgPoint, VMsgPoint ) {
}

void VMsgHandler::OnMouseWheel( Source, int32_t, int32_t ) {
}

void VMsgHandler::OnMouseMove( Source, VMsgPoint, VMsgPoint, VMsgPoint ) {
}

void VMsgHandler::OnKeyDown( Source, uint16_t ) {
}

void VMsgHandler::OnKeyUp( Source, uint16_t ) {
}

// A forwarder ORs the answers, so false is the neutral one: a handler without a tick of its own
// never asks for the next frame, nor does it cancel another handler's request.
bool VMsgHandler::OnUpdate( UpdateSource, float ) {
	return false;
}

} // namespace VGE
