// Screen quads (DefDirectionalLight, DefAmbientLight, DefLightProcess, shadowHelper): the quad's
// positions through its world matrix and b0's (orthographic) camera; v = 0 at the top.
struct QuadVertex
{
	float3 Position : VERTEX;
	float2 TexCoord : TVERTEX;
};

HelperPixel main(QuadVertex v)
{
	return MakeHelperPixel(v.Position, v.TexCoord);
}
