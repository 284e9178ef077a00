// The constant buffers b0-b5 as the renderer writes them, the constants every shader shares and
// the helpers that read only the buffers. The build writes this text first in front of every
// shader of the helper pack: the generic shaders (then common.hlsl) and the helper materials'
// shaders. Matrices are row-major for row vectors: clip = position x World x View x Projection.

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

static const uint LightKind_Directional = 0;
static const uint LightKind_Omni = 1;
static const uint LightKind_Spot = 2;
static const uint NoShadowLight = 0xFFFFFFFF;
static const float SpecularExponent = 32.0;
static const float AlphaTestReference = 0.5;

// ---- Helpers that read only the buffers ---------------------------------------------------------

// The camera's axes in world space: the columns of the view matrix's rotation.
float3 CameraRight() { return normalize(float3(View[0][0], View[1][0], View[2][0])); }
float3 CameraUp() { return normalize(float3(View[0][1], View[1][1], View[2][1])); }
float3 CameraBack() { return normalize(float3(View[0][2], View[1][2], View[2][2])); }

float4 ProjectWorld(float3 worldPosition)
{
	return mul(mul(float4(worldPosition, 1), View), Projection);
}

float2 SlotTexCoord(int slot, float2 texCoord)
{
	return mul(float4(texCoord, 0, 1), TextureTransform[slot]).xy;
}
