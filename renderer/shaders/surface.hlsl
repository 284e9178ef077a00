// Shared code of the fragment stages: the build writes it after the shared declarations and
// lighting.hlsl, in front of each generic fragment shader.

// Parallax mapping shifts the texture coordinates by the height (slot 3) along the view
// direction in the tangent plane.
float2 SurfaceTexCoord(PixelInput i)
{
	float2 texCoord = i.TexCoord;
#ifdef DO_PARALLAX
	float3 toEye = normalize(EyePosition - i.WorldPosition);
	float3 t = normalize(i.Tangent);
	float3 b = normalize(i.Binormal);
	float height = HeightTexture.Sample(LinearWrap, SlotTexCoord(3, texCoord)).r;
	texCoord += (height * ParallaxAmount - ParallaxAmount * 0.5) * float2(dot(toEye, t), dot(toEye, b));
#endif
	return texCoord;
}

// The world-space unit normal: the interpolated one, or the normal map's (slot 2) in the
// tangent frame with DO_BUMP. Packed normal maps (DO_PACKED_NORMALS, a ".dds") keep x and y in
// red and green and rebuild z. With DO_LIGHTS_IB a face seen from behind takes the reversed
// normal, so it is lit like its front.
float3 SurfaceNormal(PixelInput i, float2 texCoord)
{
	float3 n = dot(i.Normal, i.Normal) > 0 ? normalize(i.Normal) : float3(0, 0, 1);
#ifdef DO_BUMP
	float4 texel = NormalTexture.Sample(LinearWrap, SlotTexCoord(2, texCoord));
#ifdef DO_PACKED_NORMALS
	float2 xy = texel.rg * 2 - 1;
	float3 local = float3(xy, sqrt(saturate(1 - dot(xy, xy))));
#else
	float3 local = texel.rgb * 2 - 1;
#endif
	float3 t = dot(i.Tangent, i.Tangent) > 0 ? normalize(i.Tangent) : float3(1, 0, 0);
	float3 b = dot(i.Binormal, i.Binormal) > 0 ? normalize(i.Binormal) : float3(0, 1, 0);
	float3 bumped = local.x * t + local.y * b + local.z * n;
	n = dot(bumped, bumped) > 0 ? normalize(bumped) : n;
#endif
#ifdef DO_LIGHTS_IB
	if (dot(n, EyePosition - i.WorldPosition) < 0)
		n = -n;
#endif
	return n;
}

// Terrain (DO_TERRAIN): slot 0 weighs the layers in slots 1, 2, 3 and 4 by its red, green,
// blue and alpha, slot 5 the layers in slots 6 and 7 by its red and green; each layer is
// tiled by its own texture transform.
float4 TerrainColor(float2 texCoord)
{
	float4 weightsA = DiffuseTexture.Sample(LinearWrap, SlotTexCoord(0, texCoord));
	float2 weightsB = Tex5Texture.Sample(LinearWrap, SlotTexCoord(5, texCoord)).rg;
	float4 sum = weightsA.r * SpecularTexture.Sample(LinearWrap, SlotTexCoord(1, texCoord))
			   + weightsA.g * NormalTexture.Sample(LinearWrap, SlotTexCoord(2, texCoord))
			   + weightsA.b * HeightTexture.Sample(LinearWrap, SlotTexCoord(3, texCoord))
			   + weightsA.a * ShadowTexture.Sample(LinearWrap, SlotTexCoord(4, texCoord))
			   + weightsB.r * Tex6Texture.Sample(LinearWrap, SlotTexCoord(6, texCoord))
			   + weightsB.g * Tex7Texture.Sample(LinearWrap, SlotTexCoord(7, texCoord));
	float total = dot(weightsA, 1) + weightsB.r + weightsB.g;
	return total > 1e-4 ? sum / total : float4(0, 0, 0, 1);
}

// Albedo and opacity: "Diffuse Color" x slot 0 (PS_DIFFUSE) or the terrain layers x the
// vertex colour (DO_VERTEX_COLOR).
float4 SurfaceAlbedo(PixelInput i, float2 texCoord)
{
	float4 albedo = DiffuseColor;
#if defined(DO_TERRAIN)
	albedo *= TerrainColor(texCoord);
#elif defined(PS_DIFFUSE)
	albedo *= DiffuseTexture.Sample(LinearWrap, SlotTexCoord(0, texCoord));
#endif
#ifdef DO_VERTEX_COLOR
	albedo *= i.Color;
#endif
	return albedo;
}

// PS_ALPHA_TEST drops fragments whose opacity is below one half.
void AlphaTest(float alpha)
{
#ifdef PS_ALPHA_TEST
	clip(alpha - AlphaTestReference);
#endif
}

float3 SurfaceSpecularColor(float2 texCoord)
{
	float3 specular = SpecularColor.rgb;
#ifdef PS_SPECULAR
	specular *= SpecularTexture.Sample(LinearWrap, SlotTexCoord(1, texCoord)).rgb;
#endif
	return specular;
}

// The shadow projection's near and far planes (the renderer's light frustum, 0.1 to 10000):
// they turn a depth of the shadow map back into a distance from the light.
static const float ShadowNear = 0.1;
static const float ShadowFar = 10000;

float ShadowDistance(float depth)
{
	return 2 * ShadowFar * ShadowNear / ((ShadowFar + ShadowNear) - depth * (ShadowFar - ShadowNear));
}

// 1 lit, 0 shadowed: the b3 lookup of the shadow map (slot 4, slot 10 for terrain), four
// texels averaged. The depths are compared as distances from the light: with a near plane of
// 0.1 a depth bias would take every shadow more than a few units from the light, so the bias is
// a share of the distance, larger on surfaces turned away from the shadow light when its record
// is in b2, plus what the depth's own precision loses with distance.
float ShadowFactor(float3 worldPosition, float3 n)
{
	float lit = 1;
#ifdef DO_SHADOWS
	if (ShadowLightIndex != NoShadowLight)
	{
		float slope = 0;
		if (ShadowLightIndex < LightCount)
		{
			float falloff;
			slope = 1 - saturate(dot(n, LightDirection(ShadowLightIndex, worldPosition, falloff)));
		}
		float4 p = mul(float4(worldPosition, 1), ShadowMatrix);
		float3 ndc = p.xyz / max(p.w, 1e-6);
		float2 uv = float2(ndc.x * 0.5 + 0.5, -ndc.y * 0.5 + 0.5);
		// The shadow map holds nothing beyond the light's frustum (behind the light, beside its
		// cone, past its far plane): such points are lit, however far they are.
		if (p.w > 0 && ndc.z <= 1 && all(uv >= 0) && all(uv <= 1))
		{
			float distance = p.w;
			float reach = distance - distance * (0.002 + 0.004 * slope) - distance * distance * 1.2e-6 - ShadowDepthBias;
			float2 texel = 1.0 / max(ShadowMapSize, float2(1, 1));
			lit = 0;
			[unroll] for (int k = 0; k < 4; ++k)
			{
				float2 at = uv + (float2(k & 1, k >> 1) - 0.5) * texel;
#ifdef DO_TERRAIN
				float stored = TexATexture.Sample(PointBorderWhite, at).r;
#else
				float stored = ShadowTexture.Sample(PointBorderWhite, at).r;
#endif
				lit += reach <= ShadowDistance(stored) ? 0.25 : 0;
			}
		}
	}
#endif
	return lit;
}

// Forward lighting: ambient ("Ambient Color" plus b2's ambient) and every b2 light, the
// shadow-casting one through the shadow map. Without DO_LIGHTS the albedo is shown as it is.
float3 ShadeSurface(float3 worldPosition, float3 n, float3 albedo, float3 specularColor)
{
#ifdef DO_LIGHTS
	float3 toEye = normalize(EyePosition - worldPosition);
	float3 diffuse = AmbientColor.rgb + AmbientLight.rgb;
	float3 specular = 0;
	float shadow = ShadowFactor(worldPosition, n);
	uint count = min(LightCount, (uint)SHADER_LIGHTSINFO_SIZE);
	for (uint r = 0; r < count; ++r)
		AddLight(r, worldPosition, n, toEye, r == ShadowLightIndex ? shadow : 1, diffuse, specular);
	return albedo * diffuse + specularColor * specular;
#else
	return albedo;
#endif
}

float3 ViewNormal(float3 worldNormal)
{
	float3 n = mul(worldNormal, (float3x3)View);
	return dot(n, n) > 0 ? normalize(n) : float3(0, 0, 1);
}
