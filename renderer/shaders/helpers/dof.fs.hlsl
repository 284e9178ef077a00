// DepthOfField: the scene image (slot 0, lastColorRenderTexture, with up to 3 generated mip
// levels) read at the level blur x (levels - 1), trilinearly between levels, so level 0 at blur 0
// and the most reduced level at blur 1; blur = saturate(|view depth - "DOF Distance"| / "DOF
// Falloff"), the view depth read from the scene depth (slot 1, depthRenderTexture) through b5's
// inverse projection. The alpha stays the sharp image's.
Texture2D Scene : register(t0);
Texture2D SceneDepth : register(t1);

float4 main(HelperPixel i) : SV_Target
{
	uint width, height, levels;
	Scene.GetDimensions(0, width, height, levels);
	int2 texel = PixelOf(i.Position);
	int2 depthSize = TextureSize(SceneDepth);
	float depth = LoadClamped(SceneDepth, texel).r;
	float viewDepth = -ViewPositionAt(min(texel, depthSize - 1), depthSize, depth).z;
	float blur = saturate(abs(viewDepth - DOFDistance) / max(DOFFalloff, 1e-6));
	float2 uv = i.Position.xy / float2(max(width, 1u), max(height, 1u));
	float4 sharp = LoadClamped(Scene, texel);
	if (levels < 2 || blur <= 0)
		return sharp;
	return float4(SampleInside(Scene, uv, blur * (levels - 1)).rgb, sharp.a);
}
