// Picking by colour: the objects the camera shows inside the pick rectangle are drawn in the colour-pick pass
// into a floating-point target, each in a colour that holds its position in the render list
// ((n, 0, 0, 1) for the n-th opaque entry, (0, n, 0, 1) for the n-th transparent one), and the
// target is read back. A click uses the 1 x 1 target, a rectangle the 128 x 128 one, which
// samples a large rectangle at 128 x 128 points.
//
// A pick leaves the size-changed flag alone: only the frame's resize may clear it, or a pick
// between a size change and the next frame would keep the old swap chain and targets.
#include "ren_renderingcontext.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "engine/world/vworld.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const float kNothing[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
// clang-format off
constexpr uint32_t kTexelBytes = 16;   // R32G32B32A32_FLOAT
// clang-format on

using ObjectRef = VStrongRef<VBasicObj>;

// The entries of one draw list by 0-based position.
std::vector<const ObjectRef *> Positions( const VList<VRenderList::Entry> &entries ) {
	std::vector<const ObjectRef *> objects;
	for ( const VList<VRenderList::Entry>::Node *node = entries.GetFirst(); node != nullptr; node = node->next ) {
		objects.push_back( &node->value.object );
	}
	return objects;
}

// The object a pick texel names: red counts the opaque list from 1, else green the transparent
// one; a cleared texel or a position past a list's end names nothing.
const ObjectRef *Decode(
	const float *texel, const std::vector<const ObjectRef *> &opaque, const std::vector<const ObjectRef *> &transparent ) {
	const auto at = []( float value, const std::vector<const ObjectRef *> &objects ) -> const ObjectRef * {
		const double position = std::ceil( double( value ) ) - 1.0;
		return position < double( objects.size() ) ? objects[size_t( position )] : nullptr;
	};
	if ( texel[0] > 0.0f ) {
		return at( texel[0], opaque );
	}
	if ( texel[1] > 0.0f ) {
		return at( texel[1], transparent );
	}
	return nullptr;
}

} // namespace

VWeakRef<VBasicObj> DX11_RenderingContext::PickObject(
	VStrongRef<VBasicObj> root, VStrongRef<VCameraObj> camera, VMsgPoint point, SceneFilter filter ) {
	PickResult result;
	PickByColour( std::move( root ), std::move( camera ), PickRect{ point.x, point.y, 1, 1 }, std::move( filter ), true, result );
	return result.GetFirst() != nullptr ? result.GetFirst()->value : VWeakRef<VBasicObj>();
}

void DX11_RenderingContext::PickObjectsInRect(
	VStrongRef<VBasicObj> root, VStrongRef<VCameraObj> camera, PickResult &result, PickRect rect, SceneFilter filter ) {
	PickByColour( std::move( root ), std::move( camera ), rect, std::move( filter ), false, result );
}

void DX11_RenderingContext::PickByColour(
	VStrongRef<VBasicObj> root, VStrongRef<VCameraObj> camera, PickRect rect, SceneFilter filter, bool point, PickResult &result ) {
	result.Clear();
	const VStrongRef<VWorld> world = GetWorld();
	ID3D11DeviceContext *immediate = GetImmediateContext();
	if ( !world.IsValid() || !root.IsValid() || !camera.IsValid() || immediate == nullptr ) {
		return;
	}
	const VMatrixT4nrf projection = PickProjection( *camera, rect );
	VMatrixT4nrf inverseProjection;
	projection.Inverse( inverseProjection );
	const VMatrixT4nrf view = camera->GetWorldMatrix();

	VRenderList list;
	list.Reset( projection );
	const uint32_t shown = VCameraObj::ViewMesh | VCameraObj::ViewMeshWireframe | ( point ? uint32_t( VCameraObj::ViewNormal ) : 0u );
	if ( ( camera->GetCameraFlags() & shown ) != 0 ) {
		BuildRenderList( list, view, root, std::move( filter ) );
	}
	const FullTargetRef target = point ? colorPickSmallTarget : colorPickTarget;
	if ( ( list.meshes.GetCount() == 0 && list.transparentMeshes.GetCount() == 0 ) || !target.IsValid() ||
		 target->GetColorTexture() == nullptr || target->GetRenderTargetView() == nullptr ) {
		return;
	}

	UpdateConstantBufferScreenInfo( 0.0f, 0.0f, camera->GetHDRBrightThreshold(), camera->GetHDRBrightOffset(), camera->GetHDRMiddleGray(),
		camera->GetHDRLumWhite(), camera->GetHDRBloomScale(), camera->GetDOFDistance(), camera->GetDOFFalloff(), inverseProjection );
	SetRenderTargets( ColorTargetRef( target ), DepthTargetRef( target ) );
	ClearTarget( target, kNothing );
	DrawRenderList( RenderPass_ColourPick, camera->GetEyePosition(), view, list );
	SetRenderTargets( ColorTargetRef(), DepthTargetRef() );

	// read-back through a staging copy of the pick texture
	ID3D11Texture2D *texture = target->GetColorTexture();
	D3D11_TEXTURE2D_DESC desc;
	texture->GetDesc( &desc );
	if ( desc.Format != DXGI_FORMAT_R32G32B32A32_FLOAT ) {
		return;
	}
	desc.Usage = D3D11_USAGE_STAGING;
	desc.BindFlags = 0;
	desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
	desc.MiscFlags = 0;
	ID3D11Texture2D *staging = nullptr;
	if ( FAILED( GetDevice()->CreateTexture2D( &desc, nullptr, &staging ) ) || staging == nullptr ) {
		return;
	}
	immediate->CopyResource( staging, texture );
	D3D11_MAPPED_SUBRESOURCE mapped = {};
	if ( SUCCEEDED( immediate->Map( staging, 0, D3D11_MAP_READ, 0, &mapped ) ) && mapped.pData != nullptr ) {
		const std::vector<const ObjectRef *> opaque = Positions( list.meshes );
		const std::vector<const ObjectRef *> transparent = Positions( list.transparentMeshes );
		std::map<VBasicObj *, const ObjectRef *> hits; // each object once
		const uint8_t *rows = static_cast<const uint8_t *>( mapped.pData );
		for ( uint32_t y = 0; y < desc.Height; ++y ) {
			for ( uint32_t x = 0; x < desc.Width; ++x ) {
				float texel[4];
				std::memcpy( texel, rows + size_t( y ) * mapped.RowPitch + size_t( x ) * kTexelBytes, sizeof( texel ) );
				if ( const ObjectRef *hit = Decode( texel, opaque, transparent ); hit != nullptr ) {
					hits.emplace( hit->Get(), hit );
				}
			}
		}
		for ( const auto &hit : hits ) {
			result.PushBack( VWeakRef<VBasicObj>( *hit.second ) );
		}
		immediate->Unmap( staging, 0 );
	}
	staging->Release();
}

} // namespace REN_NAMESPACE
