// BoundingBox: a flat tint, the material's "Diffuse Color" with its alpha (the material is
// "Transparent" and "No Depth Write", so the selected object shows through).
float4 main(HelperPixel i) : SV_Target
{
	return DiffuseColor;
}
