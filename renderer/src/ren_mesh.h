#pragma once
// The GPU mesh a Direct3D 11 rendering context makes for a mesh resource: one vertex buffer
// with the mesh's streams interleaved per vertex, one index buffer of 32-bit indices, and the
// input elements that describe the vertex buffer to the input layouts. Pre-registration (a
// worker) builds the vertex data on the CPU; registration (the main thread) makes the buffers.
// While a mesh's streams and sizes stay the same, a new registration rewrites its buffers in
// place: a dynamic mesh (particles) has CPU-writable buffers that are mapped, any other mesh
// default buffers that are updated from the CPU data; a change of either makes new buffers.
//
// Buffer widths are whole multiples of 16 bytes, and the device reads that many: the CPU vertex
// data is allocated at the rounded size with a zeroed tail, and the triangles are copied into a
// zero-padded buffer of the rounded size, so nothing past the mesh's data is read.
#include <cstdint>

#include <d3d11.h>

#include "engine/render/vrenderingobj.h"
#include "ren_build.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {
class VMeshObj;
}

namespace REN_NAMESPACE {

class DX11_DeviceOwner;

class DX11_Mesh : public VGE::VRenderingObj {
public:
	static constexpr uint32_t kMaxElements = 9;

	DX11_Mesh();
	~DX11_Mesh() override; // the buffers and the CPU data

	// clang-format off
	int						OnPreRegister( ContextRef context, VGE::VGeneralObj *resource ) override;  // 0 nothing, 2 prepared
	int						OnRegister( ContextRef context, VGE::VGeneralObj *resource ) override;     // 0 failed, 3 done
	void					OnUpdate( ContextRef context, VGE::VGeneralObj *resource ) override;       // prepare and register again
	void					OnUnregister( ContextRef context ) override;

	void					ReleaseVertexData();                 // counts, CPU data and element table
	void					Draw( ContextRef context );          // binds the buffers and draws the prepared counts
	void					Draw( DX11_DeviceOwner &device );    // the same on a device the caller has at hand

	// clang-format on
	uint32_t GetStride() const { return stride; }
	uint32_t GetElementCount() const { return elementCount; }
	const D3D11_INPUT_ELEMENT_DESC *GetElements() const { return elements; }
	ID3D11Buffer *GetVertexBuffer() const { return vertexBuffer; }
	ID3D11Buffer *GetIndexBuffer() const { return indexBuffer; }
	uint64_t GetVertexDataSize() const { return vertexDataSize; }
	uint64_t GetTriangleCount() const { return triangleCount; }
	uint64_t GetVertexCount() const { return vertexCount; }
	bool IsRefill() const { return refill; }
	const uint8_t *GetVertexData() const { return vertexData.Get(); }

	// clang-format off
private:
	int						Prepare( VGE::VMeshObj &mesh );      // under the owner's and the mesh's locks
	int						Register( DX11_DeviceOwner &owner, VGE::VMeshObj &mesh );
	void					WriteVertices( VGE::VMeshObj &mesh );
	void					ResetElements();
	void					ReleaseBuffers();

	bool					refill = false;
	bool					dynamic = false;
	uint64_t				triangleCount = 0;
	uint64_t				vertexCount = 0;
	uint64_t				createdTriangleCount = 0;
	ID3D11Buffer *			indexBuffer = nullptr;
	uint64_t				vertexDataSize = 0;
	VGE::VStrongRef<uint8_t[]> vertexData;                       // allocated at the size rounded up to 16, tail zeroed
	uint64_t				createdVertexDataSize = 0;
	ID3D11Buffer *			vertexBuffer = nullptr;
	uint32_t				stride = 0;
	uint32_t				offset = 0;
	uint32_t				elementCount = 0;
	D3D11_INPUT_ELEMENT_DESC elements[kMaxElements];
};
// clang-format on

} // namespace REN_NAMESPACE
