// Light volumes (DefOmniLight, DefSpotLight) and the selection box (BoundingBox): positions
// only, through the world matrix the frame or the editor gives the box.
HelperPixel main(float3 position : VERTEX)
{
	return MakeHelperPixel(position, float2(0, 0));
}
