#include "app/vcontextwnd.h"

namespace VGE {

VContextWnd::VContextWnd( wxWindow *parent, VStrongRef<VWorld> world )
	: wxWindow( parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel" ), VWorld_Keeper( VWeakRef<VWorld>( world ) ) {
	Bind( wxEVT_SIZE, &VContextWnd::OnSize, this );
	Bind( wxEVT_DESTROY, &VContextWnd::OnDestroy, this );
	if ( world.IsValid() ) {
		const VStrongRef<VRenderer> renderer = world->GetRenderer();
		if ( renderer.IsValid() ) {
			// The back end makes its render window inside this one: it needs the window base.
			context = renderer->CreateRenderingContext( static_cast<wxWindow *>( this ), VWeakRef<VWorld>( world ) );
			contextRenderer = VWeakRef<VRenderer>( renderer );
		}
	}
	if ( context.IsValid() ) {
		const wxSize size = GetClientSize();
		context->SetScreenSize( static_cast<float>( size.GetWidth() ), static_cast<float>( size.GetHeight() ) );
	}
	world.Release();
}

VContextWnd::~VContextWnd() {
	context.Release();
}

void VContextWnd::OnSize( wxSizeEvent & ) {
	const wxSize size = GetClientSize();
	if ( context.IsValid() ) {
		context->SetScreenSize( static_cast<float>( size.GetWidth() ), static_cast<float>( size.GetHeight() ) );
	}
}

// Only this window's own destroy event releases the context. The renderer is reached through
// the reference kept at construction, so a world that went first still leaves no list entry
// behind. With the renderer gone the context stays, and the destructor's release is its last.
// A view closed while it holds the pointer (mouse look, free look) lets go of it first: the
// toolkit asserts on a window that goes while it holds the capture.
void VContextWnd::OnDestroy( wxWindowDestroyEvent &event ) {
	event.Skip();
	if ( event.GetEventObject() != this ) {
		return;
	}
	if ( context.IsValid() ) {
		context->ReleaseMouse();
	}
	const VStrongRef<VRenderer> renderer = contextRenderer.Lock();
	if ( !renderer.IsValid() ) {
		return;
	}
	renderer->ReleaseRenderingContext( context );
	context.Release();
}

} // namespace VGE
