// The rendering contexts the program links, as the GUI layer needs them: their swap chain, on
// whose window surface CEGUI draws. Apart from CEGUI's units, whose GL headers clash with the
// layer's.
#include "app/gui/vceguicontext.h"

#include "ren_renderingcontext.h"

namespace VRendererCegui {

IDXGISwapChain *SwapChainOf( VGE::VRenderingContext *context ) {
	if ( auto *dx = dynamic_cast<Ren_Dx11_FS11::DX11_RenderingContext *>( context ); dx != nullptr ) {
		return dx->GetSwapChain();
	}
	return nullptr;
}

} // namespace VRendererCegui
