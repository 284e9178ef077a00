// SSAO, at half the screen's size: the occlusion factor of the scene point under each texel
// (1 = open, 0 = fully occluded), written to rgb with alpha 1. Slots: depthRenderTexture (t0,
// the scene depth) and normalMapTexture (t1, view-space unit normals with alpha 1 where a surface
// was drawn), both at the screen's size. The point's view position comes from the depth through
// b5's inverse projection; a fixed kernel of 16 points in the hemisphere around its normal is
// projected back onto the depth: a point counts as occluded when the surface drawn there lies
// nearer the eye than the point, above the tangent plane and within twice the radius. Depth 0
// and 1 occlude nothing, and a texel without a surface stays open.
//
// The kernel's radius is a share of the screen's height at the point's depth, not a length in
// map units: maps are built at any scale (the demo maps' unit is a centimetre), and a crease's
// shading should read the same near and far. Flat open ground has no surface above its tangent
// plane, so it stays open at any radius; the range test keeps a body from darkening the ground
// far behind it.
Texture2D SceneDepth : register(t0);
Texture2D SceneNormals : register(t1);

static const float OcclusionScreenShare = 0.04;
// At least this many screen pixels: the blurs spread the occlusion over a few half-size texels,
// which would wash out a kernel narrower than that (a small view, such as an editor preview).
static const float OcclusionMinimumPixels = 12;
static const float3 Kernel[16] = {
	float3(0.0747, 0.0000, 0.1864), float3(-0.0713, 0.0653, 0.1831), float3(0.0104, -0.1184, 0.1845),
	float3(0.0876, 0.1142, 0.1899), float3(-0.1706, -0.0302, 0.1983), float3(0.1752, -0.1114, 0.2089),
	float3(-0.0643, 0.2393, 0.2210), float3(-0.1356, -0.2612, 0.2337), float3(0.3263, 0.1192, 0.2462),
	float3(-0.3766, 0.1555, 0.2576), float3(0.2011, -0.4298, 0.2672), float3(0.1642, 0.5235, 0.2741),
	float3(-0.5450, -0.3158, 0.2775), float3(0.7014, -0.1542, 0.2766), float3(-0.4677, 0.6653, 0.2705),
	float3(-0.1176, -0.9074, 0.2585)
};

// The inverse of a 4 x 4 matrix by its 2 x 2 minors: the projection from b5's inverse.
float4x4 Inverse(float4x4 m)
{
	float b00 = m[0][0] * m[1][1] - m[0][1] * m[1][0], b01 = m[0][0] * m[1][2] - m[0][2] * m[1][0];
	float b02 = m[0][0] * m[1][3] - m[0][3] * m[1][0], b03 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
	float b04 = m[0][1] * m[1][3] - m[0][3] * m[1][1], b05 = m[0][2] * m[1][3] - m[0][3] * m[1][2];
	float b06 = m[2][0] * m[3][1] - m[2][1] * m[3][0], b07 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
	float b08 = m[2][0] * m[3][3] - m[2][3] * m[3][0], b09 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
	float b10 = m[2][1] * m[3][3] - m[2][3] * m[3][1], b11 = m[2][2] * m[3][3] - m[2][3] * m[3][2];
	float det = b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06;
	float4x4 r;
	r[0] = float4(m[1][1] * b11 - m[1][2] * b10 + m[1][3] * b09, m[0][2] * b10 - m[0][1] * b11 - m[0][3] * b09,
				  m[3][1] * b05 - m[3][2] * b04 + m[3][3] * b03, m[2][2] * b04 - m[2][1] * b05 - m[2][3] * b03);
	r[1] = float4(m[1][2] * b08 - m[1][0] * b11 - m[1][3] * b07, m[0][0] * b11 - m[0][2] * b08 + m[0][3] * b07,
				  m[3][2] * b02 - m[3][0] * b05 - m[3][3] * b01, m[2][0] * b05 - m[2][2] * b02 + m[2][3] * b01);
	r[2] = float4(m[1][0] * b10 - m[1][1] * b08 + m[1][3] * b06, m[0][1] * b08 - m[0][0] * b10 - m[0][3] * b06,
				  m[3][0] * b04 - m[3][1] * b02 + m[3][3] * b00, m[2][1] * b02 - m[2][0] * b04 - m[2][3] * b00);
	r[3] = float4(m[1][1] * b07 - m[1][0] * b09 - m[1][2] * b06, m[0][0] * b09 - m[0][1] * b07 + m[0][2] * b06,
				  m[3][1] * b01 - m[3][0] * b03 - m[3][2] * b00, m[2][0] * b03 - m[2][1] * b01 + m[2][2] * b00);
	return r * (abs(det) > 0 ? 1 / det : 0);
}

float4 main(HelperPixel i) : SV_Target
{
	int2 size = TextureSize(SceneDepth);
	int2 texel = min(PixelOf(i.Position) * 2, size - 1);   // this target has half the depth's size
	float depth = SceneDepth.Load(int3(texel, 0)).r;
	float4 normalTexel = SceneNormals.Load(int3(texel, 0));
	if (!IsSurfaceDepth(depth) || normalTexel.a < 0.5 || dot(normalTexel.xyz, normalTexel.xyz) == 0)
		return float4(1, 1, 1, 1);
	float2 ndc = NdcAt(texel, size);
	float3 p = ViewPositionOf(ndc, depth);
	float3 n = normalize(normalTexel.xyz);
	float3 tangent = normalize(cross(n, abs(n.x) < 0.9 ? float3(1, 0, 0) : float3(0, 1, 0)));
	float3 bitangent = cross(n, tangent);
	float4x4 projection = Inverse(InverseProjection);
	// the view-space length that spans the share of the screen's height at p's depth: from p to
	// the point that much higher on the screen at the same stored depth (perspective or
	// orthographic alike)
	float share = max(OcclusionScreenShare, OcclusionMinimumPixels / size.y);
	float radius = length(ViewPositionOf(ndc + float2(0, 2 * share), depth) - p);
	float occluded = 0;
	[unroll]
	for (int k = 0; k < 16; ++k)
	{
		float3 s = p + (Kernel[k].x * tangent + Kernel[k].y * bitangent + Kernel[k].z * n) * radius;
		float4 clip = mul(float4(s, 1), projection);
		if (clip.w <= 0)
			continue;
		float2 uv = float2(clip.x / clip.w * 0.5 + 0.5, 0.5 - clip.y / clip.w * 0.5);
		if (any(uv < 0) || any(uv >= 1))
			continue;
		int2 at = int2(uv * size);
		float sceneDepth = SceneDepth.Load(int3(at, 0)).r;
		if (!IsSurfaceDepth(sceneDepth))
			continue;
		float3 q = ViewPositionAt(at, size, sceneDepth);
		float3 toSurface = q - p;
		float distance = length(toSurface);
		// the view looks along -z: nearer the eye is a larger z
		bool nearer = q.z > s.z + 0.02 * radius;
		bool above = dot(n, toSurface) > 0.1 * distance;
		occluded += (nearer && above && distance < 2 * radius) ? 1 : 0;
	}
	float factor = 1 - occluded / 16;
	return float4(factor, factor, factor, 1);
}
