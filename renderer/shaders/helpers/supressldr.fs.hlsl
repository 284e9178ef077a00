// supressLDR: the bright part of the exposed scene, per channel: s = colour x "HDR Middle Gray"
// / A (slot 0 hdrRenderTexture, slot 1 computeLuminanceTexture6 the adapted luminance A), then
// max(s - "HDR Bright Threshold", 0) / ("HDR Bright Offset" + max(s - "HDR Bright Threshold", 0)),
// 0 where nothing exceeds the threshold. At the screen's size; alpha 1.
Texture2D Scene : register(t0);
Texture2D Adapted : register(t1);

float4 main(HelperPixel i) : SV_Target
{
	float3 s = Exposed(LoadClamped(Scene, PixelOf(i.Position)).rgb, Adapted.Load(int3(0, 0, 0)).r);
	float3 excess = max(s - HDRBrightThreshold, 0);
	float3 bright = excess > 0 ? excess / max(HDRBrightOffset + excess, 1e-6) : 0;
	return float4(bright, 1);
}
