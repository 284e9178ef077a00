// ssaoBlurX: the occlusion (slot 0, ssaoRenderTexture) blurred along x by the 9-tap Gaussian, at
// the occlusion's own size.
Texture2D Occlusion : register(t0);

float4 main(HelperPixel i) : SV_Target
{
	int2 texel = PixelOf(i.Position);
	float factor = GaussianWeights[0] * LoadClamped(Occlusion, texel).r;
	[unroll]
	for (int k = 1; k < 5; ++k)
		factor += GaussianWeights[k] * (LoadClamped(Occlusion, texel + int2(k, 0)).r + LoadClamped(Occlusion, texel - int2(k, 0)).r);
	return float4(factor, factor, factor, 1);
}
