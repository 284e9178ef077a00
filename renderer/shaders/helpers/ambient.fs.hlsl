// DefAmbientLight: b2's ambient light (the sum of the ambient lights; count 0) on the albedo of
// every lit G-buffer point, added to the scene colour. The material's own "Ambient Color" is
// added by DefLightProcess, so that a scene without ambient lights gets it too.
float4 main(HelperPixel i) : SV_Target
{
	GBufferPoint g = ReadGBuffer(i.Position);
	if (!g.Written || !g.Lit)
		return float4(0, 0, 0, 0);
	return float4(g.Albedo * AmbientLight.rgb, 0);
}
