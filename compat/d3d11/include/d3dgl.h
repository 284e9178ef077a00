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
bool LayerLibraryAvailable(const char16_t* name);

// Test seam: makes LayerLibraryAvailable answer false for `name` while `fail` is set.
void SetLibraryFailureForTest(const char16_t* name, bool fail);

// Test seam: makes device creation (D3D11CreateDevice, D3D11CreateDeviceAndSwapChain) fail with
// DXGI_ERROR_UNSUPPORTED for driver `type` while `fail` is set, as on a machine without it.
void SetDriverFailureForTest(D3D_DRIVER_TYPE type, bool fail);

// The device's creation calls, by kind, for FailNextCreateForTest.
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
};

// Test seam: the next creation call of `kind` on any device fails with E_OUTOFMEMORY and makes
// nothing; each call of this adds one failure. ClearCreateFailuresForTest drops those not used.
void FailNextCreateForTest(CreateKind kind);
void ClearCreateFailuresForTest();

// Test seam: a log of the calls made on immediate contexts, one entry a call in the order made,
// named as the interface names them ("PSSetShaderResources", "IASetIndexBuffer", "Map",
// "DrawIndexed", ...). It records what reaches the device, so a caller's cache shows as calls
// that are missing. Turning the log on or off empties it.
void SetCallLogForTest(bool on);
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
void BeginForeignGL(IDXGISwapChain* swapChain);
void EndForeignGL();

// Test seam: while set, the foreign-GL section draws on a copy even where the driver could flip.
void SetForeignCopyForTest(bool copy);

// The GL name of a texture resource (0 for anything else), for tests and tools.
unsigned TextureName(ID3D11Resource* resource);

// Why the last layer call that failed did so (empty when none has), for diagnostics.
const char* LastErrorMessage();

}  // namespace d3dgl
