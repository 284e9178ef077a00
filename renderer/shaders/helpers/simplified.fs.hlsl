// pathfinding_object in the pathfinding views (passes 16, 17): the material's "Diffuse Color",
// darker where a face turns away from the eye. The mesh has no normals: each face's own comes
// from the slopes of its world position.
float4 main(HelperPixel i) : SV_Target
{
	float3 n = cross(ddx(i.WorldPosition), ddy(i.WorldPosition));
	float3 toEye = EyePosition - i.WorldPosition;
	float facing = dot(n, n) > 0 && dot(toEye, toEye) > 0 ? abs(dot(normalize(n), normalize(toEye))) : 1;
	return float4(DiffuseColor.rgb * (0.5 + 0.5 * facing), DiffuseColor.a);
}
