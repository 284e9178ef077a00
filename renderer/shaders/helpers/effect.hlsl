// Shared code of the post effects' screen passes (SSAO, DepthOfField, the HDR chain, PrintScreen,
// DebugScreen). Each pass draws the unit quad fitted to the target it writes, in pass 0 through
// the orthographic camera; its material's texture slots name the render targets it reads. A pass
// finds its texels from SV_Position and the sizes of the textures it reads (GetDimensions), never
// from b5's screen size, which stays the screen's while a half-size or luminance target is bound.
SamplerState LinearWrap : register(s0);

int2 TextureSize(Texture2D t)
{
	uint width, height;
	t.GetDimensions(width, height);
	return int2(max(width, 1u), max(height, 1u));
}

// The texel at `texel`, the edge texels continuing beyond the texture.
float4 LoadClamped(Texture2D t, int2 texel)
{
	return t.Load(int3(clamp(texel, int2(0, 0), TextureSize(t) - 1), 0));
}

// Bilinear read at `uv` (0..1 over the texture) that stays within the texture: the linear sampler
// wraps, so the coordinates are held half a texel inside the edges.
float4 SampleInside(Texture2D t, float2 uv, float level)
{
	float2 halfTexel = 0.5 / float2(TextureSize(t));
	return t.SampleLevel(LinearWrap, clamp(uv, halfTexel, 1 - halfTexel), level);
}

// The pixel under SV_Position as a texel index.
int2 PixelOf(float4 svPosition)
{
	return int2(floor(svPosition.xy));
}

float Luminance(float3 colour)
{
	return dot(colour, float3(0.2126, 0.7152, 0.0722));
}

// The 9-tap Gaussian (sigma 2 texels) of the separable blurs: weights of the offsets 0 to 4.
static const float GaussianWeights[5] = { 0.2041637, 0.1801738, 0.1238315, 0.0662826, 0.0276306 };

// The normalised device x and y of the centre of a texel of a texture of `size`.
float2 NdcAt(int2 texel, int2 size)
{
	return float2((texel.x + 0.5) / size.x * 2 - 1, 1 - (texel.y + 0.5) / size.y * 2);
}

// The view-space position of normalised device x and y `ndc` at the stored depth `depth`,
// through b5's inverse projection.
float3 ViewPositionOf(float2 ndc, float depth)
{
	float4 p = mul(float4(ndc, depth, 1), InverseProjection);
	return p.xyz / p.w;
}

// The view-space position of a texel of the scene depth (x and y from the texel's centre).
float3 ViewPositionAt(int2 texel, int2 size, float depth)
{
	return ViewPositionOf(NdcAt(texel, size), depth);
}

// Depth 1 (nothing drawn) and depth 0 (the clamped near range) hold no usable surface.
bool IsSurfaceDepth(float depth)
{
	return depth > 0 && depth < 1;
}

// The scene colour exposed for the adapted luminance A: colour x "HDR Middle Gray" / A.
float3 Exposed(float3 colour, float adapted)
{
	return colour * HDRMiddleGray / max(adapted, 1e-6);
}

// The mean over the texels of `source` that the pixel covers, of log(1e-4 + luminance) with
// `logLuminance`, else of red. The quad is fitted to the target, so its texture coordinates
// step by 1 / (target size) from pixel to pixel; the footprint is the source's size times
// that, at most 16 x 16 texels read (larger footprints are read with a stride).
float AverageFootprint(Texture2D source, HelperPixel pixel, bool logLuminance)
{
	float2 sourceSize = float2(TextureSize(source));
	float2 targetSize = max(round(1 / max(abs(float2(ddx(pixel.TexCoord.x), ddy(pixel.TexCoord.y))), 1e-6)), 1);
	float2 ratio = sourceSize / targetSize;
	float2 p = floor(pixel.Position.xy);
	int2 first = int2(floor(p * ratio));
	int2 last = max(int2(ceil((p + 1) * ratio)) - 1, first);
	int2 stride = max((last - first + 16) / 16, int2(1, 1));
	float sum = 0;
	float count = 0;
	for (int y = first.y; y <= last.y; y += stride.y)
	{
		for (int x = first.x; x <= last.x; x += stride.x)
		{
			float4 texel = LoadClamped(source, int2(x, y));
			sum += logLuminance ? log(1e-4 + max(Luminance(texel.rgb), 0)) : texel.r;
			count += 1;
		}
	}
	return sum / max(count, 1);
}
