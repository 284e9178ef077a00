// computeLuminance3: the scene's log-average luminance L = exp(mean of the 16 x 16 level's log
// luminances) (slot 0, computeLuminanceTexture2), into its 1 x 1 level.
Texture2D Previous : register(t0);

float4 main(HelperPixel i) : SV_Target
{
	float value = exp(AverageFootprint(Previous, i, false));
	return float4(value, value, value, 1);
}
