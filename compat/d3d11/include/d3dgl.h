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

// The GL name of a texture resource (0 for anything else), for tests and tools.
unsigned TextureName(ID3D11Resource* resource);

// Why the last layer call that failed did so (empty when none has), for diagnostics.
const char* LastErrorMessage();

}  // namespace d3dgl
