/*
 * Builds, serves and tears down the device side of a render window. Construction makes the window
 * and an empty main target; Initialize then reads the settings, creates the device and swap chain,
 * and makes buffers, states and samplers on them, so nothing device-bound may come earlier. The
 * helper models arrive later through callbacks, which clone them and set up the effects. Binding
 * goes through small caches that skip a state already bound. The filters at the end decide, object
 * by object, which render list a scene walk fills and whether it goes below that object.
 */
#include "ren_renderingcontext.h"

#include <cfloat>
#include <cstring>
#include <utility>

#include "engine/base/renderersharednames.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/render/vdisplaysettings.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vtransformobj.h"
#include "engine/world/vworld.h"
#include "ren_effect_debug.h"
#include "ren_effect_dof.h"
#include "ren_effect_hdr.h"
#include "ren_effect_print_screen.h"
#include "ren_effect_ssao.h"
#include "ren_mesh.h"
#include "ren_objcall.h"
#include "ren_stages.h"
#include "ren_texture.h"
#include "vcore/logs/vcore.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const RenderingcontextSource = "src\\ren_renderingcontext";

// scene flags the filters read
constexpr uint32_t kFlagOrthographic = VBasicObj::Orthographic;
constexpr uint32_t kFlagHidden = VBasicObj::Hidden;
constexpr uint32_t kFlagHiddenTree = VBasicObj::HiddenTree;

// the helper models
const char16_t *const kBoundingBoxModel = u"/data/Helpers/bounding_box.mdl";
const char16_t *const kScreenQuadModel = u"/data/Helpers/render_target_yup.mdl";
constexpr uint32_t kHelperLoadFlags = LoadFlag_KeepPresent | LoadFlag_MainThread;

// The flag word, with the subtree hidden below a hidden tree.
uint32_t ReadFlags( bool *descend, VBasicObj &object ) {
	// The descend flag is only cleared here and never set, so the walk must supply its starting
	// value. A null pointer is accepted from a caller that doesn't care about the subtree.
	const uint32_t flags = object.GetFlags();
	if ( ( flags & kFlagHiddenTree ) != 0 && descend != nullptr ) {
		*descend = false;
	}
	return flags;
}

// A mesh geometry object, the class every walk meets most, is told by its class id alone.
bool IsPathfinding( VBasicObj &object ) {
	return object.GetClassId() != VMGeometryObj::ClassId() && VExactOrDynamicCast<VPathfindingGeometryObj>( &object ) != nullptr;
}

} // namespace

// The base gets only a weak reference to the world, so a context doesn't keep its world alive. No
// device exists after construction; Initialize makes it.
DX11_RenderingContext::DX11_RenderingContext( wxWindow *parent, bool mainContext, VStrongRef<VWorld> world )
	: VRenderingContext( mainContext, VWeakRef<VWorld>( world ) ) {
	// The parameter is a strong reference that would otherwise last to the end of the constructor;
	// from here on the world is reached through GetWorld, which can come back empty.
	world.Release();
	// Both clocks start at the same reading, so the first frame measures from the construction of
	// the context and not from zero.
	previousFrameTime = GetMonotonicMilliseconds();
	secondClock = previousFrameTime;
	// the device draws every pixel of the window; the toolkit paints nothing
	SetBackgroundStyle( wxBG_STYLE_PAINT );
	// The window base was default-constructed, so the native window comes into being only with
	// this call. It has to exist before Initialize, which hands its handle to the swap chain.
	wxWindow::Create( parent, wxID_ANY, wxDefaultPosition, wxSize( 1280, 720 ), 0, "panel" );
	mainTarget.Reset( new DX11_FullTarget() );
	BindWindowEvents();
}

// Teardown runs from users to owners: bindings go first, then targets and helpers, then buffers,
// samplers and states, and the device last. The immediate context fetched on the way is used until
// the device is detached, so that step has to stay behind all the unbinding.
DX11_RenderingContext::~DX11_RenderingContext() {
	ResetPipeline();
	effectChain.Release();
	shadowHelper.Release();
	for ( TransformRef &helper : helpers ) {
		helper.Release();
	}
	shadowMap.Release();
	normalMapTarget.Release();
	for ( ColorTargetRef &target : gBufferTargets ) {
		target.Release();
	}
	lightDiffuseTarget.Release();
	lightSpecularTarget.Release();
	colorPickTarget.Release();
	colorPickSmallTarget.Release();
	orthographicCamera.Release();
	boundColorTarget.Release();
	boundDepthTarget.Release();
	mainTarget.Release();
	for ( int32_t slot = ConstantBuffer_Count - 1; slot >= 0; --slot ) {
		DX11_Release( constantBuffers[slot] );
	}
	// The writer is told to forget whenever the buffers change, here and after creation, so that
	// it doesn't take an earlier upload for the content of another buffer.
	constantWriter.ForgetUploads();
	ID3D11DeviceContext *immediate = GetImmediateContext();
	for ( int32_t slot = kSamplerCount - 1; slot >= 0; --slot ) {
		DX11_Release( samplers[slot] );
		if ( immediate != nullptr ) {
			ID3D11SamplerState *none = nullptr;
			// Releasing our reference leaves the sampler bound, since the device context holds its
			// own; binding null on the same stages CreateSamplers used lets it go.
			SetSamplersOn( immediate, kBuildLevel.samplerStages, slot, 1, &none );
		}
	}
	if ( immediate != nullptr && boundDepthStencilState != nullptr ) {
		immediate->OMSetDepthStencilState( nullptr, 0 );
	}
	if ( immediate != nullptr && boundBlendState != nullptr ) {
		immediate->OMSetBlendState( nullptr, nullptr, 0xFFFFFFFF );
	}
	// The two caches only point at states owned by other fields, so they are set to null and not
	// released. This comes before ReleaseStates, which would leave them pointing at freed objects.
	boundDepthStencilState = nullptr;
	boundBlendState = nullptr;
	ReleaseStates();
	if ( immediate != nullptr ) {
		ID3D11RenderTargetView *noTarget = nullptr;
		immediate->OMSetDepthStencilState( nullptr, 1 );
		immediate->OMSetRenderTargets( 1, &noTarget, nullptr );
		immediate->ClearState();
		// Direct3D 11 may put off destroying objects whose last reference is gone; the flush after
		// ClearState lets it finish that work while the context is still there.
		immediate->Flush();
	}
	AttachDevice( nullptr, nullptr );
	DX11_Release( swapChain );
}

// Only the rasterizer state is unbound here; the destructor has already unbound the blend and
// depth states. The immediate context is null when device creation failed, and the releases still
// run then.
void DX11_RenderingContext::ReleaseStates() {
	ID3D11DeviceContext *immediate = GetImmediateContext();
	DX11_Release( blend );
	DX11_Release( defBlend );
	if ( immediate != nullptr ) {
		immediate->RSSetState( nullptr );
	}
	DX11_Release( normalDepthTest );
	DX11_Release( disabledDepthTestAndWrite );
	DX11_Release( disabledDepthWrite );
	DX11_Release( disabledDepthTest );
	for ( int32_t index = Rasterizer_Count - 1; index >= 0; --index ) {
		DX11_Release( rasterizerStates[index] );
	}
}

// ---------------------------------------------------------------------------------------------
// initialisation

// A context whose device could not be made stops here; one whose world is gone has its states
// and buffers but no camera and no helpers. The window takes the focus only when all is done.
void DX11_RenderingContext::Initialize() {
	// The settings come first because the swap chain description takes its size and refresh rate
	// from them, and the viewport below takes the same size.
	ReadSettings();
	if ( !CreateDeviceAndSwapChain() ) {
		return;
	}
	const D3D11_VIEWPORT viewport = { 0.0f, 0.0f, GetScreenWidth(), GetScreenHeight(), 0.0f, 1.0f };
	GetImmediateContext()->RSSetViewports( 1, &viewport );
	// A constant buffer that can't be made is logged and initialisation goes on, whereas a missing
	// state or sampler ends it on the next line.
	CreateConstantBuffers();
	if ( !CreateRasterizerStates() || !CreateDepthStencilStates() || !CreateBlendStates() || !CreateSamplers() ) {
		return;
	}
	const VStrongRef<VWorld> world = GetWorld();
	if ( !world.IsValid() ) {
		REN_LOG( 3, RenderingcontextSource, "Failed to lock the world pointer!" );
		return;
	}
	orthographicCamera.Reset( new VCameraObj( VWeakRef<VWorld>( world ) ) );
	if ( !orthographicCamera.IsValid() ) {
		REN_LOG( 3, RenderingcontextSource, "Failed to create orthographic camera!" );
		return;
	}
	orthographicCamera->SetCameraFlags( VCameraObj::OrthoView );
	// With near at -1 and far at 1, geometry placed at depth 0 lies in the middle of the range and
	// not on one of its planes.
	orthographicCamera->SetNearDistance( -1.0f );
	orthographicCamera->SetFarDistance( 1.0f );
	// The chain must exist before the models are requested: OnScreenQuadLoaded initialises the
	// effects only if it finds a chain, and nothing here asks for the quad a second time.
	CreateEffectChain();
	RequestHelperModels( *world );
	SetFocus();
}

// The effects in the order the frame runs them.
void DX11_RenderingContext::CreateEffectChain() {
	effectChain.Release();
	// The effects are added without their screen quad; they get it through InitEffects once that
	// model has loaded.
	effectChain.Reset( new DX11_EffectChain() );
	effectChain->AddEffect( VStrongRef<DX11_Effect>( new DX11_Effect_SSAO() ) );
	effectChain->AddEffect( VStrongRef<DX11_Effect>( new DX11_Effect_DepthOfField() ) );
	effectChain->AddEffect( VStrongRef<DX11_Effect>( new DX11_Effect_Hdr() ) );
	effectChain->AddEffect( VStrongRef<DX11_Effect>( new DX11_Effect_PrintScreen() ) );
	effectChain->AddEffect( VStrongRef<DX11_Effect>( new DX11_Effect_Debug() ) );
}

// The program's display settings, through the source it installed.
void DX11_RenderingContext::ReadSettings() {
	const VDisplaySettings settings = ReadDisplaySettings();
	syncInterval = settings.verticalSync ? 1 : 0;
	refreshRate = uint32_t( settings.refreshRate );
	// The base version is named explicitly so that this class's own override doesn't run while
	// there is no device yet.
	VRenderingContext::SetScreenSize( float( settings.width ), float( settings.height ) );
}

// Hardware first, then WARP, then the reference driver; a fallback is worth a warning.
bool DX11_RenderingContext::CreateDeviceAndSwapChain() {
	DXGI_SWAP_CHAIN_DESC desc = {};
	desc.BufferDesc.Width = uint32_t( GetScreenWidth() );
	desc.BufferDesc.Height = uint32_t( GetScreenHeight() );
	// The rate is a fraction, numerator over denominator: a setting of 75 becomes 75/1, or 75 Hz.
	desc.BufferDesc.RefreshRate = { refreshRate, 1 };
	desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
	desc.SampleDesc = { 1, 0 };
	desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
	desc.BufferCount = 1;
	desc.OutputWindow = OutputWindow();
	desc.Windowed = TRUE;
	desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;

	const D3D_DRIVER_TYPE drivers[] = { D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP, D3D_DRIVER_TYPE_REFERENCE };
	// Only this one feature level is offered, so a driver that can't reach it fails the call
	// instead of returning a weaker device, and the loop moves on to the next driver type.
	const D3D_FEATURE_LEVEL wanted = kBuildLevel.featureLevel;
	for ( size_t index = 0; index < std::size( drivers ); ++index ) {
		ID3D11Device *device = nullptr;
		ID3D11DeviceContext *immediate = nullptr;
		D3D_FEATURE_LEVEL obtained = D3D_FEATURE_LEVEL( 0 );
		const HRESULT result = D3D11CreateDeviceAndSwapChain(
			nullptr, drivers[index], nullptr, 0, &wanted, 1, D3D11_SDK_VERSION, &desc, &swapChain, &device, &obtained, &immediate );
		if ( SUCCEEDED( result ) && obtained >= wanted ) {
			// The device owner must take hold of both objects before the local references from the
			// creation call are given back; the other order could destroy the device.
			AttachDevice( device, immediate );
			immediate->Release();
			device->Release();
			if ( index != 0 ) {
				REN_LOG( 2, RenderingcontextSource, "Driver doesn't have hardware acceleration!" );
			}
			return true;
		}
		// A call can succeed and still be turned down for its feature level, so everything it may
		// have produced is released. The swap chain is a field, and it has to be null again before
		// the next driver writes to it.
		DX11_Release( immediate );
		DX11_Release( device );
		DX11_Release( swapChain );
	}
	REN_LOG( 3, RenderingcontextSource, "Failed to create device and swap chain!" );
	return false;
}

// Names, sizes and slots share the order of the ConstantBuffer enum, so a new buffer needs an
// entry in each. Direct3D requires every constant buffer size to be a multiple of 16 bytes.
void DX11_RenderingContext::CreateConstantBuffers() {
	static const char *const names[ConstantBuffer_Count] = { "global", "material", "lights", "shadows", "bones", "screen info" };
	for ( uint32_t slot = 0; slot < ConstantBuffer_Count; ++slot ) {
		DX11_Release( constantBuffers[slot] );
		// Dynamic usage with CPU write access is what allows each update to map the buffer with
		// discard; a default-usage buffer couldn't be mapped that way.
		if ( !CreateBuffer( &constantBuffers[slot], D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE,
				 kConstantBufferSizes[slot], nullptr, false ) ) {
			REN_LOG( 3, RenderingcontextSource, "Failed to create %S constant buffer!", names[slot] );
		}
	}
	constantWriter.ForgetUploads();
}

// The two tables are indexed by the RasterizerState enum and must keep its order: index 2, for
// instance, is solid fill with back faces culled.
bool DX11_RenderingContext::CreateRasterizerStates() {
	static const D3D11_FILL_MODE fills[Rasterizer_Count] = { D3D11_FILL_SOLID, D3D11_FILL_SOLID, D3D11_FILL_SOLID, D3D11_FILL_WIREFRAME };
	static const D3D11_CULL_MODE culls[Rasterizer_Count] = { D3D11_CULL_NONE, D3D11_CULL_FRONT, D3D11_CULL_BACK, D3D11_CULL_NONE };
	for ( uint32_t index = 0; index < Rasterizer_Count; ++index ) {
		DX11_Release( rasterizerStates[index] );
		D3D11_RASTERIZER_DESC desc = {};
		desc.FillMode = fills[index];
		desc.CullMode = culls[index];
		// Triangles wound counter-clockwise on screen count as front faces, so the cull-back state
		// drops the clockwise ones. Meshes with the other winding would show their insides.
		desc.FrontCounterClockwise = TRUE;
		// The bias grows with the steepness of the surface: a depth slope of 0.01 per pixel moves
		// the depth by 0.02, while a surface facing the viewer isn't moved. It applies to all four
		// states, so their depths stay comparable.
		desc.SlopeScaledDepthBias = 2.0f;
		// Without depth clipping, geometry in front of the near plane or behind the far plane
		// isn't cut off; its depth is clamped to the viewport range instead.
		desc.DepthClipEnable = FALSE;
		if ( FAILED( GetDevice()->CreateRasterizerState( &desc, &rasterizerStates[index] ) ) ) {
			REN_LOG( 3, RenderingcontextSource, "Failed to create rasterizer state!" );
			return false;
		}
	}
	// Back-face culling is the state in force until a draw picks another.
	GetImmediateContext()->RSSetState( rasterizerStates[Rasterizer_SolidCullBack] );
	return true;
}

bool DX11_RenderingContext::CreateDepthStencilStates() {
	struct Kind {
		// Each row points at the field it fills, so the loop can release the old state and create
		// the new one in place.
		ID3D11DepthStencilState **state;
		BOOL depthEnable;
		D3D11_DEPTH_WRITE_MASK writeMask;
		const char *name;
	};
	const Kind kinds[] = {
		{ &normalDepthTest, TRUE, D3D11_DEPTH_WRITE_MASK_ALL, "normalDepthTest" },
		{ &disabledDepthTest, FALSE, D3D11_DEPTH_WRITE_MASK_ALL, "disabledDepthTest" },
		{ &disabledDepthWrite, TRUE, D3D11_DEPTH_WRITE_MASK_ZERO, "disabledDepthWrite" },
		{ &disabledDepthTestAndWrite, FALSE, D3D11_DEPTH_WRITE_MASK_ZERO, "disabledDepthTestAndWrite" },
	};
	for ( const Kind &kind : kinds ) {
		DX11_Release( *kind.state );
		D3D11_DEPTH_STENCIL_DESC desc = {};
		desc.DepthEnable = kind.depthEnable;
		desc.DepthWriteMask = kind.writeMask;
		// Equal depth passes, so a later pass can draw the same surface again: a pixel at 0.5 over
		// a stored 0.5 is kept, where a plain less-than would reject it.
		desc.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
		desc.StencilEnable = FALSE;
		desc.StencilReadMask = 0xFF;
		desc.StencilWriteMask = 0xFF;
		// With the stencil test off these operations have no effect; they are filled in because a
		// zeroed description holds no valid operation or comparison value.
		desc.FrontFace = { D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS };
		desc.BackFace = desc.FrontFace;
		if ( FAILED( GetDevice()->CreateDepthStencilState( &desc, kind.state ) ) ) {
			REN_LOG( 3, RenderingcontextSource, "Failed to %S stencil state!", kind.name );
			return false;
		}
	}
	return true;
}

bool DX11_RenderingContext::CreateBlendStates() {
	struct Kind {
		ID3D11BlendState **state;
		BOOL independent;
		D3D11_BLEND source, destination, sourceAlpha, destinationAlpha;
		const char *message;
	};
	// The first row mixes by source alpha: colour 0.8 with alpha 0.25 over 0.4 gives 0.2 + 0.3 =
	// 0.5, and the stored alpha becomes 0 because both alpha factors are zero. The second row
	// adds, so 0.3 over 0.4 gives 0.7, which lets contributions pile up in a target.
	const Kind kinds[] = {
		{ &blend, FALSE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_ZERO, D3D11_BLEND_ZERO, "blend" },
		{ &defBlend, TRUE, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_ONE, "defBlend" },
	};
	for ( const Kind &kind : kinds ) {
		DX11_Release( *kind.state );
		D3D11_BLEND_DESC desc = {};
		desc.AlphaToCoverageEnable = FALSE;
		desc.IndependentBlendEnable = kind.independent;
		// Without independent blending Direct3D reads only the first entry; with it, each target
		// uses its own. Filling all of them alike makes one loop serve both rows.
		for ( D3D11_RENDER_TARGET_BLEND_DESC &target : desc.RenderTarget ) {
			target.BlendEnable = TRUE;
			target.SrcBlend = kind.source;
			target.DestBlend = kind.destination;
			target.BlendOp = D3D11_BLEND_OP_ADD;
			target.SrcBlendAlpha = kind.sourceAlpha;
			target.DestBlendAlpha = kind.destinationAlpha;
			target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
			target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
		}
		if ( FAILED( GetDevice()->CreateBlendState( &desc, kind.state ) ) ) {
			if ( kind.state == &blend ) {
				REN_LOG( 3, RenderingcontextSource, "Failed to create blend state!" );
			} else {
				REN_LOG( 3, RenderingcontextSource, "Failed to create defBlend state!" );
			}
			return false;
		}
	}
	return true;
}

// 0 wraps with trilinear filtering, 1 is a point sampler with a white border, 2 compares
// (shadow lookups).
bool DX11_RenderingContext::CreateSamplers() {
	struct Kind {
		D3D11_FILTER filter;
		D3D11_TEXTURE_ADDRESS_MODE address;
		uint32_t anisotropy;
		D3D11_COMPARISON_FUNC compare;
		float border;
		float maxLod;
	};
	// Slot 1 has a maximum level of 0, which holds it to the largest mip, and its border of 1
	// means a lookup at u = 1.2 reads white. The other two slots may reach every mip level.
	const Kind kinds[kSamplerCount] = {
		{ D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_WRAP, 1, D3D11_COMPARISON_ALWAYS, 0.0f, D3D11_FLOAT32_MAX },
		{ D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER, 0, D3D11_COMPARISON_ALWAYS, 1.0f, 0.0f },
		{ D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, 1, D3D11_COMPARISON_LESS, 0.0f, D3D11_FLOAT32_MAX },
	};
	for ( uint32_t slot = 0; slot < kSamplerCount; ++slot ) {
		DX11_Release( samplers[slot] );
		const Kind &kind = kinds[slot];
		D3D11_SAMPLER_DESC desc = {};
		desc.Filter = kind.filter;
		desc.AddressU = desc.AddressV = desc.AddressW = kind.address;
		desc.MipLODBias = 0.0f;
		desc.MaxAnisotropy = kind.anisotropy;
		desc.ComparisonFunc = kind.compare;
		for ( float &channel : desc.BorderColor ) {
			channel = kind.border;
		}
		desc.MinLOD = 0.0f;
		desc.MaxLOD = kind.maxLod;
		if ( FAILED( GetDevice()->CreateSamplerState( &desc, &samplers[slot] ) ) ) {
			REN_LOG( 3, RenderingcontextSource, "Failed to create sampler state!" );
			return false;
		}
		// Each sampler is bound as soon as it is made, to the register of its own index and only
		// on the stages this build feeds.
		SetSamplersOn( GetImmediateContext(), kBuildLevel.samplerStages, slot, 1, &samplers[slot] );
	}
	return true;
}

// Both completions run on the main thread through a weak reference, so a context released
// while a model loads is never called.
void DX11_RenderingContext::RequestHelperModels( VWorld &world ) {
	// A strong reference in the callbacks would keep a closed context alive until the loads end.
	// Each callback locks the weak one and so holds the context just while it runs.
	const VWeakRef<DX11_RenderingContext> self{ VStrongRef<DX11_RenderingContext>( SelfContext() ) };
	world.LoadComplexObjAsync(
		VString( kBoundingBoxModel ), kHelperLoadFlags, VWorld::ComplexCompletion( [self]( VStrongRef<VComplexObj> model ) {
			if ( const VStrongRef<DX11_RenderingContext> context = self.Lock(); context.IsValid() ) {
				context->OnBoundingBoxLoaded( std::move( model ) );
			}
		} ) );
	// The two loads are independent and may finish in either order, so for a while some helpers
	// can be there and others empty.
	world.LoadComplexObjAsync(
		VString( kScreenQuadModel ), kHelperLoadFlags, VWorld::ComplexCompletion( [self]( VStrongRef<VComplexObj> model ) {
			if ( const VStrongRef<DX11_RenderingContext> context = self.Lock(); context.IsValid() ) {
				context->OnScreenQuadLoaded( std::move( model ) );
			}
		} ) );
}

namespace {

// An unattached copy of a helper model with its helper material; it belongs to no world map, the
// frame fits it to the screen or to a light and draws it itself.
VStrongRef<VTransformObj> CloneHelper( VComplexObj &model, const char *materialName ) {
	// Every helper gets a clone of its own because each carries a different material and is placed
	// separately. If cloning fails, the empty reference is returned and no material is set.
	VStrongRef<VTransformObj> clone( model.CloneTree( 0 ) );
	if ( clone.IsValid() ) {
		ApplyObjCall( VStrongRef<VBasicObj>( clone ), MakeSetMaterialCall( RendererSharedNames::helpersMaterialPack, materialName ) );
	}
	return clone;
}

} // namespace

// A model whose file could not be read is still handed over by the registry: it holds no
// helper, and the helpers stay empty.
void DX11_RenderingContext::OnBoundingBoxLoaded( VStrongRef<VComplexObj> model ) {
	if ( !model.IsValid() || model->HasLoadFailed() ) {
		return;
	}
	// The point-like lights use a box as their volume, while the lights that reach the whole view
	// use the screen quad loaded separately.
	helpers[Helper_OmniLight] = CloneHelper( *model, "DefOmniLight" );
	helpers[Helper_SpotLight] = CloneHelper( *model, "DefSpotLight" );
}

void DX11_RenderingContext::OnScreenQuadLoaded( VStrongRef<VComplexObj> model ) {
	if ( !model.IsValid() || model->HasLoadFailed() ) {
		return;
	}
	// The effects receive the loaded model itself, whereas the helpers below are clones with their
	// materials replaced.
	if ( effectChain.IsValid() ) {
		effectChain->InitEffects( VStrongRef<VBasicObj>( model ) );
	}
	shadowHelper = CloneHelper( *model, "shadowHelper" );
	helpers[Helper_AmbientLight] = CloneHelper( *model, "DefAmbientLight" );
	helpers[Helper_DirectionalLight] = CloneHelper( *model, "DefDirectionalLight" );
	helpers[Helper_LightProcess] = CloneHelper( *model, "DefLightProcess" );
}

// ---------------------------------------------------------------------------------------------
// factory, states and constant buffers

VStrongRef<VRenderingObj> DX11_RenderingContext::CreateRenderingObj( uint32_t kind, VGeneralObj *resource ) {
	return NewRenderingObj( kind, resource );
}

// Shader stages and layouts (kinds 2 and 4) come with the shader support; shader groups (kind 3)
// have no GPU object of their own.
VStrongRef<VRenderingObj> DX11_RenderingContext::NewRenderingObj( uint32_t kind, VGeneralObj *resource ) {
	// Without a resource the answer is an empty reference, given before the kind is looked at.
	if ( resource == nullptr ) {
		return VStrongRef<VRenderingObj>();
	}
	return DX11_NewRenderingObj( kind, resource );
}

// The cache is right only while every blend change goes through here: a state bound directly on
// the device context would go unnoticed, and the next request for the remembered state would be
// skipped. A null state brings back Direct3D's default.
void DX11_RenderingContext::SetBlendState( ID3D11BlendState *state ) {
	if ( state == boundBlendState || GetImmediateContext() == nullptr ) {
		return;
	}
	// A null blend factor means 1 in each channel, and the full mask lets every sample through.
	GetImmediateContext()->OMSetBlendState( state, nullptr, 0xFFFFFFFF );
	boundBlendState = state;
}

// It follows the same rule as the blend cache. The cached pointer holds no reference, so a bound
// state must stay alive until another takes its place.
void DX11_RenderingContext::SetDepthStencilState( ID3D11DepthStencilState *state ) {
	if ( state == boundDepthStencilState || GetImmediateContext() == nullptr ) {
		return;
	}
	GetImmediateContext()->OMSetDepthStencilState( state, 0 );
	boundDepthStencilState = state;
}

void DX11_RenderingContext::SetPrimitiveTopology( uint32_t topology ) {
	if ( topology == boundTopology || GetImmediateContext() == nullptr ) {
		return;
	}
	GetImmediateContext()->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY( topology ) );
	// The cache starts at 0, Direct3D's undefined topology, so the first real topology is always
	// sent.
	boundTopology = topology;
}

void DX11_RenderingContext::BindConstantBuffers() {
	ID3D11DeviceContext *immediate = GetImmediateContext();
	if ( immediate == nullptr ) {
		return;
	}
	// stage by stage, each buffer to its own register
	for ( const uint32_t stage : { StageBit_Vertex, StageBit_Hull, StageBit_Domain, StageBit_Geometry, StageBit_Pixel } ) {
		// The stage test sits in the loop condition, so a stage this build doesn't feed gets no
		// turn at all. The slot number is also the shader register: slot 4, the bones, lands in
		// b4.
		for ( uint32_t slot = 0; ( kBuildLevel.constantBufferStages & stage ) != 0 && slot < ConstantBuffer_Count; ++slot ) {
			SetConstantBuffersOn( immediate, stage, slot, 1, &constantBuffers[slot] );
		}
	}
}

void DX11_RenderingContext::UnbindConstantBuffers() {
	ID3D11DeviceContext *immediate = GetImmediateContext();
	if ( immediate == nullptr ) {
		return;
	}
	ID3D11Buffer *none = nullptr;
	// Eight slots are cleared although only six buffers exist, so anything bound to b6 or b7 goes
	// too. All stages are passed in one mask here.
	for ( uint32_t slot = 0; slot < 8; ++slot ) {
		SetConstantBuffersOn( immediate, kBuildLevel.constantBufferStages, slot, 1, &none );
	}
}

// ---------------------------------------------------------------------------------------------
// scene filters

bool DX11_RenderingContext_FilterScene( bool *descend, VStrongRef<VBasicObj> object, const VMatrixT4nrf * ) {
	if ( !object.IsValid() ) {
		return false;
	}
	// The flags are read before the verdict, because the walk needs the descend answer even for an
	// object that is turned down. An object that is merely hidden is left out while its children
	// are still visited.
	const uint32_t flags = ReadFlags( descend, *object );
	return ( flags & ( kFlagHiddenTree | kFlagHidden | kFlagOrthographic ) ) == 0 && !IsPathfinding( *object );
}

bool DX11_RenderingContext_FilterPathfinding( bool *descend, VStrongRef<VBasicObj> object, const VMatrixT4nrf * ) {
	if ( !object.IsValid() ) {
		return false;
	}
	const uint32_t flags = ReadFlags( descend, *object );
	// This is the counterpart of the scene filter: an object that is neither hidden nor
	// orthographic is accepted by exactly one of the two.
	return ( flags & ( kFlagHiddenTree | kFlagHidden | kFlagOrthographic ) ) == 0 && IsPathfinding( *object );
}

bool DX11_RenderingContext_FilterOrthographic( bool *descend, VStrongRef<VBasicObj> object, const VMatrixT4nrf * ) {
	if ( !object.IsValid() ) {
		return false;
	}
	const uint32_t flags = ReadFlags( descend, *object );
	// The orthographic flag is required here and refused by the two filters above, so no object is
	// in both the overlay and the main scene. A pathfinding object with that flag is accepted by
	// none of the three.
	return ( flags & kFlagOrthographic ) != 0 && ( flags & ( kFlagHiddenTree | kFlagHidden ) ) == 0 && !IsPathfinding( *object );
}

// Classes are compared exactly: a spot light or a class derived from mesh geometry is no caster.
bool DX11_RenderingContext_FilterShadowCasters( bool *descend, VStrongRef<VBasicObj> object, const VMatrixT4nrf * ) {
	if ( !object.IsValid() ) {
		return false;
	}
	const uint32_t flags = ReadFlags( descend, *object );
	if ( ( flags & ( kFlagHiddenTree | kFlagHidden | kFlagOrthographic ) ) != 0 ) {
		return false;
	}
	const uint64_t classId = object->GetClassId();
	// The class id has already matched, so the cast below can't yield null. Mesh geometry
	// qualifies by its own shadow flag.
	if ( classId == VMGeometryObj::ClassId() ) {
		return ( dynamic_cast<VMGeometryObj *>( object.Get() )->GetGeometryFlags() & VGeometryObj::CastsShadows ) != 0;
	}
	if ( classId == VLightObj::ClassId() || classId == VAmbientLightObj::ClassId() || classId == VDirectionalLightObj::ClassId() ||
		 classId == VOmniLightObj::ClassId() ) {
		// Lights go into the same list as the meshes that cast shadows, each on the strength of
		// its own flag; every other class falls through to false.
		return ( dynamic_cast<VLightObj *>( object.Get() )->GetLightFlags() & VLightObj::CastsShadows ) != 0;
	}
	return false;
}

// The flag is only ever raised, so whoever waits on it must clear it first and keep it alive until
// the request completes. Null is ignored.
void DX11_RenderingContext_SetDoneFlag( bool *flag ) {
	if ( flag != nullptr ) {
		*flag = true;
	}
}

} // namespace REN_NAMESPACE
