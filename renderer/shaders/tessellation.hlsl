// Shared code of the hull and domain stages (DO_TESSELLATE): the build writes it after the
// shared declarations, in front of each generic hull and domain shader.

struct PatchFactors
{
	float Edges[3] : SV_TessFactor;
	float Inside : SV_InsideTessFactor;
};

// Every edge and the inside take b0's tessellation factor, kept within 1 to 64.
PatchFactors PatchConstants(InputPatch<SurfacePoint, 3> patch)
{
	float factor = clamp(TessellationFactor.x, 1.0, 64.0);
	PatchFactors f;
	f.Edges[0] = factor;
	f.Edges[1] = factor;
	f.Edges[2] = factor;
	f.Inside = factor;
	return f;
}

// The attributes of every hull stage's main: triangles with integer partitioning, control
// points passed through.
#define HULL_STAGE_ATTRIBUTES [domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)] [patchconstantfunc("PatchConstants")]

// A point of the tessellated triangle; DO_DISPLACE moves it along its normal by the height
// texture (slot 3) times the "Displace Amount".
PixelInput InterpolatePatch(float3 b, SurfacePoint p0, SurfacePoint p1, SurfacePoint p2)
{
	SurfacePoint s;
	s.WorldPosition = p0.WorldPosition * b.x + p1.WorldPosition * b.y + p2.WorldPosition * b.z;
	s.Normal = p0.Normal * b.x + p1.Normal * b.y + p2.Normal * b.z;
	s.Tangent = p0.Tangent * b.x + p1.Tangent * b.y + p2.Tangent * b.z;
	s.Binormal = p0.Binormal * b.x + p1.Binormal * b.y + p2.Binormal * b.z;
	s.TexCoord = p0.TexCoord * b.x + p1.TexCoord * b.y + p2.TexCoord * b.z;
	s.Color = p0.Color * b.x + p1.Color * b.y + p2.Color * b.z;
#ifdef DO_DISPLACE
	float height = HeightTexture.SampleLevel(LinearWrap, SlotTexCoord(3, s.TexCoord), 0).r;
	float3 n = dot(s.Normal, s.Normal) > 0 ? normalize(s.Normal) : float3(0, 0, 1);
	s.WorldPosition += n * (height * DisplaceAmount);
#endif
	return ProjectSurfacePoint(s);
}

