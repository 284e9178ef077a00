#pragma once
// The entry points of the renderer builds linked into the program. The builds come from one
// source set, each in a namespace of its own, so their headers cannot all be included at once:
// what the program calls of them is declared here, once per build.
#include <dxgi.h>

namespace VGE {
class VRenderer;
class VRenderingContext;
} // namespace VGE

#define VELMOR_RENDERER_BUILD_ENTRIES( build ) \
	namespace build { \
	bool TestRInterface();											/* the libraries load and a device of the build's level is made */ \
	VGE::VRenderer *CreateRInterface( bool mainContext );			/* a new renderer; null when memory is exhausted */ \
	IDXGISwapChain *SwapChainOf( VGE::VRenderingContext *context ); /* the context's swap chain when it is of this build */ \
	}

VELMOR_RENDERER_BUILD_ENTRIES( Ren_Dx11_FS11 )
VELMOR_RENDERER_BUILD_ENTRIES( Ren_Dx11_FS10 )
VELMOR_RENDERER_BUILD_ENTRIES( Ren_Dx11_FS9_3 )

#undef VELMOR_RENDERER_BUILD_ENTRIES
