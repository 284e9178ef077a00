// DefOmniLight, DefSpotLight, DefDirectionalLight: b2 record 0 (count 1; the frame writes one
// record per light) lights the G-buffer point under the pixel; its diffuse light goes to
// SV_Target0 (defLightAccDiffTexture) and its specular light to SV_Target1
// (defLightAccSpecTexture), added by the additive blend. The shadow factor of the G-buffer
// applies when b2's shadow index is 0, that is when this light is the one the shadow map was
// drawn for. Omni and spot lights take the point's world position from b0's eye (the scene
// camera's for volumes); a directional light needs none, so its quad may see the orthographic
// camera. Attenuation, the range and the spot cone are those of the forward "mesh" pass.
struct Accumulation
{
	float4 Diffuse : SV_Target0;
	float4 Specular : SV_Target1;
};

Accumulation main(HelperPixel i)
{
	Accumulation o;
	o.Diffuse = float4(0, 0, 0, 0);
	o.Specular = float4(0, 0, 0, 0);
	GBufferPoint g = ReadGBuffer(i.Position);
	if (g.Written && g.Lit && LightCount > 0)
	{
		float distance = length(g.EyeOffset);
		float3 toEye = distance > 0 ? -g.EyeOffset / distance : float3(0, 0, 1);
		float3 diffuse = 0;
		float3 specular = 0;
		AddLight(0, g.EyeOffset + EyePosition, g.Normal, toEye, ShadowLightIndex == 0 ? g.Shadow : 1, diffuse, specular);
		o.Diffuse.rgb = diffuse;
		o.Specular.rgb = specular;
	}
	return o;
}
