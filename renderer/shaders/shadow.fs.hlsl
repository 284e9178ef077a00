// Depth only; cut-out surfaces (PS_ALPHA_TEST) leave their holes in the shadow map too.
void main(PixelInput i)
{
	AlphaTest(SurfaceAlbedo(i, i.TexCoord).a);
}
