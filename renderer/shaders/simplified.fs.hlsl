// Unlit albedo, darker where the surface turns away from the eye.
float4 main(PixelInput i) : SV_Target
{
	float4 albedo = SurfaceAlbedo(i, i.TexCoord);
	AlphaTest(albedo.a);
	float facing = abs(dot(SurfaceNormal(i, i.TexCoord), normalize(EyePosition - i.WorldPosition)));
	return float4(albedo.rgb * (0.5 + 0.5 * facing), albedo.a);
}
