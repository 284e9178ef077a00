// The Direct3D 11 layer's own Linux entry points: what the platform's loader and a second GL
// user (the GUI library) need from the layer.
#pragma once

#include "d3d11.h"

namespace d3dgl {

// Answers the stand-in for LoadLibraryW of "dxgi.dll", "d3d11.dll", "d3dx11_43.dll" and
// "d3dcompiler_43.dll" (case-insensitive): true when the layer can work here (an EGL display
// with GL 4.5 core for the first three; the HLSL compiler for the last). Other names: false.
bool LayerLibraryAvailable(const char16_t* name);

// Test seam: makes LayerLibraryAvailable answer false for `name` while `fail` is set.
void SetLibraryFailureForTest(const char16_t* name, bool fail);

// Another GL user (the GUI library) draws on the layer's context between these two calls. Begin
// makes the context current (on the swap chain's window surface, if any), binds a framebuffer
// that holds the swap chain's back buffer in GL's own layout (bottom row first, so the other
// user's coordinates come out upright), and resets the state to GL's conventions: lower-left
// origin, depth -1..1, no depth, stencil, scissor, cull or blend, full colour mask, fill mode,
// additive blend equation, no program, VAO or sampler, texture unit 0 active. End copies the
// drawing into the back buffer and makes the layer forget what it believed was bound, so its
// next draw sets everything again.
void BeginForeignGL(IDXGISwapChain* swapChain);
void EndForeignGL();

// The GL name of a texture resource (0 for anything else), for tests and tools.
unsigned TextureName(ID3D11Resource* resource);

// Why the last layer call that failed did so (empty when none has), for diagnostics.
const char* LastErrorMessage();

}  // namespace d3dgl
