// Every pass places its vertices alike: world space through the camera of b0 (the light's in
// the shadow pass), or world space for the hull or geometry stage.
VertexOutput main(VertexInput v)
{
	return FinishVertex(MakeSurfacePoint(v));
}
