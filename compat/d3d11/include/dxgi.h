// DXGI: formats, swap-chain description and the swap chain, as the renderer uses them.
//
// On Linux `OutputWindow` carries an X11 window id cast to HWND ((HWND)(uintptr_t)xid); a NULL
// window gives a swap chain whose back buffer is an off-screen texture.
#pragma once

#include "d3dcommon.h"

// Declares the formats, descriptions and swap-chain interface through which a renderer gets its
// frames onto a window. A caller fills in the swap-chain description, draws into the texture that
// GetBuffer hands out, and calls Present to show it; ResizeBuffers replaces that texture. The
// interfaces form one inheritance chain above IUnknown, and each level answers its own identifier
// and passes the rest to its base. The concrete swap chain supplies the pure virtual calls.
enum DXGI_FORMAT {
  DXGI_FORMAT_UNKNOWN = 0,
  DXGI_FORMAT_R32G32B32A32_TYPELESS = 1,
  DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
  DXGI_FORMAT_R32G32B32A32_UINT = 3,
  DXGI_FORMAT_R32G32B32A32_SINT = 4,
  DXGI_FORMAT_R32G32B32_TYPELESS = 5,
  DXGI_FORMAT_R32G32B32_FLOAT = 6,
  DXGI_FORMAT_R32G32B32_UINT = 7,
  DXGI_FORMAT_R32G32B32_SINT = 8,
  DXGI_FORMAT_R16G16B16A16_TYPELESS = 9,
  DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
  DXGI_FORMAT_R16G16B16A16_UNORM = 11,
  DXGI_FORMAT_R16G16B16A16_UINT = 12,
  DXGI_FORMAT_R16G16B16A16_SNORM = 13,
  DXGI_FORMAT_R16G16B16A16_SINT = 14,
  DXGI_FORMAT_R32G32_TYPELESS = 15,
  DXGI_FORMAT_R32G32_FLOAT = 16,
  DXGI_FORMAT_R32G32_UINT = 17,
  DXGI_FORMAT_R32G32_SINT = 18,
  // The values keep DXGI's own numbering, so they jump wherever a format is left out, as here from
  // 18 to 23. A new entry needs its explicit platform number and must not simply continue from its
  // neighbour.
  DXGI_FORMAT_R10G10B10A2_TYPELESS = 23,
  DXGI_FORMAT_R10G10B10A2_UNORM = 24,
  DXGI_FORMAT_R8G8B8A8_TYPELESS = 27,
  DXGI_FORMAT_R8G8B8A8_UNORM = 28,
  DXGI_FORMAT_R8G8B8A8_UINT = 30,
  DXGI_FORMAT_R8G8B8A8_SNORM = 31,
  DXGI_FORMAT_R8G8B8A8_SINT = 32,
  DXGI_FORMAT_R16G16_TYPELESS = 33,
  DXGI_FORMAT_R16G16_FLOAT = 34,
  DXGI_FORMAT_R16G16_UNORM = 35,
  DXGI_FORMAT_R32_TYPELESS = 39,
  DXGI_FORMAT_D32_FLOAT = 40,
  DXGI_FORMAT_R32_FLOAT = 41,
  DXGI_FORMAT_R32_UINT = 42,
  DXGI_FORMAT_R32_SINT = 43,
  DXGI_FORMAT_R8G8_UNORM = 49,
  DXGI_FORMAT_R16_FLOAT = 54,
  DXGI_FORMAT_R16_UNORM = 56,
  DXGI_FORMAT_R16_UINT = 57,
  DXGI_FORMAT_R8_UNORM = 61,
  DXGI_FORMAT_A8_UNORM = 65,
  DXGI_FORMAT_R8G8_B8G8_UNORM = 68,
  DXGI_FORMAT_G8R8_G8B8_UNORM = 69,
  DXGI_FORMAT_BC1_UNORM = 71,
  DXGI_FORMAT_BC2_UNORM = 74,
  DXGI_FORMAT_BC3_UNORM = 77,
  DXGI_FORMAT_BC4_UNORM = 80,
  DXGI_FORMAT_BC4_SNORM = 81,
  DXGI_FORMAT_BC5_UNORM = 83,
  DXGI_FORMAT_BC5_SNORM = 84,
  DXGI_FORMAT_B5G6R5_UNORM = 85,
  DXGI_FORMAT_B5G5R5A1_UNORM = 86,
  DXGI_FORMAT_B8G8R8A8_UNORM = 87,
};

// DXGI status codes.
#define DXGI_ERROR_INVALID_CALL ((HRESULT)0x887A0001u)
#define DXGI_ERROR_NOT_FOUND ((HRESULT)0x887A0002u)
#define DXGI_ERROR_UNSUPPORTED ((HRESULT)0x887A0004u)
// As with the other codes here, the top bit is set, so the cast to the signed HRESULT gives a
// negative number and FAILED() holds. Callers can therefore test for failure in general before
// they compare with one particular code.
#define DXGI_ERROR_DEVICE_REMOVED ((HRESULT)0x887A0005u)
#define DXGI_ERROR_DEVICE_RESET ((HRESULT)0x887A0007u)

typedef UINT DXGI_USAGE;
// Usage values are single bits meant to be combined with |; shader input and render target
// together make 0x30.
#define DXGI_USAGE_SHADER_INPUT 0x00000010u
#define DXGI_USAGE_RENDER_TARGET_OUTPUT 0x00000020u

// A rate held as a fraction, so that values which are not whole stay exact: 60 Hz is 60/1, while
// 59.94 Hz is 60000/1001.
struct DXGI_RATIONAL {
  UINT Numerator;
  UINT Denominator;
};

struct DXGI_SAMPLE_DESC {
  UINT Count;
  UINT Quality;
};

enum DXGI_MODE_SCANLINE_ORDER {
  DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0,
  DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE = 1,
};

enum DXGI_MODE_SCALING {
  DXGI_MODE_SCALING_UNSPECIFIED = 0,
  DXGI_MODE_SCALING_CENTERED = 1,
  DXGI_MODE_SCALING_STRETCHED = 2,
};

struct DXGI_MODE_DESC {
  UINT Width;
  UINT Height;
  DXGI_RATIONAL RefreshRate;
  DXGI_FORMAT Format;
  DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
  DXGI_MODE_SCALING Scaling;
};

enum DXGI_SWAP_EFFECT {
  DXGI_SWAP_EFFECT_DISCARD = 0,
  DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
};

struct DXGI_SWAP_CHAIN_DESC {
  DXGI_MODE_DESC BufferDesc;
  DXGI_SAMPLE_DESC SampleDesc;
  DXGI_USAGE BufferUsage;
  UINT BufferCount;
  HWND OutputWindow;
  BOOL Windowed;
  DXGI_SWAP_EFFECT SwapEffect;
  UINT Flags;
};

// The macro forward-declares each interface and defines its IID constant, so these lines have to
// stand before the structs whose QueryInterfaceRaw bodies use those constants. The numbers must
// stay distinct within the layer, because Data1 is the only part of a layer id that differs from
// one interface to the next.
VELMOR_LAYER_IID(IDXGIObject, 0x00000101u)
VELMOR_LAYER_IID(IDXGIDeviceSubObject, 0x00000102u)
VELMOR_LAYER_IID(IDXGISwapChain, 0x00000103u)

struct IDXGIObject : IUnknown {
 protected:
  // Called by IUnknown::QueryInterface, which adds the reference when this returns a pointer;
  // nothing is counted here.
  void* QueryInterfaceRaw(REFIID riid) override {
    if (riid == IID_IDXGIObject) return static_cast<IDXGIObject*>(this);
    return IUnknown::QueryInterfaceRaw(riid);
  }
};

struct IDXGIDeviceSubObject : IDXGIObject {
 protected:
  void* QueryInterfaceRaw(REFIID riid) override {
    if (riid == IID_IDXGIDeviceSubObject) return static_cast<IDXGIDeviceSubObject*>(this);
    return IDXGIObject::QueryInterfaceRaw(riid);
  }
};

struct IDXGISwapChain : IDXGIDeviceSubObject {
  // Copies the back buffer to the window (upright) and swaps with SyncInterval vertical blanks.
  virtual HRESULT STDMETHODCALLTYPE Present(UINT SyncInterval, UINT Flags) = 0;
  // Buffer 0 as ID3D11Texture2D (or ID3D11Resource); adds a reference.
  virtual HRESULT STDMETHODCALLTYPE GetBuffer(UINT Buffer, REFIID riid, void** ppSurface) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC* pDesc) = 0;
  // Recreates the back buffer; 0 for width/height takes the window's size, UNKNOWN keeps the format.
  virtual HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT BufferCount, UINT Width, UINT Height, DXGI_FORMAT NewFormat,
                                                  UINT SwapChainFlags) = 0;

 protected:
  // The lookup climbs one level per class. On a swap chain, id 0x101 fails here and in
  // IDXGIDeviceSubObject, then matches in IDXGIObject; an unknown id runs on to IUnknown, which
  // returns nullptr, and QueryInterface reports E_NOINTERFACE. An override that skipped its direct
  // base would lose the ids in between.
  void* QueryInterfaceRaw(REFIID riid) override {
    if (riid == IID_IDXGISwapChain) return static_cast<IDXGISwapChain*>(this);
    return IDXGIDeviceSubObject::QueryInterfaceRaw(riid);
  }
};
