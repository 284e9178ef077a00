// The object's pick colour exactly, alpha 1; cut-out holes pick what lies behind them.
float4 main(PixelInput i) : SV_Target
{
	AlphaTest(SurfaceAlbedo(i, SurfaceTexCoord(i)).a);
	return float4(PickColor.rgb, 1);
}
