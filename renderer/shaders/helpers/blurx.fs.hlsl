// blurX, at half the screen's size: the bright part (slot 0, supressLDRRenderTexture, full size)
// blurred along x by the 9-tap Gaussian, one tap per texel of this target; each tap reads the
// 2 x 2 full-size texels under it bilinearly, so the halving drops nothing.
Texture2D Bright : register(t0);

float4 main(HelperPixel i) : SV_Target
{
	float2 size = float2(TextureSize(Bright));
	float2 uv = i.Position.xy * 2 / size;   // the corner shared by the 2 x 2 texels under the pixel
	float2 step = float2(2 / size.x, 0);
	float3 sum = GaussianWeights[0] * SampleInside(Bright, uv, 0).rgb;
	[unroll]
	for (int k = 1; k < 5; ++k)
		sum += GaussianWeights[k] * (SampleInside(Bright, uv + k * step, 0).rgb + SampleInside(Bright, uv - k * step, 0).rgb);
	return float4(sum, 1);
}
