// View-space unit normals for SSAO, signed; alpha 1 where a surface was drawn.
float4 main(PixelInput i) : SV_Target
{
	AlphaTest(SurfaceAlbedo(i, i.TexCoord).a);
	return float4(ViewNormal(SurfaceNormal(i, i.TexCoord)), 1);
}
