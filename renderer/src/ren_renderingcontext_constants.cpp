// The constant buffers' contents as the rendering context writes them: each write hands the
// context's buffer to the writer that knows its layout.
#include "ren_renderingcontext.h"

#include <cstring>

#include "engine/resource/vmaterialobj.h"

namespace REN_NAMESPACE {

using namespace VGE;

// Gathers the values that shaders read and passes them to constantWriter, pairing each kind of
// data with the immediate context and its own buffer slot. DrawGeometryObj issues the global, bone
// and material writes for every object it draws, before mesh->Draw, because matrices, pick colour
// and bones can differ between objects. Lights, shadows and screen info are separate writes which
// that method does not make.
void DX11_RenderingContext::UpdateConstantBufferGlobal( const VMatrixT4nrf &projection, const VVector3nrf &eye, const VMatrixT4nrf &view,
	const VMatrixT4nrf &world, const VVector4nrf &pickColor, const VVector4nrf &tessellation ) {
	constantWriter.WriteGlobal(
		GetImmediateContext(), constantBuffers[ConstantBuffer_Global], projection, eye, view, world, pickColor, tessellation );
}

void DX11_RenderingContext::UpdateConstantBufferMaterial( VStrongRef<VMaterialObj> material ) {
	// An empty reference writes nothing, since the call below dereferences the material.
	if ( material.IsValid() ) {
		constantWriter.WriteMaterial( GetImmediateContext(), constantBuffers[ConstantBuffer_Material], *material );
	}
}

void DX11_RenderingContext::UpdateConstantBufferLights( const VList<VRenderList::Entry> &lights ) {
	constantWriter.WriteLights( GetImmediateContext(), constantBuffers[ConstantBuffer_Lights], lights );
}

void DX11_RenderingContext::UpdateConstantBufferShadows( const VList<VRenderList::ShadowEntry> &shadowLights ) {
	constantWriter.WriteShadows( GetImmediateContext(), constantBuffers[ConstantBuffer_Shadows], shadowLights );
}

// Taking the strong reference by value keeps the mesh alive while the writer works through the
// bare pointer.
void DX11_RenderingContext::UpdateBoneMatrices( VStrongRef<VMeshObj> mesh ) {
	constantWriter.WriteBones( GetImmediateContext(), constantBuffers[ConstantBuffer_Bones], mesh.Get() );
}

void DX11_RenderingContext::UpdateConstantBufferScreenInfo( float frameSeconds, float timeSeconds, float hdrBrightThreshold,
	float hdrBrightOffset, float hdrMiddleGray, float hdrLumWhite, float hdrBloomScale, float dofDistance, float dofFalloff,
	const VMatrixT4nrf &inverseProjection ) {
	// Value-initialised, so a member not assigned below is zero instead of stack contents.
	DX11_ConstantBuffers::ScreenInfo values = {};
	values.frameSeconds = frameSeconds;
	values.timeSeconds = timeSeconds;
	// Screen size comes from the context, through the getters FitScreenQuad also uses, so callers
	// do not pass it.
	values.width = GetScreenWidth();
	values.height = GetScreenHeight();
	values.hdrBrightThreshold = hdrBrightThreshold;
	values.hdrBrightOffset = hdrBrightOffset;
	values.hdrMiddleGray = hdrMiddleGray;
	values.hdrLumWhite = hdrLumWhite;
	values.hdrBloomScale = hdrBloomScale;
	values.dofDistance = dofDistance;
	values.dofFalloff = dofFalloff;
	// The destination sets the byte count; elements are copied in their stored order, without a
	// transpose.
	std::memcpy( values.inverseProjection, inverseProjection.m, sizeof( values.inverseProjection ) );
	constantWriter.WriteScreenInfo( GetImmediateContext(), constantBuffers[ConstantBuffer_ScreenInfo], values );
}

} // namespace REN_NAMESPACE
