// hdr: the tone-mapped scene with bloom into the next target, per channel: s = colour x "HDR
// Middle Gray" / A, out = s (1 + s / "HDR Lum White"^2) / (1 + s) + "HDR Bloom Scale" x bloom.
// Slots: hdrRenderTexture (t0, the scene), computeLuminanceTexture6 (t1, the adapted luminance
// A), blurYRenderTexture (t2, the blurred bright part at half size, read bilinearly). Alpha 1.
Texture2D Scene : register(t0);
Texture2D Adapted : register(t1);
Texture2D Bloom : register(t2);

float4 main(HelperPixel i) : SV_Target
{
	float3 s = Exposed(LoadClamped(Scene, PixelOf(i.Position)).rgb, Adapted.Load(int3(0, 0, 0)).r);
	float white = max(HDRLumWhite * HDRLumWhite, 1e-6);
	float3 mapped = s * (1 + s / white) / (1 + s);
	float2 uv = i.Position.xy / float2(TextureSize(Scene));
	return float4(mapped + HDRBloomScale * SampleInside(Bloom, uv, 0).rgb, 1);
}
