// blurY: the horizontally blurred bright part (slot 0, blurXRenderTexture) blurred along y by the
// 9-tap Gaussian, at its own (half the screen's) size.
Texture2D BlurredX : register(t0);

float4 main(HelperPixel i) : SV_Target
{
	int2 texel = PixelOf(i.Position);
	float3 sum = GaussianWeights[0] * LoadClamped(BlurredX, texel).rgb;
	[unroll]
	for (int k = 1; k < 5; ++k)
		sum += GaussianWeights[k] * (LoadClamped(BlurredX, texel + int2(0, k)).rgb + LoadClamped(BlurredX, texel - int2(0, k)).rgb);
	return float4(sum, 1);
}
