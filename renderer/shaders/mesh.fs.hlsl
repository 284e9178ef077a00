// Lit forward colour: ambient and every b2 light, the shadow light through the shadow map.
float4 main(PixelInput i) : SV_Target
{
	float2 texCoord = SurfaceTexCoord(i);
	float4 albedo = SurfaceAlbedo(i, texCoord);
	AlphaTest(albedo.a);
	float3 n = SurfaceNormal(i, texCoord);
	return float4(ShadeSurface(i.WorldPosition, n, albedo.rgb, SurfaceSpecularColor(texCoord)), albedo.a);
}
