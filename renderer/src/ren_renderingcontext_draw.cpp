// Object drawing of the Direct3D 11 rendering context: a render list for one pass, one geometry
// object (its shaders, input layout, constant buffers, states and textures), a frustum-culled
// subtree, and the helper objects the frame draws as light volumes and screen quads.
//
// Whatever an object needs and does not have yet (its GPU mesh, its shaders, its layout) skips
// the object for this draw without a word: registration runs asynchronously and the object is
// drawn by a later frame.
#include "ren_renderingcontext.h"

#include <cstring>
#include <utility>
#include <vector>

#include "engine/base/renderersharednames.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/render/vfrustum.h"
#include "engine/resource/vlayoutobj.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vshadergroupobj.h"
#include "engine/resource/vshaderobj.h"
#include "engine/resource/vtextureobj.h"
#include "engine/world/vworld.h"
#include "ren_layout.h"
#include "ren_mesh.h"
#include "ren_objcall.h"
#include "ren_renderer.h"
#include "ren_shaders.h"
#include "ren_texture.h"
#include "vcore/maths/vmathquaternion.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

// load flags of the layout registry: a variant group found or made, with a notice when made;
// an own-group layout found or made
constexpr uint32_t kVariantLoadFlags = LoadFlag_KeepPresent | LoadFlag_NoRepeatNotice;
constexpr uint32_t kLayoutLoadFlags = LoadFlag_KeepPresent;

// The worker task's call: the record hands the draw flags by address, the composition takes the
// value. A material gone before the task ran composed nothing: the layout goes back to waiting
// for a draw, which may come from another material of the same key.
void CompileVariantsTask( VWeakRef<VMaterialObj> materialRef, const uint32_t *drawFlags, VWeakRef<VLayoutObj> layoutRef ) {
	const VStrongRef<VLayoutObj> layout = layoutRef.Lock();
	layoutRef.Release();
	if ( !layout.IsValid() ) {
		return;
	}
	const VStrongRef<VMaterialObj> material = materialRef.Lock();
	materialRef.Release();
	if ( !material.IsValid() ) {
		layout->ReturnShaderComposition();
		return;
	}
	DX11_Renderer::CompileShaderVariants(
		VWeakRef<VMaterialObj>( material ), *drawFlags, VWeakRef<VShaderGroupObj>( layout->GetShaderGroup() ) );
	layout->FinishShaderComposition();
}

// The key of a variant group: the CRC-64 of u32 1, the draw flag word and the material key.
uint64_t VariantGroupKey( uint32_t drawFlags, uint64_t materialKey ) {
	uint8_t bytes[16];
	const uint32_t one = 1;
	std::memcpy( bytes, &one, 4 );
	std::memcpy( bytes + 4, &drawFlags, 4 );
	std::memcpy( bytes + 8, &materialKey, 8 );
	return VString::Crc64( bytes, sizeof( bytes ) );
}

// The key of an own-group layout: the CRC-64 of u32 0, the vertex stage's input mask and one
// byte each for a hull, a domain and a geometry stage.
uint64_t OwnLayoutKey( uint32_t inputMask, bool hull, bool domain, bool geometry ) {
	uint8_t bytes[11];
	const uint32_t zero = 0;
	std::memcpy( bytes, &zero, 4 );
	std::memcpy( bytes + 4, &inputMask, 4 );
	bytes[8] = hull ? 1 : 0;
	bytes[9] = domain ? 1 : 0;
	bytes[10] = geometry ? 1 : 0;
	return VString::Crc64( bytes, sizeof( bytes ) );
}

// The stage object of a shader resource in this context, registered, or empty.
template <typename S>
VStrongRef<S> StageFor( VRenderingContext &context, const VStrongRef<VShaderObj> &shader ) {
	if ( !shader.IsValid() ) {
		return VStrongRef<S>();
	}
	return DynamicCastShaderStage<S>( context.GetRenderingObjFor( shader ) );
}

void RecordLayout( VMaterialObj &material, VMeshObj &mesh, const VStrongRef<VLayoutObj> &layout ) {
	const VLayoutObjReference::LayoutRef reference( layout );
	material.AddLayout( reference );
	mesh.AddLayout( reference );
}

// A render-list entry as the mesh geometry object it is, sharing the entry's counts; null for
// every other class.
VStrongRef<VMGeometryObj> ListEntryGeometry( const VStrongRef<VBasicObj> &entry ) {
	VMGeometryObj *geometry = VExactOrDynamicCast<VMGeometryObj>( entry.Get() );
	if ( geometry == nullptr ) {
		return VStrongRef<VMGeometryObj>();
	}
	VRefCountBlock *counts = entry.GetCounts();
	counts->AddStrong();
	return VStrongRef<VMGeometryObj>::Adopt( geometry, counts );
}

} // namespace

// ---------------------------------------------------------------------------------------------
// state choice

bool DX11_IsWireframePass( int32_t pass ) {
	return pass == RenderPass_MeshWireframe || pass == RenderPass_DeferredWireframe || pass == RenderPass_CompositeWireframe ||
		   pass == RenderPass_NormalWireframe || pass == RenderPass_PathfindingWireframe;
}

DX11_DrawStates DX11_ChooseDrawStates( int32_t pass, uint32_t materialFlags, uint32_t geometryFlags, bool lightAccumulation ) {
	DX11_DrawStates states;
	if ( lightAccumulation ) {
		states.blend = DX11_DrawStates::Blend_Additive;
		states.depth = DX11_DrawStates::Depth_NoTestNoWrite;
	} else {
		states.blend = ( materialFlags & VMaterialObj::Flag_Transparent ) != 0 ? DX11_DrawStates::Blend_Alpha : DX11_DrawStates::Blend_None;
		if ( ( materialFlags & VMaterialObj::Flag_NoDepthTest ) != 0 ) {
			states.depth = DX11_DrawStates::Depth_NoTest;
		} else if ( ( materialFlags & VMaterialObj::Flag_NoDepthWrite ) != 0 ) {
			states.depth = DX11_DrawStates::Depth_NoWrite;
		} else {
			states.depth = DX11_DrawStates::Depth_Normal;
		}
	}
	const bool cull = ( geometryFlags & VGeometryObj::BackfaceCull ) != 0;
	if ( DX11_IsWireframePass( pass ) ) {
		states.rasterizer = DX11_RenderingContext::Rasterizer_WireframeCullNone;
	} else if ( !cull ) {
		states.rasterizer = DX11_RenderingContext::Rasterizer_SolidCullNone;
	} else {
		// the shadow map keeps the faces turned away from the light
		states.rasterizer =
			pass == RenderPass_Shadow ? DX11_RenderingContext::Rasterizer_SolidCullFront : DX11_RenderingContext::Rasterizer_SolidCullBack;
	}
	return states;
}

// Transparent geometry stays out of the G-buffer: blended there it would mix its positions and
// normals with those behind it; the composite passes draw it over the lit image instead.
bool DX11_DrawsListEntry( int32_t pass, bool firstList, int32_t tag ) {
	const bool gBuffer = pass == RenderPass_Deferred || pass == RenderPass_DeferredWireframe;
	if ( !firstList ) {
		return !gBuffer;
	}
	if ( gBuffer ) {
		return tag == 1;
	}
	if ( pass == RenderPass_Composite || pass == RenderPass_CompositeWireframe ) {
		return tag == 0;
	}
	return true;
}

uint32_t DX11_DrawFlagWord( uint32_t streamFlags, uint32_t geometryFlags ) {
	uint32_t flags = streamFlags;
	if ( ( geometryFlags & VGeometryObj::ReceivesShadows ) != 0 ) {
		flags |= DX11_Renderer::Draw_ReceivesShadows;
	}
	if ( ( geometryFlags & VGeometryObj::Billboard ) != 0 ) {
		flags |= DX11_Renderer::Draw_Billboard;
	}
	if ( ( geometryFlags & VGeometryObj::BillboardUp ) != 0 ) {
		flags |= DX11_Renderer::Draw_BillboardUp;
	}
	if ( ( geometryFlags & VGeometryObj::LightIB ) != 0 ) {
		flags |= DX11_Renderer::Draw_LightIB;
	}
	return flags;
}

// ---------------------------------------------------------------------------------------------
// lists and objects

// Pick colours count every entry of a list, drawn in this pass or not: red is the position in
// the first list, green in the second.
void DX11_RenderingContext::DrawRenderList( int32_t pass, const VVector3nrf &eye, const VMatrixT4nrf &view, VRenderList &list ) {
	float position = 0.0f;
	for ( VList<VRenderList::Entry>::Node *node = list.meshes.GetFirst(); node != nullptr; node = node->next ) {
		position += 1.0f;
		if ( DX11_DrawsListEntry( pass, true, node->value.tag ) ) {
			DrawGeometryObj(
				pass, list.projection, eye, view, ListEntryGeometry( node->value.object ), VVector4nrf( position, 0.0f, 0.0f, 1.0f ) );
		}
	}
	position = 0.0f;
	for ( VList<VRenderList::Entry>::Node *node = list.transparentMeshes.GetFirst(); node != nullptr; node = node->next ) {
		position += 1.0f;
		if ( !DX11_DrawsListEntry( pass, false, node->value.tag ) ) {
			continue;
		}
		DrawGeometryObj(
			pass, list.projection, eye, view, ListEntryGeometry( node->value.object ), VVector4nrf( 0.0f, position, 0.0f, 1.0f ) );
	}
}

void DX11_RenderingContext::DrawGeometryObj( int32_t pass, const VMatrixT4nrf &projection, const VVector3nrf &eye, const VMatrixT4nrf &view,
	VStrongRef<VGeometryObj> object, const VVector4nrf &pickColor ) {
	ID3D11DeviceContext *immediate = GetImmediateContext();
	VMGeometryObj *geometry = VExactOrDynamicCast<VMGeometryObj>( object.Get() );
	if ( immediate == nullptr || geometry == nullptr ) {
		return;
	}
	const VStrongRef<VMaterialObj> material = geometry->GetMaterial();
	if ( !material.IsValid() ) {
		return;
	}
	const VStrongRef<VMeshObj> meshObj( object );
	const VStrongRef<DX11_Mesh> mesh( GetRenderingObjFor( meshObj ) );
	if ( !mesh.IsValid() || mesh->GetVertexBuffer() == nullptr ) {
		return;
	}
	const VStrongRef<VWorld> world = GetWorld();
	if ( !world.IsValid() ) {
		return;
	}
	const uint32_t geometryFlags = geometry->GetGeometryFlags();
	const uint32_t drawFlags = DX11_DrawFlagWord( meshObj->GetStreamFlags(), geometryFlags );
	const uint32_t materialFlags = *material->GetFlags();

	// the shader group: a variant group of the layout registry, or the material's own
	const bool generated = ( materialFlags & VMaterialObj::Flag_GeneratedShader ) != 0;
	VStrongRef<VLayoutObj> layout;
	VStrongRef<VShaderGroupObj> group;
	bool created = false;
	if ( generated ) {
		const uint64_t key = VariantGroupKey( drawFlags, uint64_t( material->GetMaterialKey() ) );
		layout = world->LoadLayoutObj(
			key, kVariantLoadFlags, VWorld::LayoutCompletion( [&created]( VStrongRef<VLayoutObj> ) { created = true; } ) );
		if ( !layout.IsValid() ) {
			return;
		}
		group = layout->GetShaderGroup();
		if ( !group.IsValid() ) {
			return;
		}
		if ( layout->ClaimShaderComposition() ) {
			world->AddWorkerTask( VTask( MakeShaderVariantTask(
				&CompileVariantsTask, VWeakRef<VMaterialObj>( material ), drawFlags, VWeakRef<VLayoutObj>( layout ) ) ) );
		}
		if ( created ) {
			RecordLayout( *material, *meshObj, layout );
		}
	} else {
		group = material->GetShaderGroup();
		if ( !group.IsValid() ) {
			return;
		}
	}

	// the stages of the pass: vertex and fragment needed, hull and domain together or not at all
	const VStrongRef<VShaderObj> vertexShader = group->GetShader( pass, DX11_Shader::Stage_Vertex );
	const VStrongRef<VShaderObj> hullShader = group->GetShader( pass, DX11_Shader::Stage_Hull );
	const VStrongRef<VShaderObj> domainShader = group->GetShader( pass, DX11_Shader::Stage_Domain );
	const VStrongRef<VShaderObj> geometryShader = group->GetShader( pass, DX11_Shader::Stage_Geometry );
	const VStrongRef<VShaderObj> fragmentShader = group->GetShader( pass, DX11_Shader::Stage_Fragment );
	if ( !vertexShader.IsValid() || !fragmentShader.IsValid() || hullShader.IsValid() != domainShader.IsValid() ) {
		return;
	}
	const VStrongRef<DX11_VertexShader> vertexStage = StageFor<DX11_VertexShader>( *this, vertexShader );
	const VStrongRef<DX11_HullShader> hullStage = StageFor<DX11_HullShader>( *this, hullShader );
	const VStrongRef<DX11_DomainShader> domainStage = StageFor<DX11_DomainShader>( *this, domainShader );
	const VStrongRef<DX11_GeometryShader> geometryStage = StageFor<DX11_GeometryShader>( *this, geometryShader );
	const VStrongRef<DX11_FragmentShader> fragmentStage = StageFor<DX11_FragmentShader>( *this, fragmentShader );
	if ( geometryShader.IsValid() && ( !geometryStage.IsValid() || geometryStage->GetShader() == nullptr ) ) {
		return;
	}
	if ( !vertexStage.IsValid() || vertexStage->GetShader() == nullptr || !fragmentStage.IsValid() ||
		 fragmentStage->GetShader() == nullptr ) {
		return;
	}
	if ( hullShader.IsValid() && ( !hullStage.IsValid() || !domainStage.IsValid() ) ) {
		return;
	}

	// the input layout
	if ( generated ) {
		if ( !created ) {
			RecordLayout( *material, *meshObj, layout );
		}
	} else {
		const uint32_t inputMask = vertexStage->GetInputMask();
		if ( ( inputMask & drawFlags ) != inputMask ) {
			return;
		}
		layout = world->LoadLayoutObj( OwnLayoutKey( inputMask, hullShader.IsValid(), domainShader.IsValid(), geometryShader.IsValid() ),
			kLayoutLoadFlags, VWorld::LayoutCompletion() );
		if ( !layout.IsValid() ) {
			return;
		}
		RecordLayout( *material, *meshObj, layout );
	}
	const VStrongRef<DX11_Layout> gpuLayout = DynamicCastLayout( GetRenderingObjFor( layout ) );
	if ( !gpuLayout.IsValid() ) {
		return;
	}
	gpuLayout->PrepareVertexLayout( *this, pass, *mesh, geometryStage.Get(), hullStage.Get(), vertexStage.Get() );
	ID3D11InputLayout *inputLayout = gpuLayout->GetVertexLayout( pass );
	if ( inputLayout == nullptr ) {
		return;
	}
	SetPrimitiveTopology( gpuLayout->GetInputTopology( pass ) );
	SetInputLayout( inputLayout );

	// constants, shaders, states, textures
	UpdateConstantBufferGlobal( projection, eye, view, object->GetWorldMatrix(), pickColor, object->GetTessellationFactor() );
	UpdateBoneMatrices( meshObj );
	UpdateConstantBufferMaterial( material );
	immediate->VSSetShader( vertexStage->GetShader(), nullptr, 0 );
	immediate->HSSetShader( hullStage.IsValid() ? hullStage->GetShader() : nullptr, nullptr, 0 );
	immediate->DSSetShader( domainStage.IsValid() ? domainStage->GetShader() : nullptr, nullptr, 0 );
	immediate->GSSetShader( geometryStage.IsValid() ? geometryStage->GetShader() : nullptr, nullptr, 0 );
	immediate->PSSetShader( fragmentStage->GetShader(), nullptr, 0 );
	const DX11_DrawStates states = DX11_ChooseDrawStates( pass, materialFlags, geometryFlags, lightAccumulationMode );
	ID3D11BlendState *const blends[] = { nullptr, blend, defBlend };
	SetBlendState( blends[states.blend] );
	ID3D11DepthStencilState *const depths[] = { normalDepthTest, disabledDepthTest, disabledDepthWrite, disabledDepthTestAndWrite };
	SetDepthStencilState( depths[states.depth] );
	immediate->RSSetState( rasterizerStates[states.rasterizer] );
	BindMaterialTextures( pass, material );
	mesh->Draw( *this );
	++objectsDrawn;
	verticesDrawn += mesh->GetVertexCount();
}

// A geometry object outside the frustum hides its subtree; other objects only pass the walk on.
void DX11_RenderingContext::DrawGeometryTree( int32_t pass, const VMatrixT4nrf &projection, const VVector3nrf &eye,
	const VMatrixT4nrf &view, const VFrustum &frustum, VStrongRef<VBasicObj> object ) {
	if ( !object.IsValid() ) {
		return;
	}
	const VStrongRef<VGeometryObj> geometry( object );
	if ( geometry.IsValid() ) {
		const VBoundingBox box = object->GetBoundingBox();
		if ( !VFrustum::TestBox( frustum, box.centre, box.half ) ) {
			return;
		}
		DrawGeometryObj( pass, projection, eye, view, geometry, VVector4nrf( 0.0f, 0.0f, 0.0f, 0.0f ) );
	}
	std::vector<VStrongRef<VBasicObj>> children;
	{
		VMutexLock hold( object->GetLock() );
		for ( const VStrongRef<VBasicObj> &child : object->GetChildren() ) {
			if ( child.IsValid() ) {
				children.push_back( child );
			}
		}
	}
	for ( VStrongRef<VBasicObj> &child : children ) {
		DrawGeometryTree( pass, projection, eye, view, frustum, std::move( child ) );
	}
}

// ---------------------------------------------------------------------------------------------
// helpers

void DX11_RenderingContext::RenderHelperObj( VStrongRef<VCameraObj> camera, VStrongRef<VBasicObj> helper ) {
	if ( !camera.IsValid() || !helper.IsValid() ) {
		return;
	}
	const VMatrixT4nrf projection = camera->GetProjectionMatrix();
	const VMatrixT4nrf view = camera->GetWorldMatrix();
	const VVector3nrf eye = camera->GetEyePosition();
	VFrustum frustum;
	frustum.FromMatrices( projection, view );
	DrawGeometryTree( RenderPass_Mesh, projection, eye, view, frustum, std::move( helper ) );
}

// The volume turned against the camera's rotation, scaled, then moved to the light.
void DX11_RenderingContext::PlaceLightVolume(
	VStrongRef<VCameraObj> camera, TransformRef helper, const VVector3nrf &position, const VVector3nrf &scale ) {
	if ( !camera.IsValid() || !helper.IsValid() ) {
		return;
	}
	VQuaternionnrf rotation;
	rotation.FromMatrix( camera->GetWorldMatrix() );
	const VMatrixT4nrf turn = rotation.Inverse().ToMatrix();
	VMatrixT4nrf translation;
	translation.Translate( position );
	VMatrixT4nrf scaling;
	scaling.Scale( scale );
	VMatrixT4nrf matrix;
	matrix.MultiplyInPlace( translation );
	matrix.MultiplyInPlace( scaling );
	matrix.MultiplyInPlace( turn );
	helper->SetTransformMatrix( matrix );
	helper->UpdateWorldMatrices();
}

// The helper's unit quad, centred on the origin, scaled to the screen and moved to cover
// 0..width by 0..height of the orthographic camera's rectangle.
void DX11_RenderingContext::FitScreenQuad( VStrongRef<VCameraObj> camera, TransformRef helper ) {
	FitQuad( std::move( camera ), std::move( helper ), { GetScreenWidth(), GetScreenHeight(), GetAspectRatio() } );
}

// The same for a size of the caller's: the camera's view becomes that size.
void DX11_RenderingContext::FitQuad( VStrongRef<VCameraObj> camera, TransformRef helper, const DX11_QuadSize &size ) {
	if ( camera.IsValid() ) {
		camera->SetViewSize( size.width, size.height, size.aspect );
	}
	if ( !helper.IsValid() ) {
		return;
	}
	VMatrixT4nrf scaling;
	scaling.Scale( VVector3nrf( size.width, size.height, 1.0f ) );
	VMatrixT4nrf translation;
	translation.Translate( VVector3nrf( size.width * 0.5f, size.height * 0.5f, 0.0f ) );
	VMatrixT4nrf matrix;
	translation.Multiply( matrix, scaling ); // scale first, then move
	// A quad keeps its size from frame to frame: setting the same matrix again would only post a
	// change of the helper every pass of every frame.
	const VMatrixT4nrf current = helper->GetTransformMatrix();
	if ( std::memcmp( current.m, matrix.m, sizeof( matrix.m ) ) != 0 ) {
		helper->SetTransformMatrix( matrix );
	}
	helper->UpdateWorldMatrices();
}

// ---------------------------------------------------------------------------------------------
// textures

// The paths are read under one hold of the material: a draw binds every slot, most of them empty.
void DX11_RenderingContext::BindMaterialTextures( int32_t pass, VStrongRef<VMaterialObj> material ) {
	static_assert( kTextureSlots == uint32_t( VMaterialObj::kTextureCount ) );
	VString paths[VMaterialObj::kTextureCount];
	if ( material.IsValid() ) {
		material->GetTexturePaths( paths );
	}
	for ( uint32_t slot = 0; slot < kTextureSlots; ++slot ) {
		BindTexturePath( slot, int32_t( slot ), pass, material, paths[slot] );
	}
}

void DX11_RenderingContext::BindMaterialTexture( uint32_t slot, int32_t index, int32_t pass, const VStrongRef<VMaterialObj> &material ) {
	BindTexturePath( slot, index, pass, material, material.IsValid() ? material->GetTexturePath( index ) : VString() );
}

void DX11_RenderingContext::BindTexturePath(
	uint32_t slot, int32_t index, int32_t pass, const VStrongRef<VMaterialObj> &material, const VString &path ) {
	ID3D11ShaderResourceView *view = nullptr;
	if ( material.IsValid() && !path.IsEmpty() ) {
		bool helperName = false;
		view = FindHelperTarget( pass, path, &helperName );
		if ( !helperName ) {
			const VStrongRef<DX11_Texture> texture( GetRenderingObjFor( material->GetTexture( index ) ) );
			view = texture.IsValid() ? texture->GetView() : nullptr;
		}
	}
	SetShaderResource( slot, view );
}

// The renderer's own targets by name; a named target the context does not have gives no view,
// nor does the shadow map while it is being drawn.
ID3D11ShaderResourceView *DX11_RenderingContext::FindHelperTarget( int32_t pass, const VString &path, bool *isHelperName ) {
	bool helper = false;
	ID3D11ShaderResourceView *view = nullptr;
	const auto colourView = []( const ColorTargetRef &target ) { return target.IsValid() ? target->GetColorView() : nullptr; };
	if ( !path.IsEmpty() ) {
		helper = true;
		if ( path == RendererSharedNames::shadowMap0 ) {
			view = pass != RenderPass_Shadow && shadowMap.IsValid() ? shadowMap->GetDepthView() : nullptr;
		} else if ( path == RendererSharedNames::colorPickRenderTexture ) {
			view = colourView( ColorTargetRef( colorPickTarget ) );
		} else if ( path == RendererSharedNames::colorPickSmallRenderTexture ) {
			view = colourView( ColorTargetRef( colorPickSmallTarget ) );
		} else if ( path == RendererSharedNames::normalMapTexture ) {
			view = colourView( normalMapTarget );
		} else if ( path == RendererSharedNames::defLightAccDiffTexture ) {
			view = colourView( lightDiffuseTarget );
		} else if ( path == RendererSharedNames::defLightAccSpecTexture ) {
			view = colourView( lightSpecularTarget );
		} else {
			helper = false;
			for ( uint32_t index = 0; index < kGBufferCount && !helper; ++index ) {
				if ( path == RendererSharedNames::defGBufferTexture[index] ) {
					helper = true;
					view = colourView( gBufferTargets[index] );
				}
			}
		}
		if ( !helper && effectChain.IsValid() ) {
			view = effectChain->FindEffectTarget( uint32_t( pass ), path, &helper );
		}
	}
	if ( isHelperName != nullptr ) {
		*isHelperName = helper;
	}
	return view;
}

} // namespace REN_NAMESPACE
