// ssaoBlurY, at the screen's size: the scene image (slot 1, lastColorRenderTexture) times the
// occlusion blurred along x (slot 0, ssaoBlurXRenderTexture, half size), blurred here along y by
// the 9-tap Gaussian with one tap per occlusion texel, read bilinearly at the pixel's place.
Texture2D BlurredOcclusion : register(t0);
Texture2D Scene : register(t1);

float4 main(HelperPixel i) : SV_Target
{
	int2 texel = PixelOf(i.Position);
	float4 colour = LoadClamped(Scene, texel);
	float2 uv = i.Position.xy / float2(TextureSize(Scene));
	float step = 1.0 / TextureSize(BlurredOcclusion).y;
	float factor = GaussianWeights[0] * SampleInside(BlurredOcclusion, uv, 0).r;
	[unroll]
	for (int k = 1; k < 5; ++k)
		factor += GaussianWeights[k] * (SampleInside(BlurredOcclusion, uv + float2(0, k * step), 0).r +
										SampleInside(BlurredOcclusion, uv - float2(0, k * step), 0).r);
	return float4(colour.rgb * factor, colour.a);
}
