#pragma once
// The renderer's helper data, written below an installation root with the engine's own save
// code (the build runs it through the vhelpers tool; tests fill temporary roots with it):
// - "/data/Helpers/Helpers.shp": the generic shaders "generic_<short name>_<pass>.<stage>" of
//   every pass name and stage, and the shaders of the helper materials' own groups, under the
//   short name of each renderer build ("dx11", "dx10", "dx9.3"; hull and domain for "dx11" only);
// - "/data/Helpers/Helpers.mtp": the helper materials (DefOmniLight, DefSpotLight,
//   DefDirectionalLight, DefAmbientLight, DefLightProcess, shadowHelper, BoundingBox,
//   pathfinding_object) and the post effects' screen-pass materials (kEffectMaterialNames);
//   materials that compute the same thing share one shader group and differ only in the render
//   targets their slots name;
// - "/data/Helpers/bounding_box.mdl" and "/data/Helpers/render_target_yup.mdl": the unit box of
//   the light volumes and the selection, and the unit quad of the screen passes.
// The stale generated pack "/data/Generated/Shaders.shp" is deleted: its variants were composed
// from the old generic texts and would never be composed again.
//
// Shader texts cannot include files at run time, so each entry's text is joined here from the
// files of the shader folder. Each pack is written under a new name of its own and renamed over
// the old one once whole, each model through the engine's save (which does the same). Failures
// are printed to stderr and give false.
#include <filesystem>

namespace VGE::HelperData {

bool WriteHelperData( const std::filesystem::path &shaderFolder, const std::filesystem::path &root );

// What the helper materials and models are called, for tools and tests.
constexpr const char *kMaterialNames[] = { "DefOmniLight", "DefSpotLight", "DefDirectionalLight", "DefAmbientLight", "DefLightProcess",
	"shadowHelper", "BoundingBox", "pathfinding_object" };
constexpr const char *kEffectMaterialNames[] = { "SSAO", "ssaoBlurX", "ssaoBlurY", "DepthOfField", "computeLuminance0", "computeLuminance1",
	"computeLuminance2", "computeLuminance3", "computeLuminance4", "computeLuminance5", "computeLuminance6", "supressLDR", "blurX", "blurY",
	"hdr", "PrintScreen", "DebugScreen" };

} // namespace VGE::HelperData
