// pathfinding_object in the pick pass (18): b0's pick colour exactly, alpha 1.
float4 main(HelperPixel i) : SV_Target
{
	return float4(PickColor.rgb, 1);
}
