// DebugScreen: what the frame is built from, as nine labelled tiles over the screen, three by
// three and parted by grey lines, each the whole of one image scaled down (texel under the
// pixel, no filtering):
//   SCENE               the image the preceding stage drew (slot 0, lastColorRenderTexture)
//   DEPTH               the scene depth (slot 1, depthRenderTexture), near light, far dark
//   NORMALS FROM DEPTH  view-space normals rebuilt from that depth through b5's inverse projection
//   G-BUFFER ALBEDO     defGBufferTexture2's colour (slot 3)
//   G-BUFFER NORMALS    defGBufferTexture1's world-space normals (slot 2)
//   SSAO                the occlusion (slot 7, ssaoRenderTexture), open white
//   LIGHT DIFFUSE       defLightAccDiffTexture (slot 4)
//   LIGHT SPECULAR      defLightAccSpecTexture (slot 5)
//   SHADOW MAP          shadowMap0 (slot 6), near light, far dark
// Normals show as n * 0.5 + 0.5 (facing the eye blue, up green, right red). Where nothing was
// drawn a tile is black: the debug effect clears the targets its frame did not draw, so a stage
// that is off (forward drawing, SSAO or shadows off) shows an empty tile, not an old frame. A
// depth shows as the log of its distance spread over the range of a coarse grid of its own
// texels, since a perspective depth crowds next to 1. The labels are drawn here from a 5 x 7
// pixel font, scaled up with the tiles.
Texture2D Scene : register(t0);
Texture2D SceneDepth : register(t1);
Texture2D GBufferNormal : register(t2);
Texture2D GBufferAlbedo : register(t3);
Texture2D LightDiffuse : register(t4);
Texture2D LightSpecular : register(t5);
Texture2D ShadowMap : register(t6);
Texture2D Occlusion : register(t7);

static const int TileColumns = 3;
static const int TileRows = 3;
static const float3 SeparatorColour = float3(0.2, 0.2, 0.2);

// The glyphs of ' ', 'A'..'Z' and '-': bit r * 5 + c is row r (top first), column c (left
// first); rows 0-3 in x, rows 4-6 in y.
static const uint2 Font[28] = {
	uint2(0x00000, 0x0000), uint2(0xfc62e, 0x4631), uint2(0x7c62f, 0x3e31), uint2(0x0862e, 0x3a21),
	uint2(0x8c62f, 0x3e31), uint2(0x7843f, 0x7c21), uint2(0x7843f, 0x0421), uint2(0xe862e, 0x7a31),
	uint2(0xfc631, 0x4631), uint2(0x2108e, 0x3884), uint2(0x4211c, 0x1928), uint2(0x19531, 0x4525),
	uint2(0x08421, 0x7c21), uint2(0xad771, 0x4631), uint2(0xace31, 0x4639), uint2(0x8c62e, 0x3a31),
	uint2(0x7c62f, 0x0421), uint2(0x8c62e, 0x5935), uint2(0x7c62f, 0x4525), uint2(0x7043e, 0x3e10),
	uint2(0x2109f, 0x1084), uint2(0x8c631, 0x3a31), uint2(0x8c631, 0x1151), uint2(0xac631, 0x2ab5),
	uint2(0x22a31, 0x462a), uint2(0x22a31, 0x1084), uint2(0x2221f, 0x7c22), uint2(0xf8000, 0x0000),
};

// The tiles' labels as indices into Font (0 space, 1-26 A-Z, 27 '-'), in tile order.
static const int LabelLength = 18;
static const uint Labels[9][LabelLength] = {
	{ 19, 3, 5, 14, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },        // SCENE
	{ 4, 5, 16, 20, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },        // DEPTH
	{ 14, 15, 18, 13, 1, 12, 19, 0, 6, 18, 15, 13, 0, 4, 5, 16, 20, 8 }, // NORMALS FROM DEPTH
	{ 7, 27, 2, 21, 6, 6, 5, 18, 0, 1, 12, 2, 5, 4, 15, 0, 0, 0 },     // G-BUFFER ALBEDO
	{ 7, 27, 2, 21, 6, 6, 5, 18, 0, 14, 15, 18, 13, 1, 12, 19, 0, 0 }, // G-BUFFER NORMALS
	{ 19, 19, 1, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },       // SSAO
	{ 12, 9, 7, 8, 20, 0, 4, 9, 6, 6, 21, 19, 5, 0, 0, 0, 0, 0 },      // LIGHT DIFFUSE
	{ 12, 9, 7, 8, 20, 0, 19, 16, 5, 3, 21, 12, 1, 18, 0, 0, 0, 0 },   // LIGHT SPECULAR
	{ 19, 8, 1, 4, 15, 23, 0, 13, 1, 16, 0, 0, 0, 0, 0, 0, 0, 0 },     // SHADOW MAP
};
static const int LabelCharacters[9] = { 5, 5, 18, 15, 16, 4, 13, 14, 10 };

// The texel of t under the point uv (0..1) of a tile.
int2 TexelAt(Texture2D t, float2 uv)
{
	return min(int2(uv * float2(TextureSize(t))), TextureSize(t) - 1);
}

// A depth's distance measure, growing with the distance: for a perspective depth d, 1 - d is
// near / distance, so its log spreads near and far alike.
float DepthMeasure(float depth)
{
	return -log(max(1 - depth, 1e-7));
}

// Near light, far dark, nothing black: the measure spread over the range that an 8 x 8 grid of
// the depth's own texels holds.
float3 DepthShade(Texture2D depthTexture, float2 uv)
{
	float depth = depthTexture.Load(int3(TexelAt(depthTexture, uv), 0)).r;
	if (depth >= 1)
		return float3(0, 0, 0);
	int2 size = TextureSize(depthTexture);
	float nearest = 1e30;
	float farthest = -1e30;
	for (int y = 0; y < 8; ++y)
	{
		for (int x = 0; x < 8; ++x)
		{
			float texelDepth = depthTexture.Load(int3((int2(x, y) * 2 + 1) * size / 16, 0)).r;
			if (texelDepth < 1)
			{
				nearest = min(nearest, DepthMeasure(texelDepth));
				farthest = max(farthest, DepthMeasure(texelDepth));
			}
		}
	}
	float measure = DepthMeasure(depth);
	float along = farthest - nearest > 1e-4 ? saturate((measure - nearest) / (farthest - nearest)) : 0.5;
	float shade = lerp(1.0, 0.15, along);
	return float3(shade, shade, shade);
}

// The view-space normal of the scene depth at a texel: from its neighbours on each axis, the
// side whose depth is the closer (so an edge takes the surface the texel lies on); black where
// nothing was drawn.
float3 NormalFromDepth(float2 uv)
{
	int2 size = TextureSize(SceneDepth);
	int2 texel = TexelAt(SceneDepth, uv);
	float depth = LoadClamped(SceneDepth, texel).r;
	if (!IsSurfaceDepth(depth))
		return float3(0, 0, 0);
	float3 centre = ViewPositionAt(texel, size, depth);
	float3 along[2];
	[unroll]
	for (int axis = 0; axis < 2; ++axis)
	{
		int2 step = axis == 0 ? int2(1, 0) : int2(0, 1);
		float after = LoadClamped(SceneDepth, texel + step).r;
		float before = LoadClamped(SceneDepth, texel - step).r;
		float3 toAfter = ViewPositionAt(texel + step, size, after) - centre;
		float3 fromBefore = centre - ViewPositionAt(texel - step, size, before);
		bool useAfter = IsSurfaceDepth(after) && (!IsSurfaceDepth(before) || abs(toAfter.z) <= abs(fromBefore.z));
		along[axis] = useAfter ? toAfter : fromBefore;
	}
	// x runs right and texel rows run down the view, so down x right faces the eye
	float3 normal = cross(along[1], along[0]);
	return dot(normal, normal) > 0 ? normalize(normal) * 0.5 + 0.5 : float3(0, 0, 0);
}

float3 TileImage(int tile, float2 uv)
{
	switch (tile)
	{
	case 0:
		return saturate(Scene.Load(int3(TexelAt(Scene, uv), 0)).rgb);
	case 1:
		return DepthShade(SceneDepth, uv);
	case 2:
		return NormalFromDepth(uv);
	case 3:
		return saturate(GBufferAlbedo.Load(int3(TexelAt(GBufferAlbedo, uv), 0)).rgb);
	case 4:
	{
		float3 normal = GBufferNormal.Load(int3(TexelAt(GBufferNormal, uv), 0)).xyz;
		return dot(normal, normal) > 0 ? normalize(normal) * 0.5 + 0.5 : float3(0, 0, 0);
	}
	case 5:
		return saturate(Occlusion.Load(int3(TexelAt(Occlusion, uv), 0)).rgb);
	case 6:
		return saturate(LightDiffuse.Load(int3(TexelAt(LightDiffuse, uv), 0)).rgb);
	case 7:
		return saturate(LightSpecular.Load(int3(TexelAt(LightSpecular, uv), 0)).rgb);
	default:
		return DepthShade(ShadowMap, uv);
	}
}

// The tile's label over a dark box in its top left corner, in glyphs of `scale` pixels.
float3 Labelled(int tile, int2 local, int scale, float3 colour)
{
	int2 origin = int2(3, 3) * scale;
	int2 q = local - origin;
	int count = LabelCharacters[tile];
	int2 extent = int2(count * 6 - 1, 7) * scale;
	if (any(q < -scale) || any(q >= extent + scale))
		return colour;
	colour *= 0.25;
	if (any(q < 0) || any(q >= extent))
		return colour;
	int character = q.x / (6 * scale);
	int2 cell = int2(q.x - character * 6 * scale, q.y) / scale;
	if (cell.x >= 5)
		return colour;
	uint2 glyph = Font[Labels[tile][character]];
	int bit = cell.y * 5 + cell.x;
	bool on = bit < 20 ? ((glyph.x >> uint(bit)) & 1u) != 0 : ((glyph.y >> uint(bit - 20)) & 1u) != 0;
	return on ? float3(1, 1, 1) : colour;
}

float4 main(HelperPixel i) : SV_Target
{
	int2 screen = max(int2(ScreenSize), int2(1, 1));
	int2 grid = int2(TileColumns, TileRows);
	int2 p = PixelOf(i.Position);
	// tile t starts at the pixel t x screen / 3 rounded up, so that the pixel p lies in tile
	// p x 3 / screen rounded down
	int2 tile = clamp(p * grid / screen, int2(0, 0), grid - 1);
	int2 origin = (tile * screen + grid - 1) / grid;
	int2 size = max((tile * screen + screen + grid - 1) / grid - origin, int2(1, 1));
	int2 local = p - origin;
	// a line of one pixel on each side of every inner edge
	bool edgeX = (tile.x > 0 && local.x == 0) || (tile.x < grid.x - 1 && local.x == size.x - 1);
	bool edgeY = (tile.y > 0 && local.y == 0) || (tile.y < grid.y - 1 && local.y == size.y - 1);
	if (edgeX || edgeY)
		return float4(SeparatorColour, 1);
	int index = tile.y * TileColumns + tile.x;
	float3 colour = TileImage(index, (float2(local) + 0.5) / float2(size));
	int scale = clamp(size.y / 64, 1, 3);
	return float4(Labelled(index, local, scale, colour), 1);
}
