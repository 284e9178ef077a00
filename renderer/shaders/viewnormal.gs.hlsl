// DO_GS_PARTICLES: each point of a particle mesh becomes a square facing the camera.
[maxvertexcount(4)]
void main(point SurfacePoint particle[1], inout TriangleStream<PixelInput> stream)
{
	EmitParticle(particle[0], stream);
}
