// shadowHelper: the shadow map (slot 0 names shadowMap0) over the screen as grey, near dark and
// far light.
Texture2D ShadowMap : register(t0);
SamplerState PointClamp : register(s2);

float4 main(HelperPixel i) : SV_Target
{
	float depth = ShadowMap.Sample(PointClamp, i.TexCoord).r;
	return float4(depth, depth, depth, 1);
}
