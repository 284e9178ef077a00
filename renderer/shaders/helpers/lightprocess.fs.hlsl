// DefLightProcess: the lit image from the G-buffer and the accumulated light, added to the scene
// colour (cleared to black, alpha 1, before the ambient quad): albedo x (mean material ambient +
// accumulated diffuse) + specular colour x accumulated specular, the albedo alone where the
// material takes no lights, and the context's clear colour (this material's "Diffuse Color")
// where no surface was written; so a deferred frame shows what the forward passes draw. The
// alpha of the scene colour stays 1.
Texture2D LightDiffuse : register(t4);  // defLightAccDiffTexture
Texture2D LightSpecular : register(t5); // defLightAccSpecTexture

float4 main(HelperPixel i) : SV_Target
{
	GBufferPoint g = ReadGBuffer(i.Position);
	if (!g.Written)
		return float4(DiffuseColor.rgb, 0);
	if (!g.Lit)
		return float4(g.Albedo, 0);
	float2 size;
	LightDiffuse.GetDimensions(size.x, size.y);
	float2 uv = i.Position.xy / max(size, float2(1, 1));
	float3 diffuse = LightDiffuse.Sample(PointClamp, uv).rgb;
	float3 specular = LightSpecular.Sample(PointClamp, uv).rgb;
	return float4(g.Albedo * (g.AmbientMean + diffuse) + g.SpecularColor * specular, 0);
}
