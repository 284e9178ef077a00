#include "ren_dx11.h"

#include <mutex>
#include <new>

#include <d3d11.h>
#include <d3dgl.h>

#include "ren_renderer.h"
#include "vcore/logs/vlog.h"

namespace REN_NAMESPACE {

namespace {

const char *const Dx11Source = "src\\ren_dx11";

// The libraries stay loaded for the life of the process, so each is loaded at most once; one
// that failed is tried again by the next test.
// clang-format off
struct Library {
	const char16_t *		fileName;
	const char *			shortName;   // in the failure line
};
// clang-format on
constexpr Library kLibraries[] = {
	{ u"dxgi.dll", "dxgi" },
	{ u"d3d11.dll", "d3d11" },
	{ u"d3dx11_43.dll", "d3dx11" },
	{ u"d3dcompiler_43.dll", "d3dcompiler" },
};
constexpr int kLibraryCount = sizeof( kLibraries ) / sizeof( kLibraries[0] );

// clang-format off
struct LibraryState {
	std::mutex				lock;
	bool					loaded[kLibraryCount] = {};
};
// clang-format on

LibraryState &Libraries() {
	static LibraryState state;
	return state;
}

// A device of exactly this build's level; whatever was made is released at once.
bool DriverSupportsLevel( D3D_DRIVER_TYPE driver ) {
	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *context = nullptr;
	D3D_FEATURE_LEVEL obtained = static_cast<D3D_FEATURE_LEVEL>( 0 );
	const HRESULT result =
		D3D11CreateDevice( nullptr, driver, nullptr, 0, &kBuildLevel.featureLevel, 1, D3D11_SDK_VERSION, &device, &obtained, &context );
	if ( context != nullptr ) {
		context->Release();
	}
	if ( device != nullptr ) {
		device->Release();
	}
	return SUCCEEDED( result ) && obtained >= kBuildLevel.featureLevel;
}

} // namespace

bool TestRInterface() {
	{
		LibraryState &state = Libraries();
		std::lock_guard<std::mutex> hold( state.lock );
		for ( int i = 0; i < kLibraryCount; ++i ) {
			if ( state.loaded[i] ) {
				continue;
			}
			if ( !d3dgl::LayerLibraryAvailable( kLibraries[i].fileName ) ) {
				REN_LOG( 3, Dx11Source, "Failed loading %S", kLibraries[i].shortName );
				return false;
			}
			state.loaded[i] = true;
		}
	}
	const D3D_DRIVER_TYPE drivers[] = { D3D_DRIVER_TYPE_HARDWARE };
	for ( const D3D_DRIVER_TYPE driver : drivers ) {
		if ( DriverSupportsLevel( driver ) ) {
			return true;
		}
	}
	REN_LOG( 3, Dx11Source, "Failed to find any adapters that support %S features!", kBuildLevel.messageTag );
	return false;
}

VGE::VRenderer *CreateRInterface( bool mainContext ) {
	return new ( std::nothrow ) DX11_Renderer( mainContext );
}

} // namespace REN_NAMESPACE
