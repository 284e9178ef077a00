// Devices and their creation.
#include <mutex>

#include "objects.h"
#include "swapchain.h"

namespace d3dgl {
namespace {

// The string is allocated once and never deleted, so it stays usable while other statics are
// destroyed at exit.
std::string &LastErrorText() {
	static auto *text = new std::string;
	return *text;
}

} // namespace

void SetLastError( std::string message ) {
	LastErrorText() = std::move( message );
}
// The reference is to the shared string itself, so the next SetLastError changes the text a caller
// still holds.
const std::string &LastError() {
	return LastErrorText();
}

Device::Device( D3D_FEATURE_LEVEL level ) : level_( level ), context_( new DeviceContext( this ) ) {
}

Device::~Device() = default;

// The device has two counts. `external_` counts the references callers hold, and together they own
// one reference in `internal_`, which decides the object's lifetime. Going from 0 to 1 takes that
// internal reference again.
ULONG Device::AddRef() {
	ULONG count = external_.fetch_add( 1, std::memory_order_relaxed ) + 1;
	if ( count == 1 )
		InternalAddRef(); // revived through a child's GetDevice
	return count;
}

ULONG Device::Release() {
	ULONG left = external_.fetch_sub( 1, std::memory_order_acq_rel ) - 1;
	// ClearState has to run before InternalRelease, which may delete the device and the context
	// with it. `left` is a local, so it can still be returned after that.
	if ( left == 0 ) {
		// The pipeline's references must not keep the device alive.
		context_->ClearState();
		InternalRelease();
	}
	return left;
}

void Device::InternalRelease() {
	// fetch_sub returns the old value, so 1 means this was the last reference. The acquire-release
	// order makes other threads' writes before their own release visible to the destructor.
	if ( internal_.fetch_sub( 1, std::memory_order_acq_rel ) == 1 )
		delete this;
}

void Device::GetImmediateContext( ID3D11DeviceContext **pp ) {
	if ( !pp )
		return;
	context_->AddRef();
	*pp = context_.get();
}

// The context keeps no count of its own. A reference to it is a reference to the device, so
// holding just the context keeps the device alive, and the returned number is the device's.
ULONG DeviceContext::AddRef() {
	return device_->AddRef();
}
ULONG DeviceContext::Release() {
	return device_->Release();
}
void DeviceContext::GetDevice( ID3D11Device **pp ) {
	if ( !pp )
		return;
	device_->AddRef();
	*pp = device_;
}

namespace {

// Checks the arguments first and starts GL only when they pass, so a malformed call never creates
// the context. `*chosen` is written only on success.
HRESULT CreateDeviceCommon(
	D3D_DRIVER_TYPE type, UINT flags, const D3D_FEATURE_LEVEL *levels, UINT levelCount, UINT sdkVersion, D3D_FEATURE_LEVEL *chosen ) {
	if ( sdkVersion != D3D11_SDK_VERSION ) {
		SetLastError( "D3D11CreateDevice: SDK version must be 7" );
		return E_INVALIDARG;
	}
	if ( type != D3D_DRIVER_TYPE_HARDWARE && type != D3D_DRIVER_TYPE_WARP && type != D3D_DRIVER_TYPE_REFERENCE ) {
		SetLastError( "D3D11CreateDevice: only hardware, WARP and reference drivers exist" );
		return type == D3D_DRIVER_TYPE_UNKNOWN ? E_INVALIDARG : DXGI_ERROR_UNSUPPORTED;
	}
	if ( DriverFailsForTest( type ) ) {
		SetLastError( "D3D11CreateDevice: the driver type is switched off (test seam)" );
		return DXGI_ERROR_UNSUPPORTED;
	}
	// Any bit outside the two accepted flags refuses the call: 0x3 passes, 0x20 does not.
	if ( flags & ~static_cast<UINT>( D3D11_CREATE_DEVICE_SINGLETHREADED | D3D11_CREATE_DEVICE_DEBUG ) ) {
		SetLastError( "D3D11CreateDevice: unsupported creation flags" );
		return E_INVALIDARG;
	}
	static const D3D_FEATURE_LEVEL kDefaults[] = { D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
		D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL_9_2, D3D_FEATURE_LEVEL_9_1 };
	// Without a list the caller's count is ignored. The 6 must stay equal to the number of entries
	// in kDefaults.
	if ( !levels ) {
		levels = kDefaults;
		levelCount = 6;
	}
	if ( levelCount == 0 )
		return E_INVALIDARG;
	std::string why;
	if ( !EnsureGl( &why ) ) {
		SetLastError( "D3D11CreateDevice: " + why );
		return DXGI_ERROR_UNSUPPORTED;
	}
	// The caller's order decides, not the highest level: { 9_3, 11_0 } yields 9_3. Values outside
	// the cases are skipped, so an unknown first entry followed by 11_0 yields 11_0.
	for ( UINT i = 0; i < levelCount; ++i ) {
		switch ( levels[i] ) {
		case D3D_FEATURE_LEVEL_11_0:
		case D3D_FEATURE_LEVEL_10_1:
		case D3D_FEATURE_LEVEL_10_0:
		case D3D_FEATURE_LEVEL_9_3:
		case D3D_FEATURE_LEVEL_9_2:
		case D3D_FEATURE_LEVEL_9_1:
			*chosen = levels[i];
			return S_OK;
		default:
			break;
		}
	}
	SetLastError( "D3D11CreateDevice: none of the feature levels is available" );
	return DXGI_ERROR_UNSUPPORTED;
}

} // namespace
} // namespace d3dgl

using d3dgl::Device;

HRESULT WINAPI D3D11CreateDevice( IDXGIAdapter *pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE, UINT Flags,
	const D3D_FEATURE_LEVEL *pFeatureLevels, UINT FeatureLevels, UINT SDKVersion, ID3D11Device **ppDevice, D3D_FEATURE_LEVEL *pFeatureLevel,
	ID3D11DeviceContext **ppImmediateContext ) {
	if ( ppDevice )
		*ppDevice = nullptr;
	if ( ppImmediateContext )
		*ppImmediateContext = nullptr;
	if ( pAdapter )
		return E_INVALIDARG; // adapters are not enumerated
	D3D_FEATURE_LEVEL level{};
	HRESULT hr = d3dgl::CreateDeviceCommon( DriverType, Flags, pFeatureLevels, FeatureLevels, SDKVersion, &level );
	if ( FAILED( hr ) )
		return hr;
	if ( pFeatureLevel )
		*pFeatureLevel = level;
	// With nowhere to put a device, the call only validates its arguments and reports the level;
	// S_FALSE tells this apart from a real creation.
	if ( !ppDevice && !ppImmediateContext )
		return S_FALSE;
	d3dgl::RecordDeviceLevelForTest( level );
	auto *device = new Device( level );
	// The context's reference is taken before the creation reference may be dropped below. In the
	// other order, a caller asking only for the context would get a pointer into a released
	// device.
	if ( ppImmediateContext )
		device->GetImmediateContext( ppImmediateContext );
	if ( ppDevice )
		*ppDevice = device;
	else
		device->Release();
	return S_OK;
}

HRESULT WINAPI D3D11CreateDeviceAndSwapChain( IDXGIAdapter *pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
	const D3D_FEATURE_LEVEL *pFeatureLevels, UINT FeatureLevels, UINT SDKVersion, const DXGI_SWAP_CHAIN_DESC *pSwapChainDesc,
	IDXGISwapChain **ppSwapChain, ID3D11Device **ppDevice, D3D_FEATURE_LEVEL *pFeatureLevel, ID3D11DeviceContext **ppImmediateContext ) {
	if ( ppSwapChain )
		*ppSwapChain = nullptr;
	if ( ppDevice )
		*ppDevice = nullptr;
	if ( ppImmediateContext )
		*ppImmediateContext = nullptr;
	if ( ppSwapChain && !pSwapChainDesc )
		return E_INVALIDARG;
	ID3D11Device *device = nullptr;
	D3D_FEATURE_LEVEL level{};
	// The device goes into a local and no context is requested yet, so a swap chain failure has a
	// single reference to undo and the caller's device and context pointers stay null.
	HRESULT hr =
		D3D11CreateDevice( pAdapter, DriverType, Software, Flags, pFeatureLevels, FeatureLevels, SDKVersion, &device, &level, nullptr );
	if ( FAILED( hr ) )
		return hr;
	if ( ppSwapChain ) {
		hr = d3dgl::CreateSwapChain( static_cast<Device *>( device ), *pSwapChainDesc, ppSwapChain );
		if ( FAILED( hr ) ) {
			device->Release();
			return hr;
		}
	}
	if ( pFeatureLevel )
		*pFeatureLevel = level;
	if ( ppImmediateContext )
		device->GetImmediateContext( ppImmediateContext );
	if ( ppDevice )
		*ppDevice = device;
	else
		device->Release();
	return S_OK;
}
