#pragma once
// Names that several subsystems must spell alike: the textures the renderer makes for itself
// (".t##": no file behind them), the built-in animations of a scene object (".m##": gathered
// from the controller links, never opened), the packs loaded by name, and the vertex semantics
// of the shader interface. Built with the program's other statics, from 8-bit text.
#include "vcore/vstring.h"

namespace VGE {

// render targets
inline const VString RenderTexture_ColorPick         = "/data/Helpers/st/colorPickRenderTexture.t##";
inline const VString RenderTexture_SmallColorPick    = "/data/Helpers/st/colorPickSmallRenderTexture.t##";
inline const VString RenderTexture_Color             = "/data/Helpers/st/colorRenderTexture.t##";
inline const VString RenderTexture_Depth             = "/data/Helpers/st/depthRenderTexture.t##";
inline const VString RenderTexture_LastColor         = "/data/Helpers/st/lastColorRenderTexture.t##";
inline const VString RenderTexture_LastDepth         = "/data/Helpers/st/lastDepthRenderTexture.t##";
inline const VString RenderTexture_NormalMap         = "/data/Helpers/st/normalMapTexture.t##";
inline const VString RenderTexture_GBuffer[4]        = { "/data/Helpers/st/defGBufferTexture0.t##", "/data/Helpers/st/defGBufferTexture1.t##",
														 "/data/Helpers/st/defGBufferTexture2.t##", "/data/Helpers/st/defGBufferTexture3.t##" };
inline const VString RenderTexture_LightAccDiffuse   = "/data/Helpers/st/defLightAccDiffTexture.t##";
inline const VString RenderTexture_LightAccSpecular  = "/data/Helpers/st/defLightAccSpecTexture.t##";
inline const VString RenderTexture_Ssao              = "/data/Helpers/st/ssaoRenderTexture.t##";
inline const VString RenderTexture_SsaoBlurX         = "/data/Helpers/st/ssaoBlurXRenderTexture.t##";
inline const VString RenderTexture_SsaoBlurY         = "/data/Helpers/st/ssaoBlurYRenderTexture.t##";
inline const VString RenderTexture_Hdr               = "/data/Helpers/st/hdrRenderTexture.t##";
inline const VString RenderTexture_Luminance[7]      = { "/data/Helpers/st/computeLuminanceTexture0.t##", "/data/Helpers/st/computeLuminanceTexture1.t##",
														 "/data/Helpers/st/computeLuminanceTexture2.t##", "/data/Helpers/st/computeLuminanceTexture3.t##",
														 "/data/Helpers/st/computeLuminanceTexture4.t##", "/data/Helpers/st/computeLuminanceTexture5.t##",
														 "/data/Helpers/st/computeLuminanceTexture6.t##" };
inline const VString RenderTexture_SuppressLdr       = "/data/Helpers/st/supressLDRRenderTexture.t##";
inline const VString RenderTexture_BlurX             = "/data/Helpers/st/blurXRenderTexture.t##";
inline const VString RenderTexture_BlurY             = "/data/Helpers/st/blurYRenderTexture.t##";
inline const VString RenderTexture_ShadowMap         = "/data/Helpers/st/shadowMap0.t##";

// built-in animations of a scene object
inline const VString Animation_Self                  = "/data/Helpers/SelfAnimation.m##";     // the object and its subtree
inline const VString Animation_Children              = "/data/Helpers/ChildrenAnimation.m##"; // the subtree without the object

// packs loaded by name
inline const VString Pack_GeneratedShaders           = "/data/Generated/Shaders.shp";
inline const VString Pack_HelperShaders              = "/data/Helpers/Helpers.shp";
inline const VString Pack_HelperMaterials            = "/data/Helpers/Helpers.mtp";

// vertex semantics, in the order the layouts number the streams
inline const VString VertexSemanticNames[8]          = { "VERTEX", "NORMAL", "TVERTEX", "CVERTEX", "TANGENT", "BINORMAL", "BONE_INDICE", "BONE_WEIGHT" };

// the name, key or text of anything that has none
inline const VString EmptyName;

} // namespace VGE
