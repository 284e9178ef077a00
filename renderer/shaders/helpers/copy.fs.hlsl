// PrintScreen, computeLuminance5 and computeLuminance6: slot 0's texel under the pixel, unchanged
// (lastColorRenderTexture into the next target, or the adapted luminance from level 4 to 5 and 5
// to 6).
Texture2D Source : register(t0);

float4 main(HelperPixel i) : SV_Target
{
	return LoadClamped(Source, PixelOf(i.Position));
}
