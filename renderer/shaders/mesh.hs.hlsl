// DO_TESSELLATE: triangles split by b0's tessellation factor; control points pass through.
PatchFactors PatchConstants(InputPatch<SurfacePoint, 3> patch)
{
	return MakePatchFactors();
}

[domain("tri")]
[partitioning("integer")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(3)]
[patchconstantfunc("PatchConstants")]
SurfacePoint main(InputPatch<SurfacePoint, 3> patch, uint id : SV_OutputControlPointID)
{
	return patch[id];
}
