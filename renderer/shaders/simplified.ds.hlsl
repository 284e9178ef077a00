// DO_TESSELLATE: the new points interpolated, displaced with DO_DISPLACE, and projected.
[domain("tri")]
PixelInput main(PatchFactors factors, float3 location : SV_DomainLocation, const OutputPatch<SurfacePoint, 3> patch)
{
	return InterpolatePatch(location, patch[0], patch[1], patch[2]);
}
