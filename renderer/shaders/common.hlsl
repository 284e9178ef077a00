// Declarations shared by every generic shader: constant buffers, textures, samplers, the
// structures passed between stages and helpers of several stages. The build writes this text,
// then the shared code of the shader's stage, in front of each generic shader; a shader variant
// puts its "#define" lines in front of all of it. Test the variant flags with #ifdef or
// defined(). Matrices are row-major for row vectors: clip = position x World x View x Projection.

cbuffer PerObject : register(b0)
{
	row_major float4x4 Projection;
	row_major float4x4 View;
	row_major float4x4 World;
	row_major float4x4 InverseWorld;
	float3 EyePosition;
	float PerObjectUnused0;
	float4 PickColor;
	float4 TessellationFactor;
};

cbuffer PerMaterial : register(b1)
{
	float4 AmbientColor;
	float4 DiffuseColor;
	float4 SpecularColor;
	float ParallaxAmount;
	float DisplaceAmount;
	float2 PerMaterialUnused0;
	row_major float4x4 TextureTransform[13];
};

// A light record is five float4: kind (as uint) and position; range and direction; spot power
// and attenuation; diffuse; specular.
cbuffer Lights : register(b2)
{
	uint LightCount;
	uint ShadowLightIndex;
	uint2 LightsUnused0;
	float4 AmbientLight;
	float4 LightRecords[SHADER_LIGHTSINFO_SIZE * 5];
};

cbuffer Shadows : register(b3)
{
	float ShadowDepthBias;
	float2 ShadowMapSize;
	float ShadowsUnused0;
	row_major float4x4 ShadowMatrix;
};

cbuffer Bones : register(b4)
{
	row_major float4x4 BoneMatrices[64];
};

cbuffer ScreenInfo : register(b5)
{
	float FrameSeconds;
	float LocalSeconds;
	float2 ScreenSize;
	float HDRBrightThreshold;
	float HDRBrightOffset;
	float HDRMiddleGray;
	float HDRLumWhite;
	float HDRBloomScale;
	float DOFDistance;
	float DOFFalloff;
	float ScreenInfoConstant;
	row_major float4x4 InverseProjection;
};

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

static const uint LightKind_Directional = 0;
static const uint LightKind_Omni = 1;
static const uint LightKind_Spot = 2;
static const uint NoShadowLight = 0xFFFFFFFF;
static const float SpecularExponent = 32.0;
static const float AlphaTestReference = 0.5;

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

// The camera's axes in world space: the columns of the view matrix's rotation.
float3 CameraRight() { return normalize(float3(View[0][0], View[1][0], View[2][0])); }
float3 CameraUp() { return normalize(float3(View[0][1], View[1][1], View[2][1])); }
float3 CameraBack() { return normalize(float3(View[0][2], View[1][2], View[2][2])); }

float4 ProjectWorld(float3 worldPosition)
{
	return mul(mul(float4(worldPosition, 1), View), Projection);
}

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

float2 SlotTexCoord(int slot, float2 texCoord)
{
	return mul(float4(texCoord, 0, 1), TextureTransform[slot]).xy;
}
