// The Direct3D 11 layer's own Linux entry points: what the platform's loader and a second GL
// user (the GUI library) need from the layer.
#pragma once

#include <string>
#include <vector>

#include "d3d11.h"

namespace d3dgl {

// Answers the stand-in for LoadLibraryW of "dxgi.dll", "d3d11.dll", "d3dx11_43.dll" and
// "d3dcompiler_43.dll" (case-insensitive): true when the layer can work here (an EGL display
// with GL 4.5 core for the first three; the HLSL compiler for the last). Other names: false.
bool LayerLibraryAvailable( const char16_t *name );

// Test seam: makes LayerLibraryAvailable answer false for `name` while `fail` is set.
void SetLibraryFailureForTest( const char16_t *name, bool fail );

// Test seam: makes device creation (D3D11CreateDevice, D3D11CreateDeviceAndSwapChain) fail with
// DXGI_ERROR_UNSUPPORTED for driver `type` while `fail` is set, as on a machine without it.
void SetDriverFailureForTest( D3D_DRIVER_TYPE type, bool fail );

// Test seam: while on, the feature level of every device made (D3D11CreateDevice,
// D3D11CreateDeviceAndSwapChain) is recorded in order; turning it on or off empties the record.
void SetDeviceLevelLogForTest( bool on );
std::vector<D3D_FEATURE_LEVEL> DeviceLevelsForTest();

// The device's creation calls, by kind, for FailNextCreateForTest.
// clang-format off
enum class CreateKind {
  Buffer,
  Texture2D,
  ShaderResourceView,
  RenderTargetView,
  DepthStencilView,
  Shader,  // any of the five stages
  InputLayout,
  BlendState,
  DepthStencilState,
  RasterizerState,
  SamplerState,
  StagingTexture2D,  // CreateTexture2D with D3D11_USAGE_STAGING only (a read-back copy)
};
// clang-format on

// Test seam: the next creation call of `kind` on any device fails with E_OUTOFMEMORY and makes
// nothing; each call of this adds one failure. ClearCreateFailuresForTest drops those not used,
// and the Present and Map failures below as well.
void FailNextCreateForTest( CreateKind kind );
void ClearCreateFailuresForTest();

// Test seam: the next Present of any swap chain shows nothing and returns `result` (a lost window
// surface reports DXGI_ERROR_DEVICE_REMOVED, a lost context DXGI_ERROR_DEVICE_RESET); each call
// adds one failure.
void FailNextPresentForTest( HRESULT result );

// Test seam: the next Map of map type `type` on any immediate context fails with E_OUTOFMEMORY
// and maps nothing (so a read-back can fail while constant-buffer writes go on); each call adds
// one failure.
void FailNextMapForTest( D3D11_MAP type );

// Test seam: what an immediate context had bound when a draw call (Draw, DrawIndexed) reached it.
// Pointers name the objects as the caller bound them (nullptr: none); they are for comparison only
// and own nothing. States carry their descriptions too, so a test need not keep the objects.
// clang-format off
struct DrawProbe {
  static constexpr unsigned kStages = 5;      // vertex, hull, domain, geometry, pixel
  static constexpr unsigned kSrvSlots = 16;   // the first 16 of the 128 shader-resource slots
  static constexpr unsigned kCbSlots = D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT;
  static constexpr unsigned kSamplerSlots = D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT;

  ID3D11DeviceContext* context = nullptr;
  bool indexed = false;    // DrawIndexed
  unsigned count = 0;      // vertex or index count
  bool executed = false;   // the layer could draw it (a complete pipeline and a target)
  ID3D11VertexShader* vs = nullptr;
  ID3D11HullShader* hs = nullptr;
  ID3D11DomainShader* ds = nullptr;
  ID3D11GeometryShader* gs = nullptr;
  ID3D11PixelShader* ps = nullptr;
  ID3D11InputLayout* inputLayout = nullptr;
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  ID3D11RasterizerState* rasterizer = nullptr;
  D3D11_RASTERIZER_DESC rasterizerDesc{};  // zero when none is bound
  ID3D11BlendState* blend = nullptr;
  D3D11_BLEND_DESC blendDesc{};
  ID3D11DepthStencilState* depthStencil = nullptr;
  D3D11_DEPTH_STENCIL_DESC depthStencilDesc{};
  UINT stencilRef = 0;
  ID3D11RenderTargetView* renderTargets[8] = {};
  ID3D11DepthStencilView* depthTarget = nullptr;
  struct Stage {
    ID3D11Buffer* constantBuffers[kCbSlots] = {};
    ID3D11ShaderResourceView* resources[kSrvSlots] = {};
    ID3D11SamplerState* samplers[kSamplerSlots] = {};
  } stages[kStages];
};
// clang-format on

// Turns the draw probe on or off; either empties what it recorded. While on, every draw call is
// recorded in order; DrawProbeForTest answers the last one (false when none was recorded).
void SetDrawProbeForTest( bool on );
bool DrawProbeForTest( DrawProbe *last );
std::vector<DrawProbe> DrawProbesForTest();

// Test seam: a log of the calls made on immediate contexts, one entry a call in the order made,
// named as the interface names them ("PSSetShaderResources", "IASetIndexBuffer", "Map",
// "DrawIndexed", ...). It records what reaches the device, so a caller's cache shows as calls
// that are missing. Turning the log on or off empties it.
void SetCallLogForTest( bool on );
std::vector<std::string> CallLogForTest();

// Another GL user (the GUI library) draws on the layer's context between these two calls. Begin
// makes the context current (on the swap chain's window surface, if any), binds a framebuffer
// that shows the swap chain's back buffer in GL's own layout (bottom row first, so the other
// user's coordinates, viewport and scissor come out upright), and resets the state to GL's
// conventions: lower-left origin, depth -1..1, no depth, stencil, scissor, cull or blend, full
// colour mask, fill mode, additive blend equation, no program, VAO or sampler, texture unit 0
// active. Where the driver offers GL_MESA_framebuffer_flip_y the user draws straight into the
// back buffer; elsewhere it draws on a turned-over copy that End copies back. End makes the
// layer forget what it believed was bound, so its next draw sets everything again.
void BeginForeignGL( IDXGISwapChain *swapChain );
void EndForeignGL();

// Test seam: while set, the foreign-GL section draws on a copy even where the driver could flip.
void SetForeignCopyForTest( bool copy );

// The GL name of a texture resource (0 for anything else), for tests and tools.
unsigned TextureName( ID3D11Resource *resource );

// Why the last layer call that failed did so (empty when none has), for diagnostics.
const char *LastErrorMessage();

} // namespace d3dgl
