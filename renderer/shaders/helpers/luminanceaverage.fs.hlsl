// computeLuminance1 and computeLuminance2: the mean of the previous level's values (slot 0,
// computeLuminanceTexture0 or 1) over the texels this level's pixel covers.
Texture2D Previous : register(t0);

float4 main(HelperPixel i) : SV_Target
{
	float value = AverageFootprint(Previous, i, false);
	return float4(value, value, value, 1);
}
