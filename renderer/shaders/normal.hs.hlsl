// DO_TESSELLATE: triangles split by b0's tessellation factor; control points pass through.
HULL_STAGE_ATTRIBUTES
SurfacePoint main(InputPatch<SurfacePoint, 3> patch, uint id : SV_OutputControlPointID)
{
	return patch[id];
}
