#pragma once
// The Direct3D 11 rendering context: at once the render window of a view (a child window of the
// GUI toolkit) and the owner of one Direct3D 11 device with its swap chain on that window, its
// fixed pipeline states, six constant buffers, render targets and helper objects. Initialize
// makes the device side; the window forwards its mouse, keyboard, focus and size events to the
// world as messages (ren_renderingcontext_window.cpp). Target binding and clearing live in
// ren_renderingcontext_targets.cpp.
//
// The context is owned by the renderer's list of contexts; the view window that shows it
// releases it through the renderer before the toolkit destroys the parent window.
// Every operation runs on the main thread and checks the device.
#include <cstdint>

#include <d3d11.h>

#include <wx/timer.h>
#include <wx/window.h>

#include "engine/geometry/vgeometryobj.h"
#include "engine/render/vfrustum.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/render/vrenderlist.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vtransformobj.h"
#include "ren_build.h"
#include "ren_constantbuffers.h"
#include "ren_deviceowner.h"
#include "ren_effectchain.h"
#include "ren_target.h"
#include "vcore/strings/vstring.h"

class wxMouseEvent;
class wxKeyEvent;
class wxFocusEvent;
class wxSizeEvent;
class wxMouseCaptureLostEvent;
class wxTimerEvent;

namespace REN_NAMESPACE {

class DX11_RenderingContext : public VGE::VRenderingContext, public wxWindow, public DX11_DeviceOwner {
public:
	// constant buffer slots b0-b5 and their sizes in bytes
	enum ConstantBuffer : uint32_t {
		ConstantBuffer_Global,
		ConstantBuffer_Material,
		ConstantBuffer_Lights,
		ConstantBuffer_Shadows,
		ConstantBuffer_Bones,
		ConstantBuffer_ScreenInfo,
		ConstantBuffer_Count
	};
	static constexpr const uint32_t ( &kConstantBufferSizes )[ConstantBuffer_Count] = DX11_ConstantBuffers::kSizes;
	enum RasterizerState : uint32_t {
		Rasterizer_SolidCullNone,
		Rasterizer_SolidCullFront,
		Rasterizer_SolidCullBack,
		Rasterizer_WireframeCullNone,
		Rasterizer_Count
	};
	static constexpr uint32_t kSamplerCount = 3;
	static constexpr uint32_t kGBufferCount = 4;
	// the helper clones, in field order
	enum Helper : uint32_t {
		Helper_AmbientLight,
		Helper_DirectionalLight,
		Helper_OmniLight,
		Helper_SpotLight,
		Helper_LightProcess,
		Helper_Count
	};
	// the screen-sized targets and the pick targets, for the seam that gives them to the context
	enum ScreenTarget : uint32_t {
		Target_ColorPick,
		Target_ColorPickSmall,
		Target_NormalMap,
		Target_GBuffer0,
		Target_GBuffer1,
		Target_GBuffer2,
		Target_GBuffer3,
		Target_LightDiffuse,
		Target_LightSpecular,
		ScreenTarget_Count
	};

	using ColorTargetRef = VGE::VStrongRef<DX11_ColorTarget>;
	using DepthTargetRef = VGE::VStrongRef<DX11_DepthTarget>;
	using FullTargetRef = VGE::VStrongRef<DX11_FullTarget>;
	using TransformRef = VGE::VStrongRef<VGE::VTransformObj>;

	DX11_RenderingContext( wxWindow *parent, bool mainContext, VGE::VStrongRef<VGE::VWorld> world );
	~DX11_RenderingContext() override; // the pipeline reset, then every object in reverse

	// rendering-context slots
	bool IsLost() override { return lost; }
	void Initialize() override;
	uint64_t GetFeatureValue() override { return kBuildLevel.featureValue; }
	ID3D11Device *GetDevice() override { return DX11_DeviceOwner::GetDevice(); }
	ID3D11DeviceContext *GetDeviceContext() override { return GetImmediateContext(); }
	// clang-format off
	void					SetScreenSize( float width, float height ) override;
	void					SetFocus() override;
	void					CaptureMouse( bool hideCursor ) override;
	void					ReleaseMouse() override;
	void					WarpPointer( VGE::VMsgPoint point ) override;
	VGE::VStrongRef<VGE::VRenderingObj> CreateRenderingObj( uint32_t kind, VGE::VGeneralObj *resource ) override;
	// the factory: the GPU object of a resource kind, owned and with its self-reference; empty
	// for a kind this context does not serve and without a resource
	static VGE::VStrongRef<VGE::VRenderingObj> NewRenderingObj( uint32_t kind, VGE::VGeneralObj *resource );
	// clang-format on

	IDXGISwapChain *GetSwapChain() const { return swapChain; }
	uint32_t GetSyncInterval() const { return syncInterval; }
	const float *GetClearColor() const { return clearColor; }
	bool IsMouseCaptured() const { return mouseCaptured; }
	void MarkLost() { lost = true; }

	// states
	ID3D11RasterizerState *GetRasterizerState( uint32_t index ) const { return rasterizerStates[index]; }
	ID3D11DepthStencilState *GetNormalDepthTest() const { return normalDepthTest; }
	ID3D11DepthStencilState *GetDisabledDepthTest() const { return disabledDepthTest; }
	ID3D11DepthStencilState *GetDisabledDepthWrite() const { return disabledDepthWrite; }
	ID3D11DepthStencilState *GetDisabledDepthTestAndWrite() const { return disabledDepthTestAndWrite; }
	ID3D11BlendState *GetAlphaBlend() const { return blend; }
	ID3D11BlendState *GetAdditiveBlend() const { return defBlend; }
	ID3D11SamplerState *GetSampler( uint32_t slot ) const { return samplers[slot]; }
	// clang-format off
	void					SetBlendState( ID3D11BlendState *state );           // binds only a change
	void					SetDepthStencilState( ID3D11DepthStencilState *state ); // stencil reference 0; only a change
	void					SetPrimitiveTopology( uint32_t topology );          // only a change

	// clang-format on
	bool IsLightAccumulationMode() const { return lightAccumulationMode; }
	void SetLightAccumulationMode( bool on ) { lightAccumulationMode = on; }

	// constant buffers b0-b5
	ID3D11Buffer *GetConstantBuffer( uint32_t slot ) const { return constantBuffers[slot]; }
	// clang-format off
	void					BindConstantBuffers();               // b0-b5 on every stage
	void					UnbindConstantBuffers();             // slots 0-7 of every stage

	// constant buffer contents (ren_renderingcontext_constants.cpp); each write maps its buffer
	// with discard and does nothing without a device
	void					UpdateConstantBufferGlobal( const VGE::VMatrixT4nrf &projection, const VGE::VVector3nrf &eye,
														const VGE::VMatrixT4nrf &view, const VGE::VMatrixT4nrf &world,
														const VGE::VVector4nrf &pickColor, const VGE::VVector4nrf &tessellation ); // b0
	void					UpdateConstantBufferMaterial( VGE::VStrongRef<VGE::VMaterialObj> material );     // b1
	void					UpdateConstantBufferLights( const VGE::VList<VGE::VRenderList::Entry> &lights ); // b2
	void					UpdateConstantBufferShadows( const VGE::VList<VGE::VRenderList::ShadowEntry> &shadowLights ); // b3
	void					UpdateBoneMatrices( VGE::VStrongRef<VGE::VMeshObj> mesh );                       // b4
	void					UpdateConstantBufferScreenInfo( float frameSeconds, float timeSeconds, float hdrBrightThreshold,
															float hdrBrightOffset, float hdrMiddleGray, float hdrLumWhite,
															float hdrBloomScale, float dofDistance, float dofFalloff,
															const VGE::VMatrixT4nrf &inverseProjection ); // b5 at the screen size

	// clang-format on
	DX11_ConstantBuffers &GetConstantBufferWriter() { return constantWriter; }

	// helpers
	VGE::VStrongRef<VGE::VCameraObj> GetOrthoCamera() const { return orthographicCamera; }
	VGE::VStrongRef<DX11_EffectChain> GetEffectChain() const { return effectChain; } // empty before Initialize makes it
	TransformRef GetHelper( Helper helper ) const { return helpers[helper]; }
	TransformRef GetShadowHelper() const { return shadowHelper; }
	// clang-format off
	void					OnBoundingBoxLoaded( VGE::VStrongRef<VGE::VComplexObj> model );
	void					OnScreenQuadLoaded( VGE::VStrongRef<VGE::VComplexObj> model );
	// clang-format on

	// render targets (ren_renderingcontext_targets.cpp)
	FullTargetRef GetMainTarget() const { return mainTarget; }
	ColorTargetRef GetScreenTarget( ScreenTarget which ) const;
	DepthTargetRef GetShadowMap() const { return shadowMap; }
	// clang-format off
	// Gives the context a target object (empty to take it away) until the frame allocates them
	// itself; the main target is allocated with the context.
	void					SetScreenTarget( ScreenTarget which, ColorTargetRef target );
	void					AllocateScreenTargets();             // an empty object in every slot that has none
	bool					AllocateScreenTarget( ScreenTarget which ); // false when the slot stays empty
	void					ResizeRenderTargets();               // every screen-sized target at the screen size
	bool					CreateScreenTarget( ScreenTarget which ); // its textures; a failure drops the target
	void					SetRenderTargets( ColorTargetRef colour, DepthTargetRef depth );
	void					ResetPipeline();
	void					ClearDepth( DepthTargetRef target );
	void					ClearColor( ColorTargetRef target, const float rgba[4] );
	void					ClearTarget( FullTargetRef target, const float rgba[4] );
	// clang-format on
	ColorTargetRef GetBoundColorTarget() const { return boundColorTarget; }
	DepthTargetRef GetBoundDepthTarget() const { return boundDepthTarget; }
	// clang-format off
	bool					BindGBufferTargets();                // false without G-buffer 0 or a bound depth
	bool					BindLightAccumulationTargets();      // false without the diffuse target or a bound depth
	void					RestoreBoundTargets();
	bool					Present();                           // false once lost

	// drawing (ren_renderingcontext_draw.cpp)
	void					DrawRenderList( int32_t pass, const VGE::VVector3nrf &eye, const VGE::VMatrixT4nrf &view, VGE::VRenderList &list );
	void					DrawGeometryObj( int32_t pass, const VGE::VMatrixT4nrf &projection, const VGE::VVector3nrf &eye,
											 const VGE::VMatrixT4nrf &view, VGE::VStrongRef<VGE::VGeometryObj> object,
											 const VGE::VVector4nrf &pickColor );
	void					DrawGeometryTree( int32_t pass, const VGE::VMatrixT4nrf &projection, const VGE::VVector3nrf &eye,
											  const VGE::VMatrixT4nrf &view, const VGE::VFrustum &frustum, VGE::VStrongRef<VGE::VBasicObj> object );
	void					RenderHelperObj( VGE::VStrongRef<VGE::VCameraObj> camera, VGE::VStrongRef<VGE::VBasicObj> helper ); // pass 0
	void					PlaceLightVolume( VGE::VStrongRef<VGE::VCameraObj> camera, TransformRef helper, const VGE::VVector3nrf &position,
											  const VGE::VVector3nrf &scale );
	void					FitScreenQuad( VGE::VStrongRef<VGE::VCameraObj> camera, TransformRef helper ); // covers the screen
	void					FitQuad( VGE::VStrongRef<VGE::VCameraObj> camera, TransformRef helper, const DX11_QuadSize &size ); // covers 0..width x 0..height
	void					BindMaterialTextures( int32_t pass, VGE::VStrongRef<VGE::VMaterialObj> material ); // slots 0-12
	void					BindMaterialTexture( uint32_t slot, int32_t index, int32_t pass, const VGE::VStrongRef<VGE::VMaterialObj> &material );
	ID3D11ShaderResourceView *FindHelperTarget( int32_t pass, const VGE::VString &path, bool *isHelperName );
	// clang-format on
	uint64_t GetObjectsDrawn() const { return objectsDrawn; }
	uint64_t GetVerticesDrawn() const { return verticesDrawn; }

	// clang-format off
	// frames (ren_renderingcontext_frame.cpp)
	using Clock = VGE::VDelegate<uint64_t()>;                    // milliseconds
	void					RenderFrame( VGE::VStrongRef<VGE::VWorldMap> map, VGE::VStrongRef<VGE::VCameraObj> camera ) override;
	bool					BuildRenderTargets();                // false without a main target
	// Replaces the monotonic clock of the frame timer and the statistics (tests); the next frame
	// measures from the new clock's reading and the statistics count afresh. An empty clock
	// restores the monotonic one.
	void					SetClock( Clock clock );
	// clang-format on
	const VGE::VString &GetStatistics() const { return statistics; }
	uint64_t GetFrameDelta() const { return frameDelta; }
	// Which of its targets the frame being drawn has drawn so far: a target it leaves alone
	// holds an older frame's picture (the debug view shows such targets empty).
	enum DrawnTarget : uint32_t {
		Drawn_GBuffer = 0x1,
		Drawn_LightAccumulation = 0x2
	};
	uint32_t GetDrawnTargets() const { return drawnTargets; }

	// clang-format off
	// picks by colour (ren_renderingcontext_pick.cpp); the size-changed flag is left to the frame
	VGE::VWeakRef<VGE::VBasicObj> PickObject( VGE::VStrongRef<VGE::VBasicObj> root, VGE::VStrongRef<VGE::VCameraObj> camera,
											  VGE::VMsgPoint point, SceneFilter filter ) override;
	void					PickObjectsInRect( VGE::VStrongRef<VGE::VBasicObj> root, VGE::VStrongRef<VGE::VCameraObj> camera,
											   PickResult &result, PickRect rect, SceneFilter filter ) override;

private:
	// Initialize's steps; false ends it
	void					ReadSettings();
	bool					CreateDeviceAndSwapChain();
	void					CreateConstantBuffers();
	bool					CreateRasterizerStates();
	bool					CreateDepthStencilStates();
	bool					CreateBlendStates();
	bool					CreateSamplers();
	void					BindSamplers();                      // slots 2, 1, 0 on the stages this build feeds
	void					CreateEffectChain();
	void					RequestHelperModels( VGE::VWorld &world );
	void					BindCommonState( const D3D11_VIEWPORT &viewport ); // viewport, constant buffers, samplers
	void					BindPair( DX11_ColorTarget *colour, DX11_DepthTarget *depth );
	void					ReleaseStates();
	HWND					OutputWindow();                      // the X11 window of the render window

	// window events (ren_renderingcontext_window.cpp)
	void					BindWindowEvents();
	void					OnSize( wxSizeEvent &event );
	void					OnSetFocus( wxFocusEvent &event );
	void					OnKillFocus( wxFocusEvent &event );
	void					OnMouseCaptureLost( wxMouseCaptureLostEvent &event );
	void					OnGrabRetry( wxTimerEvent &event );
	void					TakeCapture();                       // once the X server grants the grab; until then, retried
	bool					GrabPointer();                       // false: the X server refused the grab
	void					OnLeftDown( wxMouseEvent &event );
	void					OnLeftUp( wxMouseEvent &event );
	void					OnLeftDClick( wxMouseEvent &event );
	void					OnMiddleDown( wxMouseEvent &event );
	void					OnMiddleUp( wxMouseEvent &event );
	void					OnMiddleDClick( wxMouseEvent &event );
	void					OnRightDown( wxMouseEvent &event );
	void					OnRightUp( wxMouseEvent &event );
	void					OnRightDClick( wxMouseEvent &event );
	void					OnMouseWheel( wxMouseEvent &event );
	void					OnMotion( wxMouseEvent &event );
	void					OnKeyDown( wxKeyEvent &event );
	void					OnKeyUp( wxKeyEvent &event );
	enum class MouseMsg { Down, Up, DoubleClick };
	void					SendMouse( wxMouseEvent &event, MouseMsg msg, int32_t button, bool takeFocus );
	void					SendKey( wxKeyEvent &event, bool down );
	VGE::VWeakRef<VGE::VGeneralObj> Source() const;

	void					PickByColour( VGE::VStrongRef<VGE::VBasicObj> root, VGE::VStrongRef<VGE::VCameraObj> camera, PickRect rect,
										  SceneFilter filter, bool point, PickResult &result );
	uint64_t				ReadClock() const;
	void					DrawScene( const VGE::VStrongRef<VGE::VWorldMap> &map, const VGE::VStrongRef<VGE::VCameraObj> &camera,
									   const VGE::VStrongRef<VGE::VWorld> &world );
	void					DrawLightAccumulation( const VGE::VStrongRef<VGE::VCameraObj> &camera, VGE::VRenderList &list,
												   const VGE::VStrongRef<VGE::VBasicObj> &shadowLight );
	// slot `slot` gets the view of texture `index` of the material, whose path is `path`
	void					BindTexturePath( uint32_t slot, int32_t index, int32_t pass, const VGE::VStrongRef<VGE::VMaterialObj> &material,
											 const VGE::VString &path );

	bool					lost = false;
	bool					mouseCaptured = false;
	bool					holdsPointer = false;   // captured with the cursor hidden: the pointer is to be grabbed
	wxTimer					grabRetry;
	Clock					clock;
	uint64_t				previousFrameTime = 0;
	uint64_t				frameDelta = 0;
	uint64_t				frameCount = 0;
	uint64_t				accumulatedMs = 0;
	uint64_t				secondClock = 0;
	uint64_t				lastStatisticsStep = 0;              // milliseconds between the last two frames by the statistics timer
	uint64_t				objectsDrawn = 0;
	uint64_t				verticesDrawn = 0;
	uint32_t				drawnTargets = 0;                    // DrawnTarget bits
	VGE::VString			statistics;
	IDXGISwapChain *		swapChain = nullptr;
	FullTargetRef			mainTarget;
	ID3D11DepthStencilState *boundDepthStencilState = nullptr;   // caches; not owned
	ID3D11BlendState *		boundBlendState = nullptr;
	uint32_t				boundTopology = 0;
	ColorTargetRef			boundColorTarget;
	DepthTargetRef			boundDepthTarget;
	ID3D11RasterizerState *	rasterizerStates[Rasterizer_Count] = {};
	ID3D11DepthStencilState *normalDepthTest = nullptr;
	ID3D11DepthStencilState *disabledDepthTest = nullptr;
	ID3D11DepthStencilState *disabledDepthWrite = nullptr;
	ID3D11DepthStencilState *disabledDepthTestAndWrite = nullptr;
	ID3D11BlendState *		defBlend = nullptr;
	ID3D11BlendState *		blend = nullptr;
	ID3D11SamplerState *	samplers[kSamplerCount] = {};
	uint32_t				syncInterval = 0;
	uint32_t				refreshRate = 75;
	float					clearColor[4] = { 0.4f, 0.4f, 0.8f, 0.5f };
	ID3D11Buffer *			constantBuffers[ConstantBuffer_Count] = {};
	DX11_ConstantBuffers	constantWriter;
	VGE::VStrongRef<VGE::VCameraObj> orthographicCamera;
	FullTargetRef			colorPickTarget;
	FullTargetRef			colorPickSmallTarget;
	ColorTargetRef			normalMapTarget;
	bool					lightAccumulationMode = false;
	ColorTargetRef			gBufferTargets[kGBufferCount];
	ColorTargetRef			lightDiffuseTarget;
	ColorTargetRef			lightSpecularTarget;
	TransformRef			helpers[Helper_Count];
	DepthTargetRef			shadowMap;
	TransformRef			shadowHelper;
	VGE::VStrongRef<DX11_EffectChain> effectChain;
};

// Scene filters of the render lists (main scene, pathfinding views, orthographic overlay, shadow
// casters): whether an object goes into the list; each clears the descend flag under an object
// flagged 0x200, whose subtree then stays out of every list.
bool						DX11_RenderingContext_FilterScene( bool *descend, VGE::VStrongRef<VGE::VBasicObj> object, const VGE::VMatrixT4nrf *view );
bool						DX11_RenderingContext_FilterPathfinding( bool *descend, VGE::VStrongRef<VGE::VBasicObj> object, const VGE::VMatrixT4nrf *view );
bool						DX11_RenderingContext_FilterOrthographic( bool *descend, VGE::VStrongRef<VGE::VBasicObj> object, const VGE::VMatrixT4nrf *view );
bool						DX11_RenderingContext_FilterShadowCasters( bool *descend, VGE::VStrongRef<VGE::VBasicObj> object, const VGE::VMatrixT4nrf *view );
// What one draw binds, chosen from the pass, the material's and the geometry's flags and the
// light-accumulation mode; the wireframe passes are 1, 3, 5, 9 and 17.
struct DX11_DrawStates {
	enum Blend : uint32_t { Blend_None, Blend_Alpha, Blend_Additive };
	enum Depth : uint32_t { Depth_Normal, Depth_NoTest, Depth_NoWrite, Depth_NoTestNoWrite };
	uint32_t				rasterizer = 0;                      // DX11_RenderingContext::RasterizerState
	Blend					blend = Blend_None;
	Depth					depth = Depth_Normal;
};
bool						DX11_IsWireframePass( int32_t pass );
DX11_DrawStates				DX11_ChooseDrawStates( int32_t pass, uint32_t materialFlags, uint32_t geometryFlags, bool lightAccumulation );
// Whether a pass draws an entry of a render list: the G-buffer passes (2, 3) only the opaque
// list's mesh entries (tag 1), the composite passes (4, 5) only its other entries; the
// transparent list in every pass but the G-buffer's.
bool						DX11_DrawsListEntry( int32_t pass, bool firstList, int32_t tag );
// The draw flag word of a geometry object: its mesh's stream bits and four of its own options.
uint32_t					DX11_DrawFlagWord( uint32_t streamFlags, uint32_t geometryFlags );
// Completion of a layout-variant request that sets the flag it was bound with.
void						DX11_RenderingContext_SetDoneFlag( bool *flag );

// The context's swap chain when it is a context of this build, else null (the GUI layer draws
// on it).
IDXGISwapChain *			SwapChainOf( VGE::VRenderingContext *context );
// clang-format on

} // namespace REN_NAMESPACE
