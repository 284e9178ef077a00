#include "ren_deviceowner.h"

#include <cassert>
#include <cstring>

#include <d3dx11.h>

#include "engine/render/vrenderingcontext.h"

namespace REN_NAMESPACE {

namespace {

const char *const SourceName = "src\\ren_renderingcontext";

} // namespace

DX11_DeviceOwner *DX11_DeviceOf( VGE::VRenderingContext *context ) {
	return dynamic_cast<DX11_DeviceOwner *>( context );
}

DX11_DeviceOwner::~DX11_DeviceOwner() {
	AttachDevice( nullptr, nullptr );
}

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
	meshState = MeshDrawState();
}

bool DX11_DeviceOwner::CreateBuffer( ID3D11Buffer **out, uint32_t usage, uint32_t bindFlags, uint32_t cpuAccess,
									 uint64_t byteWidth, const void *data, bool roundUp ) {
	if ( device == nullptr || out == nullptr ) {
		return false;
	}
	// every buffer's width is a multiple of 16 bytes
	if ( byteWidth % 16 != 0 ) {
		if ( !roundUp ) {
			REN_LOG( 3, SourceName, "Constant buffer size needs to be a multiple of 16!" );
			return false;
		}
		byteWidth = ( byteWidth + 15 ) / 16 * 16;
	}
	if ( byteWidth > 0xFFFFFFFFull ) {
		REN_LOG( 3, SourceName, "Failed to create buffer!" );
		return false;
	}
	D3D11_BUFFER_DESC desc = {};
	desc.ByteWidth = uint32_t( byteWidth );
	desc.Usage = D3D11_USAGE( usage );
	desc.BindFlags = bindFlags;
	desc.CPUAccessFlags = cpuAccess;
	D3D11_SUBRESOURCE_DATA initial = { data, 0, 0 };
	if ( FAILED( device->CreateBuffer( &desc, data != nullptr ? &initial : nullptr, out ) ) ) {
		REN_LOG( 3, SourceName, "Failed to create buffer!" );
		return false;
	}
	return true;
}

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

bool DX11_DeviceOwner::CreateShaderResourceView( ID3D11Resource *resource, const D3D11_SHADER_RESOURCE_VIEW_DESC *desc,
												 ID3D11ShaderResourceView **out ) {
	if ( device == nullptr || FAILED( device->CreateShaderResourceView( resource, desc, out ) ) ) {
		REN_LOG( 3, SourceName, "Failed to create shader resource view!" );
		return false;
	}
	return true;
}

bool DX11_DeviceOwner::CreateTextureMipMaps( ID3D11Texture2D *texture ) {
	if ( immediate == nullptr || FAILED( D3DX11FilterTexture( immediate, texture, 0, D3DX11_FILTER_LINEAR ) ) ) {
		REN_LOG( 3, SourceName, "Failed to create texture mipmaps!" );
		return false;
	}
	return true;
}

void DX11_DeviceOwner::BindSlot( uint32_t slot, ID3D11ShaderResourceView *view ) {
	if ( immediate == nullptr ) {
		return;
	}
	// the feature level 11 build also feeds the tessellation stages
#if REN_FEATURE_LEVEL == 0xB000
	immediate->HSSetShaderResources( slot, 1, &view );
	immediate->DSSetShaderResources( slot, 1, &view );
#endif
	immediate->PSSetShaderResources( slot, 1, &view );
}

void DX11_DeviceOwner::SetShaderResource( uint32_t slot, ID3D11ShaderResourceView *view ) {
	assert( slot < kTextureSlots );
	if ( slot >= kTextureSlots || slots[slot] == view ) {
		return;
	}
	slots[slot] = view;
	BindSlot( slot, view );
}

void DX11_DeviceOwner::UnbindShaderResources() {
	std::memset( slots, 0, sizeof( slots ) );
	if ( immediate == nullptr ) {
		return;
	}
	ID3D11ShaderResourceView *none[kTextureSlots] = {};
#if REN_FEATURE_LEVEL == 0xB000
	immediate->HSSetShaderResources( 0, kTextureSlots, none );
	immediate->DSSetShaderResources( 0, kTextureSlots, none );
#endif
	immediate->PSSetShaderResources( 0, kTextureSlots, none );
}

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

void DX11_DeviceOwner::SetMeshBuffers( uint64_t triangleCount, ID3D11Buffer *indexBuffer, uint64_t vertexCount,
									   ID3D11Buffer *vertexBuffer, uint32_t stride, uint32_t offset ) {
	meshState = { triangleCount, indexBuffer, vertexCount, vertexBuffer, stride, offset };
	if ( immediate == nullptr ) {
		return;
	}
	immediate->IASetIndexBuffer( indexBuffer, DXGI_FORMAT_R32_UINT, 0 );
	immediate->IASetVertexBuffers( 0, 1, &meshState.vertexBuffer, &meshState.stride, &meshState.offset );
}

} // namespace REN_NAMESPACE
