// pathfinding_object (passes 16, 17 and the pick pass 18): the navigation mesh, positions only.
// It lies on the surfaces it was built from, so it is pulled a little towards the camera in
// depth to be seen over them.
HelperPixel main(float3 position : VERTEX)
{
	HelperPixel p = MakeHelperPixel(position, float2(0, 0));
	p.Position.z -= 0.0002 * p.Position.w;
	return p;
}
