// The lighting terms of one b2 light record, shared by the forward fragment stages (after
// common.hlsl) and the deferred light helpers, so that both paths light a surface alike.

// The direction towards light record r (unit) from a world position, its distance attenuation
// (0 from "Range" on) and its spot cone.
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
	falloff = distance >= r1.x ? 0 : (denominator > 0 ? 1 / denominator : 1);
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
