// One frame of the Direct3D 11 rendering context: the frame timer and statistics, the render
// targets, the shadow map, the SSAO normals, forward drawing or the G-buffer with its light
// accumulation, the pathfinding views, the orthographic overlay, the render message with which
// the world draws its in-game GUI, and presentation.
//
// Light kinds are told apart by exact class: a spot light is an omni light, an omni light a
// directional one and a directional light an ambient one, so a test by derivation would draw one
// light as several kinds.
#include "ren_renderingcontext.h"

#include <cinttypes>
#include <cstdio>

#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vspotlightobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "vcore/logs/vcore.h"

namespace REN_NAMESPACE {

using namespace VGE;

namespace {

const char *const RenderingcontextFrameSource = "src\\ren_renderingcontext";
const float kNoColour[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
const float kBlack[4] = { 0.0f, 0.0f, 0.0f, 1.0f };

bool HasGeometry( const VRenderList &list ) {
	return list.meshes.GetCount() != 0 || list.transparentMeshes.GetCount() != 0;
}

bool IsClass( const VStrongRef<VBasicObj> &object, uint64_t classId ) {
	return object.IsValid() && object->GetClassId() == classId;
}

} // namespace

uint64_t DX11_RenderingContext::ReadClock() const {
	return clock.IsSet() ? clock() : GetMonotonicMilliseconds();
}

void DX11_RenderingContext::SetClock( Clock newClock ) {
	clock = std::move( newClock );
	previousFrameTime = ReadClock();
	secondClock = previousFrameTime;
	frameCount = 0;
	accumulatedMs = 0;
}

// Only the handles are made here; the screen-sized targets get their textures from
// ResizeRenderTargets, the main target from the frame. The shadow map is made at once.
bool DX11_RenderingContext::BuildRenderTargets() {
	if ( !mainTarget.IsValid() ) {
		mainTarget.Reset( new DX11_FullTarget() );
		if ( !mainTarget.IsValid() ) {
			REN_LOG( 3, RenderingcontextFrameSource, "Failed to allocate main render target." );
			return false;
		}
	}
	// A handle made after the screen-sized targets were created (its target failed to create
	// before) gets its textures at once: the next resize may be far away. A failure drops it
	// again until the next frame.
	const bool created = mainTarget->GetColorTexture() != nullptr && !HasSizeChanged();
	const auto allocate = [this, created]( ScreenTarget which ) {
		if ( GetScreenTarget( which ).IsValid() ) {
			return true;
		}
		if ( !AllocateScreenTarget( which ) ) {
			return false;
		}
		if ( created ) {
			CreateScreenTarget( which );
		}
		return true;
	};
	if ( !allocate( Target_ColorPick ) ) {
		REN_LOG( 3, RenderingcontextFrameSource, "Failed to allocate color pick render target." );
	}
	if ( !allocate( Target_ColorPickSmall ) ) {
		REN_LOG( 3, RenderingcontextFrameSource, "Failed to allocate color pick small render target." );
	}
	if ( !allocate( Target_NormalMap ) ) {
		REN_LOG( 3, RenderingcontextFrameSource, "Failed to allocate normal map render target." );
	}
	for ( uint32_t index = 0; index < kGBufferCount; ++index ) {
		if ( !allocate( ScreenTarget( Target_GBuffer0 + index ) ) ) {
			REN_LOG( 3, RenderingcontextFrameSource, "Failed to allocate gbuffer%i render target.", int( index ) );
		}
	}
	if ( !allocate( Target_LightDiffuse ) ) {
		REN_LOG( 3, RenderingcontextFrameSource, "Failed to allocate defLightAccDiff render target." );
	}
	if ( !allocate( Target_LightSpecular ) ) {
		REN_LOG( 3, RenderingcontextFrameSource, "Failed to allocate defLightAccSpec render target." );
	}
	if ( !shadowMap.IsValid() ) {
		shadowMap.Reset( new DX11_DepthTarget() );
		if ( !shadowMap.IsValid() || !shadowMap->CreateDM( SelfContext(),
										 { DX11_ConstantBuffers::kShadowMapSize, DX11_ConstantBuffers::kShadowMapSize }, nullptr ) ) {
			REN_LOG( 3, RenderingcontextFrameSource, "Failed to allocate shadow map %i render target.", 0 );
			shadowMap.Release();
		}
	}
	if ( effectChain.IsValid() ) {
		effectChain->BuildRenderTargets();
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// the frame

void DX11_RenderingContext::RenderFrame( VStrongRef<VWorldMap> map, VStrongRef<VCameraObj> camera ) {
	if ( lost ) {
		return;
	}
	// timer and statistics; the statistics count the previous frame's main passes
	const uint64_t now = ReadClock();
	frameDelta = now >= previousFrameTime ? now - previousFrameTime : previousFrameTime - now;
	previousFrameTime = now;
	++frameCount;
	const uint64_t now2 = ReadClock();
	const uint64_t sinceLast = now2 >= secondClock ? now2 - secondClock : 0;
	accumulatedMs += sinceLast;
	lastStatisticsStep = sinceLast;
	secondClock = now2;
	if ( accumulatedMs > 1000 ) {
		double value = double( accumulatedMs ) / 1000.0;
		if ( frameCount > 1 ) {
			value /= double( frameCount );
		}
		char text[160];
		snprintf( text, sizeof( text ), "Fps %" PRIu64 " - %0.4f NrO %" PRIu64 " NrV %" PRIu64 "\n", frameCount, value, objectsDrawn,
			verticesDrawn );
		statistics = VString( text );
		frameCount = 0;
		accumulatedMs = 0;
	}
	objectsDrawn = 0;
	verticesDrawn = 0;
	if ( GetImmediateContext() == nullptr || !BuildRenderTargets() ) {
		return;
	}

	// targets
	const VStrongRef<VRenderingContext> self = SelfContext();
	const DX11_TargetSize screen = { uint32_t( GetScreenWidth() ), uint32_t( GetScreenHeight() ) };
	if ( HasSizeChanged() ) {
		ResizeRenderTargets();
	} else if ( mainTarget->GetColorTexture() == nullptr || mainTarget->GetRenderTargetView() == nullptr ) {
		if ( mainTarget->Create4SwapChain( self, screen ) ) {
			SetRenderTargets( ColorTargetRef( mainTarget ), DepthTargetRef( mainTarget ) );
		}
	}
	if ( mainTarget->GetColorTexture() == nullptr || mainTarget->GetRenderTargetView() == nullptr ) {
		return;
	}
	const VStrongRef<VWorld> world = GetWorld();
	const ColorTargetRef mainColour( mainTarget );
	const DepthTargetRef mainDepth( mainTarget );
	const auto bindMain = [&]() { SetRenderTargets( mainColour, mainDepth ); };

	bool buffersMissing = false;
	for ( ID3D11Buffer *buffer : constantBuffers ) {
		buffersMissing = buffersMissing || buffer == nullptr;
	}
	if ( buffersMissing || !map.IsValid() || !camera.IsValid() ) {
		bindMain();
		ClearTarget( mainTarget, clearColor );
	} else {
		DrawScene( map, camera, world );
	}

	// presentation
	SetRenderTargets( ColorTargetRef(), DepthTargetRef() );
	ClearSizeChanged();
	Present();
}

// Everything between the targets and the presentation: the frame's passes, the overlay and the
// render message.
void DX11_RenderingContext::DrawScene(
	const VStrongRef<VWorldMap> &map, const VStrongRef<VCameraObj> &camera, const VStrongRef<VWorld> &world ) {
	const ColorTargetRef mainColour( mainTarget );
	const DepthTargetRef mainDepth( mainTarget );
	const VStrongRef<VBasicObj> root( map );

	// per-frame constants and lists
	camera->SetViewSize( GetScreenWidth(), GetScreenHeight(), GetAspectRatio() );
	if ( orthographicCamera.IsValid() ) {
		orthographicCamera->SetViewSize( GetScreenWidth(), GetScreenHeight(), GetAspectRatio() );
	}
	const VMatrixT4nrf projection = camera->GetProjectionMatrix();
	VMatrixT4nrf inverseProjection;
	projection.Inverse( inverseProjection );
	UpdateConstantBufferScreenInfo( float( lastStatisticsStep ) / 1000.0f, float( double( GetLocalTimeMilliseconds() ) / 1000.0 ),
		camera->GetHDRBrightThreshold(), camera->GetHDRBrightOffset(), camera->GetHDRMiddleGray(), camera->GetHDRLumWhite(),
		camera->GetHDRBloomScale(), camera->GetDOFDistance(), camera->GetDOFFalloff(), inverseProjection );
	VRenderList sceneList;
	VRenderList pathfindingList;
	sceneList.Reset( projection );
	pathfindingList.Reset( projection );
	const uint32_t flags = camera->GetCameraFlags();
	const VMatrixT4nrf view = camera->GetWorldMatrix();
	const VVector3nrf eye = camera->GetEyePosition();
	if ( ( flags & ( VCameraObj::ViewMesh | VCameraObj::ViewMeshWireframe | VCameraObj::ViewNormal | VCameraObj::ViewShadow ) ) != 0 ) {
		BuildRenderList( sceneList, view, root, SceneFilter( &DX11_RenderingContext_FilterScene ) );
	}
	if ( ( flags & ( VCameraObj::ViewPathfinding | VCameraObj::ViewPathfindingWireframe ) ) != 0 ) {
		BuildRenderList( pathfindingList, view, root, SceneFilter( &DX11_RenderingContext_FilterPathfinding ) );
	}

	// the shadow map of the one shadow-casting light
	const VList<VRenderList::ShadowEntry> &shadowLights = sceneList.FindShadowLight( camera );
	VStrongRef<VBasicObj> shadowLight;
	if ( const VList<VRenderList::ShadowEntry>::Node *entry = shadowLights.GetFirst(); entry != nullptr ) {
		shadowLight = entry->value.light;
		if ( shadowMap.IsValid() ) {
			SetRenderTargets( ColorTargetRef(), shadowMap );
			ClearDepth( shadowMap );
			VRenderList shadowList;
			shadowList.Reset( entry->value.projection );
			BuildRenderList( shadowList, entry->value.view, root, SceneFilter( &DX11_RenderingContext_FilterShadowCasters ) );
			UpdateConstantBufferLights( VList<VRenderList::Entry>() );
			if ( HasGeometry( shadowList ) ) {
				DrawRenderList( RenderPass_Shadow, VVector3nrf( 0.0f, 0.0f, 0.0f ), entry->value.view, shadowList );
			}
		}
	}
	UpdateConstantBufferShadows( shadowLights );
	UpdateConstantBufferLights( sceneList.lights );
	objectsDrawn = 0;
	verticesDrawn = 0;
	drawnTargets = 0;

	const bool geometry = HasGeometry( sceneList );
	const bool solid = ( flags & VCameraObj::ViewMesh ) != 0;
	const bool wireframe = ( flags & VCameraObj::ViewMeshWireframe ) != 0;
	const auto drawStage = [&]( VRenderPass solidPass, VRenderPass wireframePass ) {
		if ( geometry && solid ) {
			DrawRenderList( solidPass, eye, view, sceneList );
		}
		if ( geometry && wireframe ) {
			DrawRenderList( wireframePass, eye, view, sceneList );
		}
	};
	if ( ( flags & VCameraObj::ViewNormal ) != 0 ) {
		// the normals view replaces every other stage
		SetRenderTargets( mainColour, mainDepth );
		ClearTarget( mainTarget, clearColor );
		DrawRenderList( RenderPass_ViewNormal, eye, view, sceneList );
	} else {
		// the target the scene is drawn into: the first enabled effect's input, or the main target
		const VStrongRef<DX11_RenderingContext> self( SelfContext() );
		const DX11_EffectChain::ClearColour clear = { clearColor[0], clearColor[1], clearColor[2], clearColor[3] };
		if ( effectChain.IsValid() ) {
			effectChain->UpdateFromCamera( camera );
			effectChain->PrepareEffects( self, mainColour, mainDepth, clear );
		} else {
			SetRenderTargets( mainColour, mainDepth );
			ClearTarget( mainTarget, clearColor );
		}

		if ( camera->IsSSAO() ) {
			const ColorTargetRef sceneColour = GetBoundColorTarget();
			SetRenderTargets( normalMapTarget, GetBoundDepthTarget() );
			ClearColor( normalMapTarget, kNoColour );
			drawStage( RenderPass_Normal, RenderPass_NormalWireframe );
			SetRenderTargets( sceneColour, GetBoundDepthTarget() );
		}

		if ( camera->IsDeferred() && BindGBufferTargets() ) {
			drawnTargets |= Drawn_GBuffer;
			drawStage( RenderPass_Deferred, RenderPass_DeferredWireframe );
			RestoreBoundTargets();
			if ( geometry && BindLightAccumulationTargets() ) {
				drawnTargets |= Drawn_LightAccumulation;
				DrawLightAccumulation( camera, sceneList, shadowLight );
			}
			drawStage( RenderPass_Composite, RenderPass_CompositeWireframe );
		} else {
			drawStage( RenderPass_Mesh, RenderPass_MeshWireframe );
		}

		if ( HasGeometry( pathfindingList ) ) {
			if ( ( flags & VCameraObj::ViewPathfinding ) != 0 ) {
				DrawRenderList( RenderPass_Pathfinding, eye, view, pathfindingList );
			}
			if ( ( flags & VCameraObj::ViewPathfindingWireframe ) != 0 ) {
				DrawRenderList( RenderPass_PathfindingWireframe, eye, view, pathfindingList );
			}
		}

		if ( effectChain.IsValid() ) {
			effectChain->ApplyEffects( self, mainColour, mainDepth, clear );
		}

		if ( camera->IsViewShadow() ) {
			ClearDepth( mainDepth );
			FitScreenQuad( orthographicCamera, shadowHelper );
			RenderHelperObj( orthographicCamera, VStrongRef<VBasicObj>( shadowHelper ) );
		}
	}

	// the orthographic overlay
	if ( orthographicCamera.IsValid() ) {
		sceneList.Reset( orthographicCamera->GetProjectionMatrix() );
		const VMatrixT4nrf overlayView = orthographicCamera->GetWorldMatrix();
		BuildRenderList( sceneList, overlayView, root, SceneFilter( &DX11_RenderingContext_FilterOrthographic ) );
		if ( HasGeometry( sceneList ) ) {
			ClearDepth( mainDepth );
			DrawRenderList( RenderPass_Mesh, orthographicCamera->GetEyePosition(), overlayView, sceneList );
		}
	}

	// the in-game GUI draws into the main target while the world handles the render message
	SetRenderTargets( ColorTargetRef(), DepthTargetRef() );
	SetRenderTargets( mainColour, mainDepth );
	if ( world.IsValid() ) {
		world->OnRender( VWeakRef<VGeneralObj>( SelfContext() ), statistics, float( double( frameDelta ) / 1000.0 ) );
	}
	SetRenderTargets( ColorTargetRef(), DepthTargetRef() );
	SetRenderTargets( mainColour, mainDepth );
	sceneList.Reset( VMatrixT4nrf() );
	pathfindingList.Reset( VMatrixT4nrf() );
}

// The light volumes and quads add each light into the accumulation targets, then the ambient
// quad and the composition write the lit image into the scene target. Every draw in between is
// additive and without depth test.
void DX11_RenderingContext::DrawLightAccumulation(
	const VStrongRef<VCameraObj> &camera, VRenderList &list, const VStrongRef<VBasicObj> &shadowLight ) {
	ID3D11DeviceContext *immediate = GetImmediateContext();
	ID3D11Buffer *lightsBuffer = constantBuffers[ConstantBuffer_Lights];
	const auto shadowIndexOf = [&shadowLight]( const VStrongRef<VBasicObj> &light ) {
		return shadowLight.IsValid() && light.Get() == shadowLight.Get() ? 0u : DX11_ConstantBuffers::kNoShadowLight;
	};
	lightAccumulationMode = true;
	for ( VList<VRenderList::Entry>::Node *node = list.lights.GetFirst(); node != nullptr; node = node->next ) {
		const VStrongRef<VBasicObj> &light = node->value.object;
		const bool omni = IsClass( light, VOmniLightObj::ClassId() );
		if ( !omni && !IsClass( light, VSpotLightObj::ClassId() ) ) {
			continue;
		}
		const TransformRef &helper = helpers[omni ? Helper_OmniLight : Helper_SpotLight];
		constantWriter.WriteLightVolume( immediate, lightsBuffer, *light, shadowIndexOf( light ) );
		const VMatrixT4nrf world = light->GetWorldMatrix();
		// the unit cube scaled by twice the range encloses the light's sphere
		const float size = 2.0f * static_cast<VOmniLightObj *>( light.Get() )->GetRange();
		PlaceLightVolume( camera, helper, VVector3nrf( world.m[12], world.m[13], world.m[14] ), VVector3nrf( size, size, size ) );
		RenderHelperObj( camera, VStrongRef<VBasicObj>( helper ) );
	}
	for ( VList<VRenderList::Entry>::Node *node = list.lights.GetFirst(); node != nullptr; node = node->next ) {
		const VStrongRef<VBasicObj> &light = node->value.object;
		if ( !IsClass( light, VDirectionalLightObj::ClassId() ) ) {
			continue;
		}
		constantWriter.WriteLightVolume( immediate, lightsBuffer, *light, shadowIndexOf( light ) );
		FitScreenQuad( orthographicCamera, helpers[Helper_DirectionalLight] );
		RenderHelperObj( orthographicCamera, VStrongRef<VBasicObj>( helpers[Helper_DirectionalLight] ) );
	}
	RestoreBoundTargets();
	ClearColor( GetBoundColorTarget(), kBlack );
	float ambient[3] = { 0.0f, 0.0f, 0.0f };
	for ( VList<VRenderList::Entry>::Node *node = list.lights.GetFirst(); node != nullptr; node = node->next ) {
		if ( IsClass( node->value.object, VAmbientLightObj::ClassId() ) ) {
			const VVector4nrf colour = static_cast<VAmbientLightObj *>( node->value.object.Get() )->GetAmbientColor();
			ambient[0] += colour.x;
			ambient[1] += colour.y;
			ambient[2] += colour.z;
		}
	}
	if ( ambient[0] != 0.0f || ambient[1] != 0.0f || ambient[2] != 0.0f ) {
		constantWriter.WriteAmbient( immediate, lightsBuffer, VVector4nrf( ambient[0], ambient[1], ambient[2], 1.0f ) );
		FitScreenQuad( orthographicCamera, helpers[Helper_AmbientLight] );
		RenderHelperObj( orthographicCamera, VStrongRef<VBasicObj>( helpers[Helper_AmbientLight] ) );
	}
	FitScreenQuad( orthographicCamera, helpers[Helper_LightProcess] );
	RenderHelperObj( orthographicCamera, VStrongRef<VBasicObj>( helpers[Helper_LightProcess] ) );
	lightAccumulationMode = false;
}

} // namespace REN_NAMESPACE
