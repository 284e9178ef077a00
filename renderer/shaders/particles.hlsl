// Shared code of the geometry stages (DO_GS_PARTICLES): the build writes it after the shared
// declarations, in front of each generic geometry shader.

// A particle is a square facing the camera, its side the length of the world matrix's x axis
// (1 for an emitter that is not scaled); texture v = 0 at its top.
void EmitParticle(SurfacePoint p, inout TriangleStream<PixelInput> stream)
{
	float halfSide = 0.5 * length(World[0].xyz);
	float3 right = CameraRight();
	float3 up = CameraUp();
	float3 back = CameraBack();
	const float2 corners[4] = { float2(-1, 1), float2(1, 1), float2(-1, -1), float2(1, -1) };
	[unroll] for (int k = 0; k < 4; ++k)
	{
		SurfacePoint s = p;
		s.WorldPosition = p.WorldPosition + (right * corners[k].x + up * corners[k].y) * halfSide;
		s.Normal = back;
		s.Tangent = right;
		s.Binormal = -up;
		s.TexCoord = float2(corners[k].x * 0.5 + 0.5, 0.5 - corners[k].y * 0.5);
		stream.Append(ProjectSurfacePoint(s));
	}
	stream.RestartStrip();
}

