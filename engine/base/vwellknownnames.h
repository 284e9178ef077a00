#pragma once
// Names that several subsystems must spell alike, under the names the engine's code uses: the
// textures the renderer makes for itself (".t##": no file behind them), the built-in animations
// of a scene object (".m##": gathered from the controller links, never opened), the packs
// loaded by name, and the vertex semantics of the shader interface. Each refers to the
// renderer's table of shared names, where every text is spelled once.
#include "engine/base/renderersharednames.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// render targets
inline const VString &RenderTexture_ColorPick = RendererSharedNames::colorPickRenderTexture;
inline const VString &RenderTexture_SmallColorPick = RendererSharedNames::colorPickSmallRenderTexture;
inline const VString &RenderTexture_Color = RendererSharedNames::colorRenderTexture;
inline const VString &RenderTexture_Depth = RendererSharedNames::depthRenderTexture;
inline const VString &RenderTexture_LastColor = RendererSharedNames::lastColorRenderTexture;
inline const VString &RenderTexture_LastDepth = RendererSharedNames::lastDepthRenderTexture;
inline const VString &RenderTexture_NormalMap = RendererSharedNames::normalMapTexture;
inline const VString ( &RenderTexture_GBuffer )[4] = RendererSharedNames::defGBufferTexture;
inline const VString &RenderTexture_LightAccDiffuse = RendererSharedNames::defLightAccDiffTexture;
inline const VString &RenderTexture_LightAccSpecular = RendererSharedNames::defLightAccSpecTexture;
inline const VString &RenderTexture_Ssao = RendererSharedNames::ssaoRenderTexture;
inline const VString &RenderTexture_SsaoBlurX = RendererSharedNames::ssaoBlurXRenderTexture;
inline const VString &RenderTexture_SsaoBlurY = RendererSharedNames::ssaoBlurYRenderTexture;
inline const VString &RenderTexture_Hdr = RendererSharedNames::hdrRenderTexture;
inline const VString ( &RenderTexture_Luminance )[7] = RendererSharedNames::computeLuminanceTexture;
inline const VString &RenderTexture_SuppressLdr = RendererSharedNames::supressLDRRenderTexture;
inline const VString &RenderTexture_BlurX = RendererSharedNames::blurXRenderTexture;
inline const VString &RenderTexture_BlurY = RendererSharedNames::blurYRenderTexture;
inline const VString &RenderTexture_ShadowMap = RendererSharedNames::shadowMap0;

// built-in animations of a scene object
// clang-format off
inline const VString &Animation_Self                  = RendererSharedNames::selfAnimation;     // the object and its subtree
inline const VString &Animation_Local                 = RendererSharedNames::localAnimation;    // the object's own links only
// clang-format on
inline const VString &Animation_Children = RendererSharedNames::childrenAnimation; // the subtree without the object

// packs loaded by name
inline const VString &Pack_GeneratedShaders = RendererSharedNames::generatedShadersPack;
inline const VString &Pack_HelperShaders = RendererSharedNames::helpersShaderPack;
inline const VString &Pack_HelperMaterials = RendererSharedNames::helpersMaterialPack;

// vertex semantics, in the order the layouts number the streams (copies share the entries' text)
inline const VString VertexSemanticNames[8] = { RendererSharedNames::streamVertex, RendererSharedNames::streamNormal,
	RendererSharedNames::streamTVertex, RendererSharedNames::streamCVertex, RendererSharedNames::streamTangent,
	RendererSharedNames::streamBinormal, RendererSharedNames::streamBoneIndice, RendererSharedNames::streamBoneWeight };

// the name, key or text of anything that has none
inline const VString EmptyName;

} // namespace VGE
