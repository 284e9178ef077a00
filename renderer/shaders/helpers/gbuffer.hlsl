// The G-buffer as the "defmesh" fragment stage writes it, read by the deferred light helpers at
// their own pixel. Their materials name the four targets in slots 0-3.
//   defGBufferTexture0: rgb world position minus the eye of b0, a 1 where a surface was written
//   defGBufferTexture1: rgb world-space unit normal, a shadow factor (1 lit, 0 shadowed)
//   defGBufferTexture2: rgb albedo, a 1 lit, 0 when the material takes no lights
//   defGBufferTexture3: rgb specular colour, a mean of the material's "Ambient Color" rgb
Texture2D GBufferPosition : register(t0);
Texture2D GBufferNormal : register(t1);
Texture2D GBufferAlbedo : register(t2);
Texture2D GBufferSpecular : register(t3);
SamplerState PointClamp : register(s2); // render targets

struct GBufferPoint
{
	bool Written;
	bool Lit;
	float3 EyeOffset;     // world position minus the eye
	float3 Normal;
	float Shadow;
	float3 Albedo;
	float3 SpecularColor;
	float AmbientMean;
};

// The G-buffer texel under the pixel: SV_Position over the texture's own size, so the read
// does not depend on b5 or on the size of the target drawn into.
GBufferPoint ReadGBuffer(float4 svPosition)
{
	float2 size;
	GBufferPosition.GetDimensions(size.x, size.y);
	float2 uv = svPosition.xy / max(size, float2(1, 1));
	float4 g0 = GBufferPosition.Sample(PointClamp, uv);
	float4 g1 = GBufferNormal.Sample(PointClamp, uv);
	float4 g2 = GBufferAlbedo.Sample(PointClamp, uv);
	float4 g3 = GBufferSpecular.Sample(PointClamp, uv);
	GBufferPoint g;
	g.Written = g0.a > 0.5;
	g.Lit = g2.a > 0.5;
	g.EyeOffset = g0.xyz;
	g.Normal = dot(g1.xyz, g1.xyz) > 0 ? normalize(g1.xyz) : float3(0, 0, 1);
	g.Shadow = g1.a;
	g.Albedo = g2.rgb;
	g.SpecularColor = g3.rgb;
	g.AmbientMean = g3.a;
	return g;
}
