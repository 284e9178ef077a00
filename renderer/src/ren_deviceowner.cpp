/*
 * Holds a rendering context's references to the Direct3D 11 device and its immediate context, and
 * does the resource work on them: buffers, views, mipmaps, input layouts and bindings. It records
 * the texture views, input layout and mesh buffers it last set, and the view and layout setters
 * skip a call that would change nothing. That record is right only while bindings go through these
 * methods; a direct bind on the context leaves it stale. AttachDevice has to come first, because
 * without a device the operations do nothing on the GPU or report failure. A separate factory
 * makes the renderer's own object for each kind of engine resource.
 */
#include "ren_deviceowner.h"

#include <cassert>
#include <cstring>

#include <d3dcompiler.h>
#include <d3dx11.h>

#include "engine/render/vrenderingcontext.h"
#include "ren_layout.h"
#include "ren_mesh.h"
#include "ren_shaders.h"
#include "ren_stages.h"
#include "ren_texture.h"

namespace REN_NAMESPACE {

namespace {

const char *const DeviceownerSource = "src\\ren_renderingcontext";

} // namespace

// The cast is checked at run time: a null context, or one that is not a device owner of this
// build's namespace, gives null, so callers must test the result.
DX11_DeviceOwner *DX11_DeviceOf( VGE::VRenderingContext *context ) {
	return dynamic_cast<DX11_DeviceOwner *>( context );
}

// Only the shader kind looks at the resource, to pick its stage class; an unknown kind gives an
// empty reference.
VGE::VStrongRef<VGE::VRenderingObj> DX11_NewRenderingObj( uint32_t kind, VGE::VGeneralObj *resource ) {
	switch ( kind ) {
	case VGE::RenderingKind_Mesh:
		return VGE::VStrongRef<VGE::VRenderingObj>( new DX11_Mesh() );
	case VGE::RenderingKind_Texture:
		return VGE::VStrongRef<VGE::VRenderingObj>( new DX11_Texture() );
	case VGE::RenderingKind_Shader:
		return DX11_NewShaderStage( resource );
	case VGE::RenderingKind_Layout:
		return VGE::VStrongRef<VGE::VRenderingObj>( new DX11_Layout() );
	default:
		return VGE::VStrongRef<VGE::VRenderingObj>();
	}
}

DX11_DeviceOwner::~DX11_DeviceOwner() {
	AttachDevice( nullptr, nullptr );
}

// Takes its own reference on both objects, so the caller keeps and releases its own. Passing nulls
// detaches, which is how the destructor lets go.
void DX11_DeviceOwner::AttachDevice( ID3D11Device *newDevice, ID3D11DeviceContext *newImmediate ) {
	// references first, so that attaching the same device again keeps it alive
	if ( newDevice != nullptr ) {
		newDevice->AddRef();
	}
	if ( newImmediate != nullptr ) {
		newImmediate->AddRef();
	}
	if ( immediate != nullptr ) {
		immediate->Release();
	}
	if ( device != nullptr ) {
		device->Release();
	}
	device = newDevice;
	immediate = newImmediate;
	// a new device has nothing bound
	std::memset( slots, 0, sizeof( slots ) );
	// Left over, a recorded layout or view that is set again would count as bound and never reach
	// the new context.
	meshState = MeshDrawState();
	boundLayout = nullptr;
}

bool DX11_DeviceOwner::CreateBuffer(
	ID3D11Buffer **out, uint32_t usage, uint32_t bindFlags, uint32_t cpuAccess, uint64_t byteWidth, const void *data, bool roundUp ) {
	if ( device == nullptr || out == nullptr ) {
		return false;
	}
	// every buffer's width is a multiple of 16 bytes
	if ( byteWidth % 16 != 0 ) {
		if ( !roundUp ) {
			REN_LOG( 3, DeviceownerSource, "Constant buffer size needs to be a multiple of 16!" );
			return false;
		}
		// Rounds up to the next multiple: 100 bytes become 115 / 16 = 7 blocks, or 112 bytes.
		byteWidth = ( byteWidth + 15 ) / 16 * 16;
	}
	// Tested after rounding, since ByteWidth has 32 bits: 0xFFFFFFFF rounds up to 0x100000000,
	// which the cast below would cut to 0.
	if ( byteWidth > 0xFFFFFFFFull ) {
		REN_LOG( 3, DeviceownerSource, "Failed to create buffer!" );
		return false;
	}
	D3D11_BUFFER_DESC desc = {};
	desc.ByteWidth = uint32_t( byteWidth );
	desc.Usage = D3D11_USAGE( usage );
	desc.BindFlags = bindFlags;
	desc.CPUAccessFlags = cpuAccess;
	D3D11_SUBRESOURCE_DATA initial = { data, 0, 0 };
	if ( FAILED( device->CreateBuffer( &desc, data != nullptr ? &initial : nullptr, out ) ) ) {
		REN_LOG( 3, DeviceownerSource, "Failed to create buffer!" );
		return false;
	}
	return true;
}

// For dynamic buffers with CPU write access; others fail to map and give false. Discard drops the
// old contents, so bytes past byteCount are undefined afterwards and a caller must pass everything
// the shaders read.
bool DX11_DeviceOwner::UpdateBuffer( ID3D11Buffer *buffer, uint64_t byteCount, const void *data ) {
	if ( buffer == nullptr || immediate == nullptr || ( byteCount != 0 && data == nullptr ) ) {
		return false;
	}
	D3D11_MAPPED_SUBRESOURCE mapped = {};
	if ( FAILED( immediate->Map( buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped ) ) ) {
		return false;
	}
	// never past the buffer's end
	D3D11_BUFFER_DESC desc = {};
	buffer->GetDesc( &desc );
	std::memcpy( mapped.pData, data, size_t( byteCount < desc.ByteWidth ? byteCount : desc.ByteWidth ) );
	immediate->Unmap( buffer, 0 );
	return true;
}

// A default buffer has no CPU access: its first bytes are replaced in place, the rest (the
// rounding tail) keeps what it holds. Never past the buffer's end.
bool DX11_DeviceOwner::UpdateDefaultBuffer( ID3D11Buffer *buffer, uint64_t byteCount, const void *data ) {
	if ( buffer == nullptr || immediate == nullptr || ( byteCount != 0 && data == nullptr ) ) {
		return false;
	}
	D3D11_BUFFER_DESC desc = {};
	buffer->GetDesc( &desc );
	// Dynamic and immutable buffers are refused here; UpdateBuffer is the way to fill a dynamic
	// one.
	if ( desc.Usage != D3D11_USAGE_DEFAULT ) {
		return false;
	}
	// For a buffer the box counts bytes from left to right, and its other two dimensions must be 0
	// to 1. 20 bytes into a 32-byte buffer replace bytes 0 to 19 and keep 20 to 31.
	const D3D11_BOX box = { 0, 0, 0, uint32_t( byteCount < desc.ByteWidth ? byteCount : desc.ByteWidth ), 1, 1 };
	immediate->UpdateSubresource( buffer, 0, &box, data, 0, 0 );
	return true;
}

bool DX11_DeviceOwner::CreateShaderResourceView(
	ID3D11Resource *resource, const D3D11_SHADER_RESOURCE_VIEW_DESC *desc, ID3D11ShaderResourceView **out ) {
	if ( device == nullptr || FAILED( device->CreateShaderResourceView( resource, desc, out ) ) ) {
		REN_LOG( 3, DeviceownerSource, "Failed to create shader resource view!" );
		return false;
	}
	return true;
}

// Level 0 is the source; the filter computes the smaller levels from it.
bool DX11_DeviceOwner::CreateTextureMipMaps( ID3D11Texture2D *texture ) {
	if ( immediate == nullptr || FAILED( D3DX11FilterTexture( immediate, texture, 0, D3DX11_FILTER_LINEAR ) ) ) {
		REN_LOG( 3, DeviceownerSource, "Failed to create texture mipmaps!" );
		return false;
	}
	return true;
}

// Binds on the stages this build reads textures in and leaves the record alone, so callers update
// slots themselves.
void DX11_DeviceOwner::BindSlot( uint32_t slot, ID3D11ShaderResourceView *view ) {
	if ( immediate == nullptr ) {
		return;
	}
	SetShaderResourcesOn( immediate, kBuildLevel.resourceStages, slot, 1, &view );
}

void DX11_DeviceOwner::SetShaderResource( uint32_t slot, ID3D11ShaderResourceView *view ) {
	assert( slot < kTextureSlots );
	// Repeats the assert's test because release builds drop the assert, and a slot past the end
	// would write outside the record.
	if ( slot >= kTextureSlots || slots[slot] == view ) {
		return;
	}
	slots[slot] = view;
	BindSlot( slot, view );
}

// Clears the slots on the context whatever the record says, so it also removes views bound behind
// the record's back.
void DX11_DeviceOwner::UnbindShaderResources() {
	std::memset( slots, 0, sizeof( slots ) );
	if ( immediate == nullptr ) {
		return;
	}
	ID3D11ShaderResourceView *none[kTextureSlots] = {};
	SetShaderResourcesOn( immediate, kBuildLevel.resourceStages, 0, kTextureSlots, none );
}

// A view may sit in several slots, so the search does not stop at the first hit. The context keeps
// a reference to a bound view, which therefore lives on until it is unbound.
void DX11_DeviceOwner::UnbindShaderResource( ID3D11ShaderResourceView *view ) {
	if ( view == nullptr ) {
		return;
	}
	for ( uint32_t slot = 0; slot < kTextureSlots; ++slot ) {
		if ( slots[slot] == view ) {
			slots[slot] = nullptr;
			BindSlot( slot, nullptr );
		}
	}
}

// The shader decides which elements take part and in which order (its input signature's);
// formats and offsets come from the table. A shader input no element feeds (a system value
// among them) fails the match.
bool DX11_DeviceOwner::MatchInputElements( const D3D11_INPUT_ELEMENT_DESC *elements, uint32_t count, const void *bytecode, uint64_t size,
	D3D11_INPUT_ELEMENT_DESC ( &inputs )[kMaxInputs], uint32_t &inputCount ) {
	inputCount = 0;
	ID3D11ShaderReflection *reflection = nullptr;
	if ( bytecode == nullptr ||
		 FAILED( D3DReflect( bytecode, SIZE_T( size ), IID_ID3D11ShaderReflection, reinterpret_cast<void **>( &reflection ) ) ) ) {
		REN_LOG( 3, DeviceownerSource, "Failed to reflect shader!" );
		return false;
	}
	D3D11_SHADER_DESC shaderDesc = {};
	reflection->GetDesc( &shaderDesc );
	// More inputs than the array holds fail the match before anything is written to it.
	bool filled = shaderDesc.InputParameters <= kMaxInputs;
	for ( uint32_t i = 0; filled && i < shaderDesc.InputParameters; ++i ) {
		D3D11_SIGNATURE_PARAMETER_DESC parameter = {};
		reflection->GetInputParameterDesc( i, &parameter );
		const D3D11_INPUT_ELEMENT_DESC *match = nullptr;
		for ( uint32_t e = 0; e < count && match == nullptr && elements != nullptr; ++e ) {
			if ( elements[e].SemanticName != nullptr && parameter.SemanticName != nullptr &&
				 std::strcmp( elements[e].SemanticName, parameter.SemanticName ) == 0 &&
				 elements[e].SemanticIndex == parameter.SemanticIndex ) {
				match = &elements[e];
			}
		}
		filled = match != nullptr;
		if ( filled ) {
			// The copy's semantic name points into the caller's table, not into the reflection, so
			// it stays valid after the release below.
			inputs[i] = *match;
		}
	}
	reflection->Release();
	if ( !filled ) {
		REN_LOG( 3, DeviceownerSource, "Failed to fill shader input!" );
		return false;
	}
	inputCount = shaderDesc.InputParameters;
	return true;
}

bool DX11_DeviceOwner::CreateInputLayout(
	const D3D11_INPUT_ELEMENT_DESC *elements, uint32_t count, const void *bytecode, uint64_t size, ID3D11InputLayout **out ) {
	if ( device == nullptr || out == nullptr ) {
		return false;
	}
	D3D11_INPUT_ELEMENT_DESC inputs[kMaxInputs];
	uint32_t inputCount = 0;
	if ( !MatchInputElements( elements, count, bytecode, size, inputs, inputCount ) ) {
		return false;
	}
	// The bytecode goes in again because Direct3D checks the elements against the shader's input
	// signature; the layout fits shaders with a compatible signature.
	if ( FAILED( device->CreateInputLayout( inputs, inputCount, bytecode, SIZE_T( size ), out ) ) ) {
		*out = nullptr;
		REN_LOG( 3, DeviceownerSource, "Failed to create input layout!" );
		return false;
	}
	return true;
}

// Without a context the record stays as it was, so the same layout is still bound once there is
// one.
void DX11_DeviceOwner::SetInputLayout( ID3D11InputLayout *layout ) {
	if ( layout == boundLayout || immediate == nullptr ) {
		return;
	}
	immediate->IASetInputLayout( layout );
	boundLayout = layout;
}

void DX11_DeviceOwner::UnbindInputLayout() {
	if ( boundLayout != nullptr && immediate != nullptr ) {
		immediate->IASetInputLayout( nullptr );
	}
	// Forgotten even without a context, so the next SetInputLayout with a layout does bind.
	boundLayout = nullptr;
}

void DX11_DeviceOwner::SetMeshBuffers( uint64_t triangleCount, ID3D11Buffer *indexBuffer, uint64_t vertexCount, ID3D11Buffer *vertexBuffer,
	uint32_t stride, uint32_t offset ) {
	// Recorded even without a context. The bind below takes addresses of the recorded vertex
	// buffer, stride and offset, as the call expects arrays; the two counts are only stored.
	meshState = { triangleCount, indexBuffer, vertexCount, vertexBuffer, stride, offset };
	if ( immediate == nullptr ) {
		return;
	}
	// Indices are 32 bits wide, so index buffers must be filled with uint32_t values.
	immediate->IASetIndexBuffer( indexBuffer, DXGI_FORMAT_R32_UINT, 0 );
	immediate->IASetVertexBuffers( 0, 1, &meshState.vertexBuffer, &meshState.stride, &meshState.offset );
}

} // namespace REN_NAMESPACE
