#pragma once
// Binding one kind of pipeline input on a set of shader stages (the build's stage sets in
// ren_build.h): the stages are visited in the order vertex, hull, domain, geometry, pixel, one
// call each, with the same slots and objects.
#include <d3d11.h>

#include "ren_build.h"

namespace REN_NAMESPACE {

inline void SetConstantBuffersOn( ID3D11DeviceContext *immediate, uint32_t stages, UINT slot, UINT count, ID3D11Buffer *const *buffers ) {
	if ( stages & StageBit_Vertex ) {
		immediate->VSSetConstantBuffers( slot, count, buffers );
	}
	if ( stages & StageBit_Hull ) {
		immediate->HSSetConstantBuffers( slot, count, buffers );
	}
	if ( stages & StageBit_Domain ) {
		immediate->DSSetConstantBuffers( slot, count, buffers );
	}
	if ( stages & StageBit_Geometry ) {
		immediate->GSSetConstantBuffers( slot, count, buffers );
	}
	if ( stages & StageBit_Pixel ) {
		immediate->PSSetConstantBuffers( slot, count, buffers );
	}
}

inline void SetSamplersOn( ID3D11DeviceContext *immediate, uint32_t stages, UINT slot, UINT count, ID3D11SamplerState *const *samplers ) {
	if ( stages & StageBit_Vertex ) {
		immediate->VSSetSamplers( slot, count, samplers );
	}
	if ( stages & StageBit_Hull ) {
		immediate->HSSetSamplers( slot, count, samplers );
	}
	if ( stages & StageBit_Domain ) {
		immediate->DSSetSamplers( slot, count, samplers );
	}
	if ( stages & StageBit_Geometry ) {
		immediate->GSSetSamplers( slot, count, samplers );
	}
	if ( stages & StageBit_Pixel ) {
		immediate->PSSetSamplers( slot, count, samplers );
	}
}

inline void SetShaderResourcesOn(
	ID3D11DeviceContext *immediate, uint32_t stages, UINT slot, UINT count, ID3D11ShaderResourceView *const *views ) {
	if ( stages & StageBit_Vertex ) {
		immediate->VSSetShaderResources( slot, count, views );
	}
	if ( stages & StageBit_Hull ) {
		immediate->HSSetShaderResources( slot, count, views );
	}
	if ( stages & StageBit_Domain ) {
		immediate->DSSetShaderResources( slot, count, views );
	}
	if ( stages & StageBit_Geometry ) {
		immediate->GSSetShaderResources( slot, count, views );
	}
	if ( stages & StageBit_Pixel ) {
		immediate->PSSetShaderResources( slot, count, views );
	}
}

} // namespace REN_NAMESPACE
