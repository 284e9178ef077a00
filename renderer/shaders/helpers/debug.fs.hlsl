// DebugScreen: what the frame is built from, as nine labelled tiles over the screen, three by
// three and parted by grey lines, each the whole of one image scaled down (texel under the
// pixel, no filtering):
//   SCENE               the image the preceding stage drew (slot 0, lastColorRenderTexture)
//   DEPTH               the scene depth (slot 1, depthRenderTexture), near light, far dark
//   NORMALS FROM DEPTH  view-space normals from the slopes of that depth's view positions (b5)
//   G-BUFFER ALBEDO     defGBufferTexture2's colour (slot 3)
//   G-BUFFER NORMALS    defGBufferTexture1's world-space normals (slot 2)
//   SSAO                the occlusion (slot 7, ssaoRenderTexture), open white
//   LIGHT DIFFUSE       defLightAccDiffTexture (slot 4)
//   LIGHT SPECULAR      defLightAccSpecTexture (slot 5)
//   SHADOW MAP          shadowMap0 (slot 6), near light, far dark
// Normals show as n * 0.5 + 0.5 (facing the eye blue, up green, right red). Where nothing was
// drawn a tile is black: the debug effect clears what its frame did not draw of the G-buffer,
// the light accumulation and the occlusion, and a frame without a shadow-casting light has the
// identity for b3's shadow matrix, so a stage that is off (forward drawing, SSAO or shadows off)
// shows an empty tile, not an old frame. A depth shows as the log of its distance spread over
// the range of a few of its own texels, since a perspective depth crowds next to 1. The
// labels are drawn here from a 5 x 7 pixel font, scaled up with the tiles.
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
	int2 size = TextureSize(t);
	return min(int2(uv * float2(size)), size - 1);
}

// A depth's distance measure, growing with the distance: for a perspective depth d, 1 - d is
// near / distance, so its log spreads near and far alike.
float DepthMeasure(float depth)
{
	return -log(max(1 - depth, 1e-7));
}

// Near light, far dark, nothing black: the measure spread over the range that five texels of
// the depth hold, near its corners and at its centre (what is nearer than all of them shows
// white). Few texels, since the tiles' branches may each be run for every pixel.
static const int2 RangeTexels[5] = { int2(1, 1), int2(7, 1), int2(1, 7), int2(7, 7), int2(4, 4) }; // eighths

float3 DepthShade(Texture2D depthTexture, float2 uv)
{
	float depth = depthTexture.Load(int3(TexelAt(depthTexture, uv), 0)).r;
	if (depth >= 1)
		return float3(0, 0, 0);
	int2 size = TextureSize(depthTexture);
	float nearest = 1e30;
	float farthest = -1e30;
	[unroll]
	for (int k = 0; k < 5; ++k)
	{
		float texelDepth = depthTexture.Load(int3(RangeTexels[k] * size / 8, 0)).r;
		if (texelDepth < 1)
		{
			nearest = min(nearest, DepthMeasure(texelDepth));
			farthest = max(farthest, DepthMeasure(texelDepth));
		}
	}
	float measure = DepthMeasure(depth);
	float along = farthest - nearest > 1e-4 ? saturate((measure - nearest) / (farthest - nearest)) : 0.5;
	float shade = lerp(1.0, 0.15, along);
	return float3(shade, shade, shade);
}

// A unit normal as a colour; black for none.
float3 NormalColour(float3 normal)
{
	return dot(normal, normal) > 0 ? normalize(normal) * 0.5 + 0.5 : float3(0, 0, 0);
}

bool IsIdentity(float4x4 m)
{
	return all(m[0] == float4(1, 0, 0, 0)) && all(m[1] == float4(0, 1, 0, 0)) && all(m[2] == float4(0, 0, 1, 0)) &&
		   all(m[3] == float4(0, 0, 0, 1));
}

// `sceneNormal`: the view-space normal of the scene depth under the pixel, or none.
float3 TileImage(int tile, float2 uv, float3 sceneNormal)
{
	switch (tile)
	{
	case 0:
		return saturate(Scene.Load(int3(TexelAt(Scene, uv), 0)).rgb);
	case 1:
		return DepthShade(SceneDepth, uv);
	case 2:
		return NormalColour(sceneNormal);
	case 3:
		return saturate(GBufferAlbedo.Load(int3(TexelAt(GBufferAlbedo, uv), 0)).rgb);
	case 4:
		return NormalColour(GBufferNormal.Load(int3(TexelAt(GBufferNormal, uv), 0)).xyz);
	case 5:
		return saturate(Occlusion.Load(int3(TexelAt(Occlusion, uv), 0)).rgb);
	case 6:
		return saturate(LightDiffuse.Load(int3(TexelAt(LightDiffuse, uv), 0)).rgb);
	case 7:
		return saturate(LightSpecular.Load(int3(TexelAt(LightSpecular, uv), 0)).rgb);
	default:
		// b3's shadow matrix is the identity in a frame without a shadow-casting light
		return IsIdentity(ShadowMatrix) ? float3(0, 0, 0) : DepthShade(ShadowMap, uv);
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
	float2 uv = (float2(local) + 0.5) / float2(size);
	// The normals rebuilt from the depth: the view positions' slopes to the next pixels, which
	// are the next texels but two of the depth; taken for every pixel, since slopes are only
	// defined outside the tiles' branches (a 2 x 2 block never straddles two tiles' insides).
	int2 depthTexel = TexelAt(SceneDepth, uv);
	float depth = SceneDepth.Load(int3(depthTexel, 0)).r;
	float3 viewPosition = ViewPositionAt(depthTexel, TextureSize(SceneDepth), depth);
	float3 sceneNormal = IsSurfaceDepth(depth) ? cross(ddy(viewPosition), ddx(viewPosition)) : float3(0, 0, 0);
	// a line of one pixel on each side of every inner edge
	bool edgeX = (tile.x > 0 && local.x == 0) || (tile.x < grid.x - 1 && local.x == size.x - 1);
	bool edgeY = (tile.y > 0 && local.y == 0) || (tile.y < grid.y - 1 && local.y == size.y - 1);
	if (edgeX || edgeY)
		return float4(SeparatorColour, 1);
	int index = tile.y * TileColumns + tile.x;
	float3 colour = TileImage(index, uv, sceneNormal);
	int scale = clamp(size.y / 64, 1, 3);
	return float4(Labelled(index, local, scale, colour), 1);
}
