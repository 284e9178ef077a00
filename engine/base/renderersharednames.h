#pragma once
// The renderer's fixed names, each spelled once: the render targets a material may name as a
// texture (under "/data/Helpers/st/", ending ".t##", no file behind them), the built-in
// animations the scene code recognises, the packs loaded by name, and the vertex-shader input
// semantics. Every other name for these texts refers to this table.
//
// A path matches an entry when length and hash are equal (VString's ==); no characters are
// compared, so a lookup costs two integer comparisons. The entries are built from 8-bit text with the
// program's other statics and never change afterwards, so any thread may compare with them or
// copy them (a copy shares the entry's text) without a lock.
#include "vcore/strings/vstring.h"

namespace VGE::RendererSharedNames {

// render targets, helper animations and packs
inline const VString colorPickRenderTexture = "/data/Helpers/st/colorPickRenderTexture.t##";
inline const VString colorPickSmallRenderTexture = "/data/Helpers/st/colorPickSmallRenderTexture.t##";
inline const VString colorRenderTexture = "/data/Helpers/st/colorRenderTexture.t##";
inline const VString depthRenderTexture = "/data/Helpers/st/depthRenderTexture.t##";
inline const VString lastColorRenderTexture = "/data/Helpers/st/lastColorRenderTexture.t##";
inline const VString lastDepthRenderTexture = "/data/Helpers/st/lastDepthRenderTexture.t##";
inline const VString normalMapTexture = "/data/Helpers/st/normalMapTexture.t##";
inline const VString defGBufferTexture[4] = { "/data/Helpers/st/defGBufferTexture0.t##", "/data/Helpers/st/defGBufferTexture1.t##",
	"/data/Helpers/st/defGBufferTexture2.t##", "/data/Helpers/st/defGBufferTexture3.t##" };
inline const VString defLightAccDiffTexture = "/data/Helpers/st/defLightAccDiffTexture.t##";
inline const VString defLightAccSpecTexture = "/data/Helpers/st/defLightAccSpecTexture.t##";
inline const VString ssaoRenderTexture = "/data/Helpers/st/ssaoRenderTexture.t##";
inline const VString ssaoBlurXRenderTexture = "/data/Helpers/st/ssaoBlurXRenderTexture.t##";
inline const VString ssaoBlurYRenderTexture = "/data/Helpers/st/ssaoBlurYRenderTexture.t##";
inline const VString hdrRenderTexture = "/data/Helpers/st/hdrRenderTexture.t##";
inline const VString computeLuminanceTexture[7] = { "/data/Helpers/st/computeLuminanceTexture0.t##",
	"/data/Helpers/st/computeLuminanceTexture1.t##", "/data/Helpers/st/computeLuminanceTexture2.t##",
	"/data/Helpers/st/computeLuminanceTexture3.t##", "/data/Helpers/st/computeLuminanceTexture4.t##",
	"/data/Helpers/st/computeLuminanceTexture5.t##", "/data/Helpers/st/computeLuminanceTexture6.t##" };
inline const VString supressLDRRenderTexture = "/data/Helpers/st/supressLDRRenderTexture.t##";
inline const VString blurXRenderTexture = "/data/Helpers/st/blurXRenderTexture.t##";
inline const VString blurYRenderTexture = "/data/Helpers/st/blurYRenderTexture.t##";
inline const VString shadowMap0 = "/data/Helpers/st/shadowMap0.t##";			// none while the shadow pass draws
inline const VString selfAnimation = "/data/Helpers/SelfAnimation.m##";			// the object and its subtree
inline const VString localAnimation = "/data/Helpers/LocalAnimation.m##";		// the object's own links only
inline const VString childrenAnimation = "/data/Helpers/ChildrenAnimation.m##"; // the subtree without the object
inline const VString generatedShadersPack = "/data/Generated/Shaders.shp";
inline const VString helpersShaderPack = "/data/Helpers/Helpers.shp";
inline const VString helpersMaterialPack = "/data/Helpers/Helpers.mtp";

// vertex-shader input semantics, in the order of their input-mask bits
inline const VString streamVertex = "VERTEX";		   // 0x1
inline const VString streamNormal = "NORMAL";		   // 0x2
inline const VString streamTVertex = "TVERTEX";		   // 0x4
inline const VString streamCVertex = "CVERTEX";		   // 0x8
inline const VString streamTangent = "TANGENT";		   // 0x10
inline const VString streamBinormal = "BINORMAL";	   // 0x20
inline const VString streamBoneIndice = "BONE_INDICE"; // 0x800
inline const VString streamBoneWeight = "BONE_WEIGHT"; // 0x1000

} // namespace VGE::RendererSharedNames
