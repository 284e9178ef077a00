// The G-buffer: position relative to the eye, world normal and shadow factor, albedo and
// whether the surface takes lights, specular colour and the mean ambient colour.
struct GBuffer
{
	float4 Position : SV_Target0;
	float4 Normal : SV_Target1;
	float4 Albedo : SV_Target2;
	float4 Specular : SV_Target3;
};

GBuffer main(PixelInput i)
{
	float2 texCoord = SurfaceTexCoord(i);
	float4 albedo = SurfaceAlbedo(i, texCoord);
	AlphaTest(albedo.a);
	float3 n = SurfaceNormal(i, texCoord);
	GBuffer g;
	g.Position = float4(i.WorldPosition - EyePosition, 1);
	g.Normal = float4(n, ShadowFactor(i.WorldPosition, n));
#ifdef DO_LIGHTS
	g.Albedo = float4(albedo.rgb, 1);
#else
	g.Albedo = float4(albedo.rgb, 0);
#endif
	g.Specular = float4(SurfaceSpecularColor(texCoord), dot(AmbientColor.rgb, 1.0 / 3.0));
	return g;
}
