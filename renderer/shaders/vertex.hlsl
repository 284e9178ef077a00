// Shared code of the vertex stages: the build writes it after the shared declarations, in
// front of each generic vertex shader.

// Texture coordinates reach the vertex stage only where a flag guarantees the stream.
#if !defined(DO_GS_PARTICLES) && (defined(PS_DIFFUSE) || defined(PS_SPECULAR) || defined(DO_SHADOWS) || defined(DO_BUMP) || defined(DO_TERRAIN) || defined(DO_DISPLACE))
#define HAS_TEXCOORDS 1
#endif
#if defined(DO_BUMP) && !defined(DO_GS_PARTICLES)
#define HAS_TANGENT_FRAME 1
#endif

// The vertex input: only the streams the variant guarantees.
struct VertexInput
{
	float3 Position : VERTEX;
#ifdef HAS_NORMALS
	float3 Normal : NORMAL;
#endif
#ifdef HAS_TEXCOORDS
	float2 TexCoord : TVERTEX;
#endif
#ifdef DO_VERTEX_COLOR
	float3 Color : CVERTEX;
#endif
#ifdef HAS_TANGENT_FRAME
	float3 Tangent : TANGENT;
	float3 Binormal : BINORMAL;
#endif
#ifdef DO_SKINNING
	uint4 BoneIndices : BONE_INDICE;
	float4 BoneWeights : BONE_WEIGHT;
#endif
};

float3 AxisLengths(float4x4 m)
{
	return float3(length(m[0].xyz), length(m[1].xyz), length(m[2].xyz));
}

// The object's model-to-world rotation and scale for a billboard: the model's x and y axes
// along the camera's right and up (DO_BILLBOARD), or the model's z axis kept and its y axis
// turned towards the eye (DO_BILLBOARD_UP); the object's scale is kept.
float3x3 ObjectAxes(float3 origin)
{
	float3 scale = AxisLengths(World);
#if defined(DO_BILLBOARD_UP)
	float3 up = normalize(World[2].xyz);
	float3 toEye = EyePosition - origin;
	float3 front = toEye - up * dot(toEye, up);
	front = dot(front, front) > 1e-12 ? normalize(front) : normalize(World[1].xyz);
	float3 right = cross(front, up);
	return float3x3(right * scale.x, front * scale.y, up * scale.z);
#elif defined(DO_BILLBOARD)
	return float3x3(CameraRight() * scale.x, CameraUp() * scale.y, CameraBack() * scale.z);
#else
	return (float3x3)World;
#endif
}

// Position, normal and tangent frame of a vertex in world space. A skinned vertex follows its
// bones (entries 1-63 of b4 are already in world space); bone index 0 and zero weights mean
// the object's own world matrix.
SurfacePoint MakeSurfacePoint(VertexInput v)
{
	SurfacePoint s;
	float3 origin = World[3].xyz;
	float3x3 axes = ObjectAxes(origin);
	float3 normal = float3(0, 0, 1);
#ifdef HAS_NORMALS
	normal = v.Normal;
#endif
	float3 tangent = float3(1, 0, 0);
	float3 binormal = float3(0, 1, 0);
#ifdef HAS_TANGENT_FRAME
	tangent = v.Tangent;
	binormal = v.Binormal;
#endif
	float3 position = mul(v.Position, axes) + origin;
	// normals go through the inverse transpose; billboard axes are orthogonal, so the axes do
	float3 worldNormal = mul(normal, axes);
#if !defined(DO_BILLBOARD) && !defined(DO_BILLBOARD_UP)
	worldNormal = mul((float3x3)InverseWorld, normal);
#endif
	float3 worldTangent = mul(tangent, axes);
	float3 worldBinormal = mul(binormal, axes);
#ifdef DO_SKINNING
	float3 skinned = 0;
	float3 skinnedNormal = 0;
	float3 skinnedTangent = 0;
	float3 skinnedBinormal = 0;
	float total = 0;
	[unroll] for (int k = 0; k < 4; ++k)
	{
		float weight = v.BoneWeights[k];
		uint bone = min(v.BoneIndices[k], 63u);
		if (weight > 0 && bone != 0)
		{
			float4x4 m = BoneMatrices[bone];
			skinned += weight * mul(float4(v.Position, 1), m).xyz;
			skinnedNormal += weight * mul(normal, (float3x3)m);
			skinnedTangent += weight * mul(tangent, (float3x3)m);
			skinnedBinormal += weight * mul(binormal, (float3x3)m);
			total += weight;
		}
	}
	float rest = saturate(1 - total);
	position = skinned + rest * position;
	worldNormal = skinnedNormal + rest * worldNormal;
	worldTangent = skinnedTangent + rest * worldTangent;
	worldBinormal = skinnedBinormal + rest * worldBinormal;
#endif
	s.WorldPosition = position;
	s.Normal = worldNormal;
	s.Tangent = worldTangent;
	s.Binormal = worldBinormal;
	s.TexCoord = float2(0, 0);
#ifdef HAS_TEXCOORDS
	s.TexCoord = v.TexCoord;
#endif
	s.Color = float4(1, 1, 1, 1);
#ifdef DO_VERTEX_COLOR
	s.Color = float4(v.Color, 1);
#endif
	return s;
}

// The vertex stage's output: a surface point for the hull or geometry stage, else projected.
#if defined(DO_TESSELLATE) || defined(DO_GS_PARTICLES)
#define VertexOutput SurfacePoint
SurfacePoint FinishVertex(SurfacePoint s) { return s; }
#else
#define VertexOutput PixelInput
PixelInput FinishVertex(SurfacePoint s) { return ProjectSurfacePoint(s); }
#endif

