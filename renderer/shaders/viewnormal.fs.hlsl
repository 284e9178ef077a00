// The view-space normal shown as a colour: each component from -1..1 to 0..1.
float4 main(PixelInput i) : SV_Target
{
	float2 texCoord = SurfaceTexCoord(i);
	AlphaTest(SurfaceAlbedo(i, texCoord).a);
	return float4(ViewNormal(SurfaceNormal(i, texCoord)) * 0.5 + 0.5, 1);
}
