#pragma once
// What the GPU objects of a Direct3D 11 rendering context need of it: the device and the
// immediate context, buffer creation, shader-resource views and mip chains, the cache of the 13
// material texture slots and the mesh draw state. The rendering context derives from it and
// attaches its device once made; tests attach a device of their own. Every operation checks
// that a device is attached.
#include <cstdint>

#include <d3d11.h>

#include "ren_build.h"

#include "vcore/refs/vstrongref.h"

namespace VGE {
class VGeneralObj;
class VRenderingContext;
class VRenderingObj;
} // namespace VGE

namespace REN_NAMESPACE {

class DX11_DeviceOwner {
public:
	static constexpr uint32_t kTextureSlots = 13;

	// clang-format off
	// The mesh buffers bound last, as SetMeshBuffers stored them.
	struct MeshDrawState {
		uint64_t			triangleCount = 0;
		ID3D11Buffer *		indexBuffer = nullptr;
		uint64_t			vertexCount = 0;
		ID3D11Buffer *		vertexBuffer = nullptr;
		uint32_t			stride = 0;
		uint32_t			offset = 0;
	};

							DX11_DeviceOwner() = default;
	virtual					~DX11_DeviceOwner();                 // releases the device references
							DX11_DeviceOwner( const DX11_DeviceOwner & ) = delete;
	DX11_DeviceOwner &		operator=( const DX11_DeviceOwner & ) = delete;

	// takes a reference to both; null detaches (the slot cache and draw state are forgotten)
	void					AttachDevice( ID3D11Device *device, ID3D11DeviceContext *immediate );
	// clang-format on
	ID3D11Device *GetDevice() const { return device; }
	ID3D11DeviceContext *GetImmediateContext() const { return immediate; }

	// clang-format off
	// buffers: the byte width must be a multiple of 16, unless roundUp asks to round it up
	bool					CreateBuffer( ID3D11Buffer **out, uint32_t usage, uint32_t bindFlags, uint32_t cpuAccess,
										  uint64_t byteWidth, const void *data, bool roundUp );
	bool					UpdateBuffer( ID3D11Buffer *buffer, uint64_t byteCount, const void *data ); // Map (discard), copy, Unmap
	bool					UpdateDefaultBuffer( ID3D11Buffer *buffer, uint64_t byteCount, const void *data ); // UpdateSubresource of the first bytes

	// textures
	bool					CreateShaderResourceView( ID3D11Resource *resource, const D3D11_SHADER_RESOURCE_VIEW_DESC *desc,
													  ID3D11ShaderResourceView **out );
	bool					CreateTextureMipMaps( ID3D11Texture2D *texture ); // every level below the first from level 0
	void					SetShaderResource( uint32_t slot, ID3D11ShaderResourceView *view ); // binds only a change
	void					UnbindShaderResources();                          // all 13 slots
	void					UnbindShaderResource( ID3D11ShaderResourceView *view ); // every slot holding it

	// clang-format on
	ID3D11ShaderResourceView *GetShaderResource( uint32_t slot ) const { return slots[slot]; }

	// multisampling of the context's targets (1: none); shader compiles see it as DUSE_MSAA
	uint32_t GetSampleCount() const { return sampleCount; }
	void SetSampleCount( uint32_t count ) { sampleCount = count != 0 ? count : 1; }

	// clang-format off
	// input layouts: the shader's inputs, each fed by the element of equal semantic name and index
	static constexpr uint32_t kMaxInputs = D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;
	static bool				MatchInputElements( const D3D11_INPUT_ELEMENT_DESC *elements, uint32_t count, const void *bytecode, uint64_t size,
												D3D11_INPUT_ELEMENT_DESC ( &inputs )[kMaxInputs], uint32_t &inputCount );
	bool					CreateInputLayout( const D3D11_INPUT_ELEMENT_DESC *elements, uint32_t count, const void *bytecode,
											   uint64_t size, ID3D11InputLayout **out );
	void					SetInputLayout( ID3D11InputLayout *layout );     // binds only a change
	void					UnbindInputLayout();                              // the bound one, if any

	// clang-format on
	ID3D11InputLayout *GetBoundInputLayout() const { return boundLayout; }

	// meshes
	void SetMeshBuffers( uint64_t triangleCount, ID3D11Buffer *indexBuffer, uint64_t vertexCount, ID3D11Buffer *vertexBuffer,
		uint32_t stride, uint32_t offset );
	const MeshDrawState &GetMeshDrawState() const { return meshState; }

	// clang-format off
private:
	void					BindSlot( uint32_t slot, ID3D11ShaderResourceView *view );

	ID3D11Device *			device = nullptr;
	ID3D11DeviceContext *	immediate = nullptr;
	ID3D11ShaderResourceView *slots[kTextureSlots] = {};     // what was bound last; not owned
	MeshDrawState			meshState;
	ID3D11InputLayout *		boundLayout = nullptr;               // what was bound last; not owned
	uint32_t				sampleCount = 1;
};
// clang-format on

// Releases a Direct3D object's reference, when there is one, and forgets the pointer.
template <typename T>
inline void DX11_Release( T *&object ) {
	if ( object != nullptr ) {
		object->Release();
		object = nullptr;
	}
}

// The device side of a rendering context; null for a context of another kind or none.
// clang-format off
DX11_DeviceOwner *			DX11_DeviceOf( VGE::VRenderingContext *context );
// clang-format on

// The GPU object a Direct3D 11 context makes for a resource of a kind: a mesh, a texture, the
// shader stage of the shader's type code (none for codes outside 10-14) or a layout; nothing
// for shader groups.
VGE::VStrongRef<VGE::VRenderingObj> DX11_NewRenderingObj( uint32_t kind, VGE::VGeneralObj *resource );

} // namespace REN_NAMESPACE
