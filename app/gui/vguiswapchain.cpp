// The rendering contexts the program links, as the GUI layer needs them: their swap chain, on
// whose window surface CEGUI draws. Apart from CEGUI's units, whose GL headers clash with the
// layer's.
#include "app/gui/vceguicontext.h"

#include "app/vrendererbuilds.h"

namespace VRendererCegui {

IDXGISwapChain *SwapChainOf( VGE::VRenderingContext *context ) {
	for ( IDXGISwapChain *( *of )(VGE::VRenderingContext *) :
		{ Ren_Dx11_FS11::SwapChainOf, Ren_Dx11_FS10::SwapChainOf, Ren_Dx11_FS9_3::SwapChainOf } ) {
		if ( IDXGISwapChain *chain = of( context ); chain != nullptr ) {
			return chain;
		}
	}
	return nullptr;
}

} // namespace VRendererCegui
