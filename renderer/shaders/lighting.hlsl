// The lighting terms of one b2 light record, shared by the forward fragment stages (after
// common.hlsl) and the deferred light helpers, so that both paths light a surface alike.

// The direction towards light record r (unit) from a world position, its distance attenuation
// and its spot cone. The attenuation 1 / (a0 + a1 d + a2 d^2) is kept at 1 at most, so no light
// is brighter than its colour (the default a0 of 0.00001 would multiply it 100000 times), and
// is faded by (1 - (d / range)^4)^2, which reaches 0 at "Range" without an edge.
float3 LightDirection(uint r, float3 worldPosition, out float falloff)
{
	float4 r0 = LightRecords[r * 5 + 0];
	float4 r1 = LightRecords[r * 5 + 1];
	float4 r2 = LightRecords[r * 5 + 2];
	uint kind = asuint(r0.x);
	falloff = 1;
	if (kind == LightKind_Directional)
		return -normalize(r1.yzw);
	float3 toLight = r0.yzw - worldPosition;
	float distance = length(toLight);
	float3 l = distance > 0 ? toLight / distance : float3(0, 0, 1);
	float denominator = dot(r2.yzw, float3(1, distance, distance * distance));
	float attenuation = denominator > 1 ? 1 / denominator : 1;
	float reach = r1.x > 0 ? saturate(distance / r1.x) : 1;
	float fade = 1 - reach * reach * reach * reach;
	falloff = attenuation * fade * fade;
	if (kind == LightKind_Spot)
		falloff *= pow(saturate(dot(-l, normalize(r1.yzw))), r2.x);
	return l;
}

// Adds light record r's diffuse and specular light at a point with the unit normal n, seen
// along the unit direction toEye, times `shadow` (1 lit, 0 shadowed).
void AddLight(uint r, float3 worldPosition, float3 n, float3 toEye, float shadow, inout float3 diffuse, inout float3 specular)
{
	float falloff;
	float3 l = LightDirection(r, worldPosition, falloff);
	float amount = saturate(dot(n, l)) * falloff * shadow;
	diffuse += amount * LightRecords[r * 5 + 3].rgb;
	float3 h = normalize(l + toEye);
	specular += (amount > 0 ? pow(saturate(dot(n, h)), SpecularExponent) * amount : 0) * LightRecords[r * 5 + 4].rgb;
}
