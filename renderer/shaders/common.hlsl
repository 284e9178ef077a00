// Declarations shared by every generic shader after the constant buffers (buffers.hlsl):
// textures, samplers, the structures passed between stages and helpers of several stages. The
// build writes buffers.hlsl, this text, then the shared code of the shader's stage, in front of
// each generic shader; a shader variant puts its "#define" lines in front of all of it. Test the
// variant flags with #ifdef or defined().

Texture2D DiffuseTexture : register(t0);
Texture2D SpecularTexture : register(t1);
Texture2D NormalTexture : register(t2);
Texture2D HeightTexture : register(t3);
Texture2D ShadowTexture : register(t4);
Texture2D Tex5Texture : register(t5);
Texture2D Tex6Texture : register(t6);
Texture2D Tex7Texture : register(t7);
Texture2D Tex8Texture : register(t8);
Texture2D Tex9Texture : register(t9);
Texture2D TexATexture : register(t10);
Texture2D TexBTexture : register(t11);
Texture2D TexCTexture : register(t12);

SamplerState LinearWrap : register(s0);      // material textures
SamplerState PointBorderWhite : register(s1); // the shadow map: outside reads as lit
SamplerState PointClamp : register(s2);      // render targets

// A point of the surface in world space, before the projection: what the vertex stage hands to
// the hull stage (tessellation) or the geometry stage (particles).
struct SurfacePoint
{
	float3 WorldPosition : WORLDPOSITION;
	float3 Normal : WORLDNORMAL;
	float3 Tangent : WORLDTANGENT;
	float3 Binormal : WORLDBINORMAL;
	float2 TexCoord : TEXCOORD0;
	float4 Color : COLOR0;
};

// What the fragment stage reads.
struct PixelInput
{
	float4 Position : SV_Position;
	float3 WorldPosition : WORLDPOSITION;
	float3 Normal : WORLDNORMAL;
	float3 Tangent : WORLDTANGENT;
	float3 Binormal : WORLDBINORMAL;
	float2 TexCoord : TEXCOORD0;
	float4 Color : COLOR0;
};

// ---- Helpers of several stages ----------------------------------------------------------------

PixelInput ProjectSurfacePoint(SurfacePoint s)
{
	PixelInput p;
	p.Position = ProjectWorld(s.WorldPosition);
	p.WorldPosition = s.WorldPosition;
	p.Normal = s.Normal;
	p.Tangent = s.Tangent;
	p.Binormal = s.Binormal;
	p.TexCoord = s.TexCoord;
	p.Color = s.Color;
	return p;
}
