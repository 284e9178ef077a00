// computeLuminance0: the log luminance of the scene (slot 0, hdrRenderTexture), averaged over the
// scene texels this 512 x 512 level's pixel covers: mean of log(1e-4 + luminance).
Texture2D Scene : register(t0);

float4 main(HelperPixel i) : SV_Target
{
	float value = AverageFootprint(Scene, i, true);
	return float4(value, value, value, 1);
}
