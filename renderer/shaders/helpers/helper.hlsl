// Shared code of the helper materials' shaders ("/data/Helpers/Helpers.mtp"): the build writes
// buffers.hlsl, then this text, in front of each of them. Helpers draw in pass 0 (the light
// volumes and quads in the context's light-accumulation mode: additive, no depth test) through
// RenderHelperObj, with b0's pick colour 0 and b0's camera:
// - DefOmniLight, DefSpotLight: the scene camera; the unit box of "bounding_box.mdl" (faces
//   inward, "Backface Cull"), which the frame places at the light scaled by 2 x "Range";
// - DefDirectionalLight, DefAmbientLight, DefLightProcess, shadowHelper: the orthographic camera;
//   the unit quad of "render_target_yup.mdl" (VERTEX, TVERTEX) fitted to the screen;
// - BoundingBox: the camera of the view it is drawn in; pathfinding_object: passes 16, 17, 18.
// Each material's texture slots name the render targets its shader reads; the shaders declare
// them at those registers.

// What every helper's vertex stage hands to its fragment stage.
struct HelperPixel
{
	float4 Position : SV_Position;
	float3 WorldPosition : WORLDPOSITION;
	float2 TexCoord : TEXCOORD0;
};

HelperPixel MakeHelperPixel(float3 position, float2 texCoord)
{
	HelperPixel p;
	p.WorldPosition = mul(float4(position, 1), World).xyz;
	p.Position = ProjectWorld(p.WorldPosition);
	p.TexCoord = texCoord;
	return p;
}
