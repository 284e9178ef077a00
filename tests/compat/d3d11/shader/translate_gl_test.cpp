// The generated GLSL compiled, linked and drawn on Mesa: constant buffers read back byte for
// byte at D3D offsets, varyings matched by semantic, textures on their units, tessellation
// with the hull shader's modes, a geometry shader expanding points, SV_InstanceID.
#include <cstring>
#include <map>
#include <set>

#include "gl_fixture.h"

namespace {

// Corner `id` of a triangle covering the whole target (clip space).
#define FULLSCREEN_CORNER \
	"float4 Corner(uint id) { float2 uv = float2((id << 1) & 2, id & 2); " \
	"return float4(uv * float2(2, -2) + float2(-1, 1), 0, 1); }\n"

// Needs no vertex buffer: ids 0, 1 and 2 give uv (0,0), (2,0) and (0,2), which become clip
// positions (-1,1), (3,1) and (-1,-3). That one triangle contains the whole -1 to 1 square, so no
// diagonal edge crosses the target.
const char *kFullscreenVs = FULLSCREEN_CORNER R"(
float4 main(uint id : SV_VertexID) : SV_Position { return Corner(id); }
)";

// Compares floats by their bits, so a probe returned through asuint must match exactly and not
// just nearly.
uint32_t Bits( float f ) {
	uint32_t u;
	std::memcpy( &u, &f, 4 );
	return u;
}

// Every kind of member whose D3D placement differs from what GLSL would choose, at offsets
// computed by D3D's packing rules.
const char *kCBufferPs = R"(
struct Light2 { uint kind; float3 pos; float range; };
cbuffer Test : register(b3) {
  float a;          // 0
  float2 b;         // 4
  uint u;           // 12
  int2 i2;          // 16
  float c;          // 24
  float d;          // 28
  float e;          // 32
  float3 f3;        // 36
  float4x4 M;       // 48  (column_major)
  row_major float4x4 R;  // 112
  Light2 lights[2]; // 176, stride 32
  float g;          // 240
  float arr[3];     // 256, stride 16, 36 bytes
  float h;          // 292
  float3x3 m33;     // 304 (column_major, 44 bytes)
  float k;          // 348
  int neg;          // 352
};
uint Use(Light2 l) { return l.kind * 1000u + asuint(l.pos.y) % 7u; }
uint4 main(float4 p : SV_Position) : SV_Target {
  uint x = (uint)p.x;
  Light2 whole = lights[u & 1u];
  switch (x) {
    case 0: return uint4(asuint(a), asuint(b.x), asuint(b.y), u);
    case 1: return uint4(asuint(i2.x), asuint(i2.y), asuint(c), asuint(d));
    case 2: return uint4(asuint(e), asuint(f3.x), asuint(f3.y), asuint(f3.z));
    case 3: return asuint(mul(float4(1, 2, 3, 4), M));
    case 4: return asuint(mul(float4(1, 2, 3, 4), R));
    case 5: return uint4(whole.kind, asuint(whole.pos.x), asuint(whole.pos.z), asuint(lights[u & 1u].range));
    case 6: return uint4(lights[0].kind, asuint(lights[0].range), asuint(g), asuint(h));
    case 7: return uint4(asuint(arr[0]), asuint(arr[1]), asuint(arr[2]), asuint(k));
    case 8: return uint4(asuint(m33[0][0]), asuint(m33[1][2]), asuint(m33[2][1]), asuint(neg));
    default: {
      // A whole record copied inside a loop, every member read, stays one aggregate load.
      uint kinds = 0;
      float ranges = 0;
      [loop] for (uint j = 0; j <= u; ++j) {
        Light2 L = lights[j];
        kinds += L.kind;
        ranges += L.range + L.pos.x + L.pos.y + L.pos.z;
      }
      return uint4(Use(whole), kinds, asuint(ranges), 0);
    }
  }
}
)";

// The target is one row of pixels and the shader switches on the pixel's x, so each pixel is a
// separate probe that returns four raw 32-bit values.
TEST_F( GlShaderTest, ConstantBufferIsReadAtD3DOffsetsByteForByte ) {
	// BuildProgram fills infos in the order of the stages passed in, so infos[1] describes the
	// pixel shader.
	std::vector<d3dgl::TranslatedShader> infos;
	GLuint program = BuildProgram( { { kFullscreenVs, "vs_5_0" }, { kCBufferPs, "ps_5_0" } }, &infos );
	ASSERT_NE( program, 0u );
	ASSERT_EQ( infos[1].cbuffers.size(), 1u );
	const d3dgl::CBufferBinding &cb = infos[1].cbuffers[0];
	EXPECT_EQ( cb.slot, 3u );
	// Each stage owns a run of six bindings. The pixel stage's run starts at 24, so slot 3 lands
	// on 27.
	EXPECT_EQ( cb.glBinding, 4u * 6u + 3u );
	// The last member, neg, ends at byte 356, and the size is rounded up to a whole 16-byte
	// register, which gives 368.
	EXPECT_EQ( cb.size, 368u );

	// Distinct bits everywhere: float f at byte offset o holds o + 0.25, integers hold o * 3 + 1.
	std::vector<uint8_t> bytes( cb.size );
	auto putF = [&]( size_t off, float v ) { std::memcpy( &bytes[off], &v, 4 ); };
	auto putU = [&]( size_t off, uint32_t v ) { std::memcpy( &bytes[off], &v, 4 ); };
	// Padding words are filled as well, so a read at a wrong offset returns a value that belongs
	// to another offset instead of a harmless zero. The quarter is exact in a float at these
	// magnitudes.
	for ( size_t off = 0; off < bytes.size(); off += 4 )
		putF( off, static_cast<float>( off ) + 0.25f );
	// The integer members overwrite the float pattern, so these writes must follow the fill. With
	// u at 1, lights[u & 1u] is the record at 176 + 32 = 208, and the shader's loop runs for j = 0
	// and 1.
	putU( 12, 1 );			 // u: selects lights[1]
	putU( 16, 0xFFFFFFF9u ); // i2.x = -7
	putU( 20, 9 );
	putU( 176, 11 ); // lights[0].kind
	putU( 208, 22 ); // lights[1].kind
	putU( 352, 0x80000001u );
	float mat[16], row[16];
	// Neither matrix is symmetric, so reading one with rows and columns exchanged changes the
	// products. Both fill 64 bytes, M from 48 and R from 112.
	for ( int i = 0; i < 16; ++i ) {
		mat[i] = static_cast<float>( 100 + i );
		row[i] = static_cast<float>( 200 + i * i );
		putF( 48 + 4 * i, mat[i] );
		putF( 112 + 4 * i, row[i] );
	}
	GLuint ubo = 0;
	glCreateBuffers( 1, &ubo );
	glNamedBufferData( ubo, static_cast<GLsizeiptr>( bytes.size() ), bytes.data(), GL_STATIC_DRAW );
	glBindBufferBase( GL_UNIFORM_BUFFER, cb.glBinding, ubo );

	// Ten pixels: x from 0 to 8 for the numbered cases and x = 9 for the default branch.
	const int w = 10;
	MakeTarget( w, 1, GL_RGBA32UI );
	glUseProgram( program );
	glDrawArrays( GL_TRIANGLES, 0, 3 );
	ASSERT_EQ( glGetError(), static_cast<GLenum>( GL_NO_ERROR ) );
	std::vector<uint32_t> px = ReadUint4( w, 1 );

	// Gives the bits that the fill stored at a byte offset, for example F( 24 ) is the pattern of
	// 24.25.
	auto F = []( size_t off ) { return Bits( static_cast<float>( off ) + 0.25f ); };
	// mul(v, M): column_major keeps each column of M in a register; row_major each row.
	float v[4] = { 1, 2, 3, 4 };
	// The products are worked out here from the same arrays that went into the buffer. For c = 0
	// the column-major sum is 1*100 + 2*101 + 3*102 + 4*103 = 1020, and the row-major one is 1*200
	// + 2*216 + 3*264 + 4*344 = 2800. All terms are small whole numbers, so the float sums are
	// exact in whatever order they are added.
	uint32_t mulCol[4], mulRow[4];
	for ( int c = 0; c < 4; ++c ) {
		float sc = 0, sr = 0;
		for ( int r = 0; r < 4; ++r ) {
			sc += v[r] * mat[c * 4 + r];
			sr += v[r] * row[r * 4 + c];
		}
		mulCol[c] = Bits( sc );
		mulRow[c] = Bits( sr );
	}
	// One row per probe, in the order of the shader's cases. In lights[1], which starts at 208,
	// pos begins at 212 and range is at 224. A column-major m33[r][c] lies at 304 + 16 * c + 4 *
	// r, so m33[1][2] is at 340 and m33[2][1] at 328. In the last row the kinds add up to 33 and
	// the ranges to 745 + 873 = 1618, again exact in a float.
	std::vector<std::vector<uint32_t>> expected = {
		{ F( 0 ), F( 4 ), F( 8 ), 1 },
		{ 0xFFFFFFF9u, 9, F( 24 ), F( 28 ) },
		{ F( 32 ), F( 36 ), F( 40 ), F( 44 ) },
		{ mulCol[0], mulCol[1], mulCol[2], mulCol[3] },
		{ mulRow[0], mulRow[1], mulRow[2], mulRow[3] },
		{ 22, F( 212 ), F( 220 ), F( 224 ) },
		{ 11, F( 192 ), F( 240 ), F( 292 ) },
		{ F( 256 ), F( 272 ), F( 288 ), F( 348 ) },
		{ F( 304 ), F( 304 + 16 * 2 + 4 * 1 ), F( 304 + 16 * 1 + 4 * 2 ), 0x80000001u },
		{ 22 * 1000 + F( 216 ) % 7, 11 + 22,
			Bits( 0.0f + ( 192.25f + 180.25f + 184.25f + 188.25f ) + ( 224.25f + 212.25f + 216.25f + 220.25f ) ), 0 },
	};
	for ( int x = 0; x < w; ++x )
		for ( int c = 0; c < 4; ++c )
			EXPECT_EQ( px[x * 4 + c], expected[x][c] ) << "probe " << x << " component " << c;
	glDeleteBuffers( 1, &ubo );
}

// A layout GLSL can express stays an ordinary std140 block, at the same D3D offsets.
TEST_F( GlShaderTest, Std140CompatibleConstantBufferIsReadInPlace ) {
	// Each member already sits where std140 would put it: Eye takes 12 bytes from 256 and Flags
	// fills the remaining four of that register at 268. The four probes cover both matrix orders,
	// the shared register and single elements.
	const char *ps = R"(
cbuffer Global : register(b0) {
  float4x4 Proj;               // 0
  float4x4 View;               // 64
  float4x4 World;              // 128
  row_major float4x4 Inverse;  // 192
  float3 Eye;                  // 256
  uint Flags;                  // 268
  float4 Pick;                 // 272
  float4 Tess;                 // 288
};
uint4 main(float4 p : SV_Position) : SV_Target {
  if (p.x < 1) return asuint(mul(float4(1, 2, 3, 4), World));
  if (p.x < 2) return asuint(mul(float4(1, 2, 3, 4), Inverse));
  if (p.x < 3) return uint4(asuint(Eye), Flags);
  return uint4(asuint(Pick.w), asuint(Tess.x), asuint(Proj[3][0]), asuint(View[0][3]));
}
)";
	std::vector<d3dgl::TranslatedShader> infos;
	GLuint program = BuildProgram( { { kFullscreenVs, "vs_5_0" }, { ps, "ps_5_0" } }, &infos );
	ASSERT_NE( program, 0u );
	ASSERT_EQ( infos[1].cbuffers.size(), 1u );
	// The translation reports here whether it gave up the member-by-member block. For this layout
	// it must not.
	EXPECT_FALSE( infos[1].cbuffers[0].flattened );
	EXPECT_EQ( infos[1].cbuffers[0].size, 304u );
	// The buffer is seen as 76 words, so a member at byte offset o is f[o / 4] and word i holds i
	// * 3 + 1.
	std::vector<float> f( 304 / 4 );
	for ( size_t i = 0; i < f.size(); ++i )
		f[i] = static_cast<float>( i * 3 + 1 );
	const uint32_t flags = 0xDEADBEEFu;
	// Flags is an integer, so its bits are copied over word 67 unchanged. Assigning it as a float
	// would convert the number and store another pattern.
	std::memcpy( &f[268 / 4], &flags, 4 );
	GLuint ubo = 0;
	glCreateBuffers( 1, &ubo );
	glNamedBufferData( ubo, 304, f.data(), GL_STATIC_DRAW );
	glBindBufferBase( GL_UNIFORM_BUFFER, infos[1].cbuffers[0].glBinding, ubo );
	MakeTarget( 4, 1, GL_RGBA32UI );
	glUseProgram( program );
	glDrawArrays( GL_TRIANGLES, 0, 3 );
	std::vector<uint32_t> px = ReadUint4( 4, 1 );
	float v[4] = { 1, 2, 3, 4 };
	for ( int c = 0; c < 4; ++c ) {
		// World starts at word 32 and Inverse at word 48. For c = 0 the first sum is 97 + 2*100 +
		// 3*103 + 4*106 = 1030, walking down a stored column, and the second is 145 + 2*157 +
		// 3*169 + 4*181 = 1690, stepping a register at a time.
		float col = 0, row = 0;
		for ( int r = 0; r < 4; ++r ) {
			col += v[r] * f[128 / 4 + c * 4 + r];
			row += v[r] * f[192 / 4 + r * 4 + c];
		}
		EXPECT_EQ( px[c], Bits( col ) ) << c;
		EXPECT_EQ( px[4 + c], Bits( row ) ) << c;
	}
	// Pixel 2 starts at component 8. Eye lies at byte 256, which is word 64.
	EXPECT_EQ( px[8], Bits( f[64] ) );
	EXPECT_EQ( px[9], Bits( f[65] ) );
	EXPECT_EQ( px[10], Bits( f[66] ) );
	EXPECT_EQ( px[11], flags );
	// Pick begins at word 68, so its w is word 71, and Tess.x follows directly at word 72.
	EXPECT_EQ( px[12], Bits( f[71] ) );
	EXPECT_EQ( px[13], Bits( f[72] ) );
	EXPECT_EQ( px[14], Bits( f[3] ) ); // column_major: Proj[3][0] is the first column's last entry
	// View starts at word 16 and is column_major, so row 0 of column 3 is 3 * 4 = 12 words further
	// on.
	EXPECT_EQ( px[15], Bits( f[16 + 12] ) );
	glDeleteBuffers( 1, &ubo );
}

// Every stage declares the same constant buffers; each stage's copy has its own binding, and a
// program holding several stages must still link (GL matches block names across stages).
TEST_F( GlShaderTest, StagesDeclaringTheSameConstantBuffersLinkAndReadTheirOwnBindings ) {
	// Global fits std140, but Odd does not: D3D puts b at byte 4, right after a, while std140
	// would align a two-component vector to 8. The pair therefore exercises both kinds of block in
	// both stages.
	const char *common = R"(
cbuffer Global : register(b0) { float4 scaleA; };
cbuffer Odd : register(b1) { float a; float2 b; uint c; };
)";
	std::string vs = std::string( common ) + FULLSCREEN_CORNER R"(
struct V { float4 pos : SV_Position; float4 fromVs : TEXCOORD0; };
V main(uint id : SV_VertexID) {
  V o;
  o.pos = Corner(id);
  o.fromVs = float4(scaleA.x, b.y, float(c), 0);
  return o;
}
)";
	std::string ps = std::string( common ) + R"(
float4 main(float4 pos : SV_Position, float4 fromVs : TEXCOORD0) : SV_Target {
  return float4(fromVs.xyz, scaleA.x + b.y + float(c));
}
)";
	std::vector<d3dgl::TranslatedShader> infos;
	GLuint program = BuildProgram( { { vs, "vs_5_0" }, { ps, "ps_5_0" } }, &infos );
	ASSERT_NE( program, 0u );
	// The vertex stage gets small values and the pixel stage values in the tens and hundreds, so a
	// stage that reads the other's buffer shows up in the result.
	const float vsGlobal[4] = { 1, 0, 0, 0 }, psGlobal[4] = { 100, 0, 0, 0 };
	float vsOdd[4] = { 0, 0, 2, 0 }, psOdd[4] = { 0, 0, 200, 0 };
	uint32_t three = 3, thirty = 30;
	// c is a uint at byte 12, so the integer's bits go into that word as they are. b.y is at byte
	// 8, which is element 2.
	std::memcpy( &vsOdd[3], &three, 4 );
	std::memcpy( &psOdd[3], &thirty, 4 );
	GLuint ubo[4];
	glCreateBuffers( 4, ubo );
	const void *data[4] = { vsGlobal, psGlobal, vsOdd, psOdd };
	for ( int i = 0; i < 4; ++i )
		glNamedBufferData( ubo[i], 16, data[i], GL_STATIC_DRAW );
	// The bindings pair up with the order of data: Global for vertex and pixel, then Odd for
	// vertex and pixel.
	glBindBufferBase( GL_UNIFORM_BUFFER, d3dgl::CBufferGlBinding( d3dgl::Stage::Vertex, 0 ), ubo[0] );
	glBindBufferBase( GL_UNIFORM_BUFFER, d3dgl::CBufferGlBinding( d3dgl::Stage::Pixel, 0 ), ubo[1] );
	glBindBufferBase( GL_UNIFORM_BUFFER, d3dgl::CBufferGlBinding( d3dgl::Stage::Vertex, 1 ), ubo[2] );
	glBindBufferBase( GL_UNIFORM_BUFFER, d3dgl::CBufferGlBinding( d3dgl::Stage::Pixel, 1 ), ubo[3] );
	MakeTarget( 1, 1, GL_RGBA32F );
	glUseProgram( program );
	glDrawArrays( GL_TRIANGLES, 0, 3 );
	std::vector<float> px = ReadFloat4( 1, 1 );
	// The first three components travelled from the vertex shader as a varying, so they show what
	// that stage read from its own buffers.
	EXPECT_FLOAT_EQ( px[0], 1 );
	EXPECT_FLOAT_EQ( px[1], 2 );
	EXPECT_FLOAT_EQ( px[2], 3 );
	// The pixel shader's own reads, summed into one component: 330 only comes out when both of its
	// buffers are the right ones.
	EXPECT_FLOAT_EQ( px[3], 100 + 200 + 30 );
	glDeleteBuffers( 4, ubo );
}

// The pixel shader lists its inputs in another order, reads a float3 of what the vertex
// shader writes as a float4, and takes an integer without saying nointerpolation: all legal
// in D3D.
TEST_F( GlShaderTest, VaryingsLinkBySemanticWhateverTheDeclarationOrder ) {
	// The vertex shader writes the same values at all three corners, so interpolation leaves them
	// unchanged and the results do not depend on which pixel is read.
	const char *vs = FULLSCREEN_CORNER R"(
struct VSOut { float4 pos : SV_Position; float4 col : COLOR0; float2 uv : TEXCOORD0; float3 n : NORMAL;
               uint id : BLENDINDICES; float4x4 m : TEXCOORD2; };
VSOut main(uint id : SV_VertexID) {
  VSOut o;
  o.pos = Corner(id);
  o.col = float4(0.25, 0.5, 0.75, 1);
  o.uv = float2(3, 4);
  o.n = float3(5, 6, 7);
  o.id = 42;
  o.m = float4x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  return o;
}
)";
	const char *ps = R"(
struct PSIn { float4 pos : SV_Position; float4x4 m : TEXCOORD2; float3 n : NORMAL; uint id : BLENDINDICES;
              float2 uv : TEXCOORD0; float3 col : COLOR0; };
float4 main(PSIn i) : SV_Target {
  return float4(i.col.x + i.col.z, i.uv.y + i.n.z, float(i.id), i.m[2][1]);
}
)";
	GLuint program = BuildProgram( { { vs, "vs_5_0" }, { ps, "ps_5_0" } } );
	ASSERT_NE( program, 0u );
	MakeTarget( 2, 2, GL_RGBA32F );
	glUseProgram( program );
	glDrawArrays( GL_TRIANGLES, 0, 3 );
	std::vector<float> px = ReadFloat4( 2, 2 );
	// 0.25 + 0.75 from the colour, then 4 + 7 from uv.y and n.z, then the integer id. The last
	// value, 10, is row 2, column 1 of the matrix, so it also shows that its four rows arrive in
	// order.
	EXPECT_FLOAT_EQ( px[0], 1.0f );
	EXPECT_FLOAT_EQ( px[1], 11.0f );
	EXPECT_FLOAT_EQ( px[2], 42.0f );
	EXPECT_FLOAT_EQ( px[3], 10.0f );
}

// SV_Position in a pixel shader: pixel centres from the top-left, depth z/w, and w itself
// (GL's gl_FragCoord carries 1/w).
TEST_F( GlShaderTest, PixelPositionFollowsD3D ) {
	// Scaling the whole position by 2 leaves x/w and y/w alone but makes w = 2 and z = 0.5. The
	// shader should then see depth 0.5 / 2 = 0.25 and w = 2, where a reciprocal would read 0.5.
	const char *vs = FULLSCREEN_CORNER R"(
float4 main(uint id : SV_VertexID) : SV_Position { return (Corner(id) + float4(0, 0, 0.25, 0)) * 2.0; }
)";
	const char *ps = R"(
float4 main(float4 p : SV_Position) : SV_Target { return p; }
)";
	GLuint program = BuildProgram( { { vs, "vs_5_0" }, { ps, "ps_5_0" } } );
	ASSERT_NE( program, 0u );
	MakeTarget( 2, 2, GL_RGBA32F );
	glUseProgram( program );
	glDrawArrays( GL_TRIANGLES, 0, 3 );
	std::vector<float> px = ReadFloat4( 2, 2 );
	// Row 0 of the readback is the top row because SetUp chose the upper-left origin, so the
	// second entry is one pixel to the right and the third is one pixel down.
	const float expected[4][4] = { { 0.5f, 0.5f, 0.25f, 2 }, { 1.5f, 0.5f, 0.25f, 2 }, { 0.5f, 1.5f, 0.25f, 2 }, { 1.5f, 1.5f, 0.25f, 2 } };
	for ( int i = 0; i < 4; ++i )
		for ( int c = 0; c < 4; ++c )
			EXPECT_FLOAT_EQ( px[i * 4 + c], expected[i][c] ) << i << "," << c;
}

TEST_F( GlShaderTest, TexturesAndSamplersMeetOnTheirUnits ) {
	// The three pixels use t3 with s1, t3 with s0, and t0 through Load, which takes no sampler. GL
	// ties a texture and a sampler to one unit, so the same texture with two samplers needs two
	// units.
	const char *ps = R"(
Texture2D tex : register(t3);
Texture2D other : register(t0);
SamplerState pointSamp : register(s0);
SamplerState linearSamp : register(s1);
float4 main(float4 p : SV_Position) : SV_Target {
  float2 uv = float2(0.375, 0.5);
  if (p.x < 1) return tex.Sample(linearSamp, uv);
  if (p.x < 2) return tex.Sample(pointSamp, uv);
  return other.Load(int3(1, 0, 0));
}
)";
	std::vector<d3dgl::TranslatedShader> infos;
	GLuint program = BuildProgram( { { kFullscreenVs, "vs_5_0" }, { ps, "ps_5_0" } }, &infos );
	ASSERT_NE( program, 0u );
	// A red/blue 2x1 texture on t3 and a green/white one on t0.
	const float redBlue[8] = { 1, 0, 0, 1, 0, 0, 1, 1 };
	const float greenWhite[8] = { 0, 1, 0, 1, 1, 1, 1, 1 };
	GLuint tex[2], samplers[2];
	glCreateTextures( GL_TEXTURE_2D, 2, tex );
	for ( int i = 0; i < 2; ++i ) {
		// Immutable storage with a single level is complete under any minification filter, so it
		// also works on the unit that gets no sampler object.
		glTextureStorage2D( tex[i], 1, GL_RGBA32F, 2, 1 );
		glTextureSubImage2D( tex[i], 0, 0, 0, 2, 1, GL_RGBA, GL_FLOAT, i == 0 ? redBlue : greenWhite );
	}
	glCreateSamplers( 2, samplers );
	glSamplerParameteri( samplers[0], GL_TEXTURE_MIN_FILTER, GL_NEAREST );
	glSamplerParameteri( samplers[0], GL_TEXTURE_MAG_FILTER, GL_NEAREST );
	glSamplerParameteri( samplers[1], GL_TEXTURE_MIN_FILTER, GL_LINEAR );
	glSamplerParameteri( samplers[1], GL_TEXTURE_MAG_FILTER, GL_LINEAR );
	// The translation lists one entry per texture and sampler pair, with the unit it chose. A
	// negative samplerSlot marks a texture that is only loaded from, and sampler object 0 leaves
	// that unit to the texture's own parameters.
	for ( const auto &s : infos[1].samplers ) {
		glBindTextureUnit( s.unit, tex[s.texSlot == 3 ? 0 : 1] );
		glBindSampler( s.unit, s.samplerSlot < 0 ? 0 : samplers[s.samplerSlot] );
	}
	EXPECT_EQ( infos[1].samplers.size(), 3u );
	MakeTarget( 3, 1, GL_RGBA32F );
	glUseProgram( program );
	glDrawArrays( GL_TRIANGLES, 0, 3 );
	std::vector<float> px = ReadFloat4( 3, 1 );
	// At u = 0.375 the sample point is 0.75 texels in, a quarter of the way from the centre of the
	// red texel to that of the blue one. Linear filtering gives 0.75 red and 0.25 blue, nearest
	// picks red, and the Load at x = 1 fetches white.
	const float expected[12] = { 0.75f, 0, 0.25f, 1, 1, 0, 0, 1, 1, 1, 1, 1 };
	// The tolerance allows for the limited precision of filter weights in texture hardware and
	// rasterizers.
	for ( int i = 0; i < 12; ++i )
		EXPECT_NEAR( px[i], expected[i], 1e-3 ) << i;
	// Sampler bindings belong to the context that the tests share, so they are put back to zero
	// before the objects go.
	for ( const auto &s : infos[1].samplers )
		glBindSampler( s.unit, 0 );
	glDeleteSamplers( 2, samplers );
	glDeleteTextures( 2, tex );
}

// The tint passes through the control points and extra is a patch constant, so the final colour
// needs both routes between the hull and domain stages. The factor comes from a constant buffer,
// which lets one program run at several subdivisions.
TEST_F( GlShaderTest, TessellationRunsWithTheHullShadersPartitioning ) {
	const char *vs = FULLSCREEN_CORNER R"(
struct CP { float4 pos : SV_Position; float4 tint : COLOR0; };
CP main(uint id : SV_VertexID) {
  CP o;
  o.pos = Corner(id);
  o.tint = float4(0, 1, 0, 1);
  return o;
}
)";
	const char *hs = R"(
cbuffer Tess : register(b0) { float4 factor; };
struct CP { float4 pos : SV_Position; float4 tint : COLOR0; };
struct PC { float e[3] : SV_TessFactor; float i : SV_InsideTessFactor; float4 extra : TEXCOORD5; };
PC Patch(InputPatch<CP, 3> ip) {
  PC o;
  o.e[0] = o.e[1] = o.e[2] = factor.x;
  o.i = factor.x;
  o.extra = float4(0, 0, 1, 0);
  return o;
}
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("Patch")]
CP main(InputPatch<CP, 3> ip, uint i : SV_OutputControlPointID) { return ip[i]; }
)";
	const char *ds = R"(
struct CP { float4 pos : SV_Position; float4 tint : COLOR0; };
struct PC { float e[3] : SV_TessFactor; float i : SV_InsideTessFactor; float4 extra : TEXCOORD5; };
struct DSOut { float4 pos : SV_Position; float4 col : COLOR0; };
[domain("tri")]
DSOut main(PC pc, float3 b : SV_DomainLocation, const OutputPatch<CP, 3> p) {
  DSOut o;
  o.pos = p[0].pos * b.x + p[1].pos * b.y + p[2].pos * b.z;
  o.col = p[0].tint + pc.extra;
  return o;
}
)";
	const char *ps = R"(
float4 main(float4 pos : SV_Position, float4 col : COLOR0) : SV_Target { return col; }
)";
	std::vector<d3dgl::TranslatedShader> infos;
	GLuint program = BuildProgram( { { vs, "vs_5_0" }, { hs, "hs_5_0" }, { ds, "ds_5_0" }, { ps, "ps_5_0" } }, &infos );
	ASSERT_NE( program, 0u );
	ASSERT_EQ( infos[1].cbuffers.size(), 1u );
	// Slot 0 of the hull stage, whose run of six bindings follows the vertex stage's 0 to 5.
	EXPECT_EQ( infos[1].cbuffers[0].glBinding, 6u );
	// HLSL states the winding on the hull shader, while GLSL expects it in the evaluation shader.
	// That is why BuildProgram passes the hull result along when it translates the domain stage,
	// and why the text is looked for in infos[2].
	EXPECT_NE( infos[2].glsl.find( "cw" ), std::string::npos );

	const float factors[][4] = { { 1, 0, 0, 0 }, { 2, 0, 0, 0 }, { 4, 0, 0, 0 } };
	// Triangles for equal edge and inside factors. Factor 1 leaves the patch whole. Factor 2 fans
	// six triangles around the centre. Factor 4 puts a ring around such a fan, with 4 + 2
	// triangles along each of three sides, so 18 + 6 = 24.
	const GLuint triangles[] = { 1, 6, 24 };
	GLuint ubo = 0, query = 0;
	glCreateBuffers( 1, &ubo );
	glCreateQueries( GL_PRIMITIVES_GENERATED, 1, &query );
	MakeTarget( 4, 4, GL_RGBA32F );
	glUseProgram( program );
	// The hull shader takes InputPatch<CP, 3>, so three vertices make one patch and each draw
	// below submits exactly one.
	glPatchParameteri( GL_PATCH_VERTICES, 3 );
	for ( int i = 0; i < 3; ++i ) {
		glNamedBufferData( ubo, 16, factors[i], GL_DYNAMIC_DRAW );
		glBindBufferBase( GL_UNIFORM_BUFFER, infos[1].cbuffers[0].glBinding, ubo );
		glBeginQuery( GL_PRIMITIVES_GENERATED, query );
		glDrawArrays( GL_PATCHES, 0, 3 );
		glEndQuery( GL_PRIMITIVES_GENERATED );
		GLuint generated = 0;
		// Asking for the result waits until the GPU has finished the draw, so no separate
		// synchronisation is needed.
		glGetQueryObjectuiv( query, GL_QUERY_RESULT, &generated );
		EXPECT_EQ( generated, triangles[i] ) << "factor " << factors[i][0];
	}
	std::vector<float> px = ReadFloat4( 4, 4 );
	// Tint (0, 1, 0, 1) plus extra (0, 0, 1, 0). The cleared target is zero, so it is the green
	// and blue values that prove the patch was drawn and that both inputs arrived.
	EXPECT_FLOAT_EQ( px[0], 0.0f );
	EXPECT_FLOAT_EQ( px[1], 1.0f );
	EXPECT_FLOAT_EQ( px[2], 1.0f );
	glDeleteQueries( 1, &query );
	glDeleteBuffers( 1, &ubo );
}

// D3D's "triangle_cw" output keeps a patch that is clockwise on screen front-facing (with
// D3D's default clockwise front faces); "triangle_ccw" turns it around.
TEST_F( GlShaderTest, TessellatedWindingFollowsTheHullShader ) {
	const char *vs = R"(
float4 main(uint id : SV_VertexID) : SV_Position {
  // Top-left, top-right, bottom-left: clockwise on screen.
  float2 p[3] = { float2(-1, 1), float2(1, 1), float2(-1, -1) };
  return float4(p[id], 0, 1);
}
)";
	// The topology goes between two raw strings because it is part of an HLSL attribute and so has
	// to be known when the shader is compiled.
	auto hull = []( const char *topology ) {
		return std::string( R"(
struct CP { float4 pos : SV_Position; };
struct PC { float e[3] : SV_TessFactor; float i : SV_InsideTessFactor; };
PC Patch(InputPatch<CP, 3> ip) { PC o; o.e[0] = o.e[1] = o.e[2] = 3; o.i = 3; return o; }
[domain("tri")] [partitioning("integer")] [outputtopology(")" ) +
			   topology + R"(")] [outputcontrolpoints(3)]
[patchconstantfunc("Patch")]
CP main(InputPatch<CP, 3> ip, uint i : SV_OutputControlPointID) { return ip[i]; }
)";
	};
	const char *ds = R"(
struct CP { float4 pos : SV_Position; };
struct PC { float e[3] : SV_TessFactor; float i : SV_InsideTessFactor; };
[domain("tri")]
float4 main(PC pc, float3 b : SV_DomainLocation, const OutputPatch<CP, 3> p) : SV_Position {
  return p[0].pos * b.x + p[1].pos * b.y + p[2].pos * b.z;
}
)";
	const char *ps = "float4 main(float4 p : SV_Position) : SV_Target { return float4(1, 1, 1, 1); }";
	// Culling turns the winding into something visible: a triangle that faces away leaves the
	// target at its cleared zero.
	glEnable( GL_CULL_FACE );
	glCullFace( GL_BACK );
	glFrontFace( GL_CW ); // D3D's FrontCounterClockwise = FALSE
	glPatchParameteri( GL_PATCH_VERTICES, 3 );
	struct Case {
		const char *topology;
		// The null topology draws the same three vertices without tessellation. It is the
		// reference case, showing that the triangle itself counts as front-facing under this
		// state.
		bool drawn;
	} cases[] = { { nullptr, true }, { "triangle_cw", true }, { "triangle_ccw", false } };
	for ( const Case &c : cases ) {
		GLuint program = c.topology
							 ? BuildProgram( { { vs, "vs_5_0" }, { hull( c.topology ), "hs_5_0" }, { ds, "ds_5_0" }, { ps, "ps_5_0" } } )
							 : BuildProgram( { { vs, "vs_5_0" }, { ps, "ps_5_0" } } );
		ASSERT_NE( program, 0u );
		MakeTarget( 4, 4, GL_RGBA32F );
		glUseProgram( program );
		// A program with tessellation stages accepts only patches, and one without them cannot
		// draw patches.
		glDrawArrays( c.topology ? GL_PATCHES : GL_TRIANGLES, 0, 3 );
		std::vector<float> px = ReadFloat4( 4, 4 );
		// The triangle covers the upper-left half of the target, so the first pixel read is inside
		// it whenever it is not culled.
		EXPECT_EQ( px[0] == 1.0f, c.drawn ) << ( c.topology ? c.topology : "no tessellation" ); // top-left pixel
	}
	// This state lives in the shared context. Left on, it would drop back-facing triangles in
	// tests that run later.
	glDisable( GL_CULL_FACE );
}

// Shaders shaped like the renderer's: the six constant buffers with their real layouts,
// skinning from bone indices, a light loop over records with integer fields, five textures
// and three samplers. The GLSL must compile and link, with every binding in its range.
TEST_F( GlShaderTest, RendererShapedShadersCompileAndLink ) {
	// Nothing is drawn here. The test looks at the link result and at the sizes, locations and
	// units that the translation reports, which code that creates and binds the resources has to
	// agree with.
	const char *common = R"(
cbuffer Global : register(b0) { float4x4 Projection; float4x4 View; float4x4 World; float4x4 WorldInverse;
                                float3 EyePosition; float4 PickColor; float4 TessellationFactor; };
cbuffer Material : register(b1) { float4 AmbientColor; float4 DiffuseColor; float4 SpecularColor;
                                  float ParallaxAmount; float DisplaceAmount; float4x4 TextureTransform[13]; };
struct LightRecord { uint Kind; float3 Position; float Range; float3 Direction; float SpotPower;
                     float3 Attenuation; float4 Diffuse; float4 Specular; };
cbuffer Lights : register(b2) { uint LightCount; uint ShadowLight; float4 AmbientSum; LightRecord Light[50]; };
cbuffer Shadows : register(b3) { float ShadowBias; float ShadowWidth; float ShadowHeight; float4x4 ShadowMatrix; };
cbuffer Bones : register(b4) { float4x4 Bone[64]; };
cbuffer ScreenInfo : register(b5) { float FrameTime; float4 ScreenSize; };
struct V2P { float4 pos : SV_Position; float3 world : TEXCOORD0; float3 normal : TEXCOORD1; float2 uv : TEXCOORD2;
             float4 shadow : TEXCOORD3; float4 color : COLOR0; };
)";
	std::string vs = std::string( common ) + R"(
struct VSIn { float3 pos : VERTEX; float3 normal : NORMAL; float2 uv : TVERTEX; float4 color : CVERTEX;
              uint4 bones : BONE_INDICE; float4 weights : BONE_WEIGHT; };
V2P main(VSIn i) {
  float4x4 skin = Bone[i.bones.x] * i.weights.x + Bone[i.bones.y] * i.weights.y +
                  Bone[i.bones.z] * i.weights.z + Bone[i.bones.w] * i.weights.w;
  float4 local = mul(float4(i.pos, 1), skin);
  float4 world = mul(local, World);
  V2P o;
  o.pos = mul(mul(world, View), Projection);
  o.world = world.xyz;
  o.normal = normalize(mul(mul(float4(i.normal, 0), skin), World).xyz);
  o.uv = mul(float4(i.uv, 0, 1), TextureTransform[0]).xy;
  o.shadow = mul(world, ShadowMatrix);
  o.color = i.color * PickColor.a;
  return o;
}
)";
	std::string ps = std::string( common ) + R"(
Texture2D DiffuseTexture : register(t0);
Texture2D SpecularTexture : register(t1);
Texture2D NormalTexture : register(t2);
Texture2D ShadowMap : register(t4);
Texture2D DepthTexture : register(t12);
SamplerState LinearWrap : register(s0);
SamplerState PointBorder : register(s1);
SamplerState PointClamp : register(s2);
float4 main(V2P i) : SV_Target {
  float3 toEye = normalize(EyePosition - i.world);
  float4 albedo = DiffuseTexture.Sample(LinearWrap, i.uv) * DiffuseColor * i.color;
  float4 spec = SpecularTexture.Sample(LinearWrap, i.uv) * SpecularColor;
  float3 n = normalize(i.normal + NormalTexture.Sample(LinearWrap, i.uv).xyz * ParallaxAmount);
  float3 color = AmbientColor.rgb * AmbientSum.rgb * albedo.rgb;
  [loop] for (uint l = 0; l < LightCount; ++l) {
    LightRecord L = Light[l];
    float3 d = L.Kind == 0 ? -L.Direction : L.Position - i.world;
    float amount = L.Kind == 0 ? 1 : saturate(1 - length(d) / L.Range) / dot(L.Attenuation, float3(1, 1, 1));
    if (L.Kind == 2) amount *= pow(saturate(dot(normalize(-d), L.Direction)), L.SpotPower);
    if (l == ShadowLight) {
      float2 suv = i.shadow.xy / i.shadow.w * float2(0.5, -0.5) + 0.5;
      amount *= ShadowMap.Sample(PointBorder, suv).r + ShadowBias >= i.shadow.z / i.shadow.w ? 1 : 0;
    }
    float3 h = normalize(normalize(d) + toEye);
    color += amount * (saturate(dot(n, normalize(d))) * L.Diffuse.rgb * albedo.rgb +
                       pow(saturate(dot(n, h)), 16) * L.Specular.rgb * spec.rgb);
  }
  float depth = DepthTexture.Sample(PointClamp, i.pos.xy / ScreenSize.xy).r + DisplaceAmount * FrameTime;
  return float4(color, albedo.a * saturate(depth + ShadowWidth + ShadowHeight));
}
)";
	std::vector<d3dgl::TranslatedShader> infos;
	GLuint program = BuildProgram( { { vs, "vs_5_0" }, { ps, "ps_5_0" } }, &infos );
	ASSERT_NE( program, 0u );
	// Keyed by slot, so the comparison does not depend on the order in which the translation lists
	// the buffers.
	std::map<uint32_t, uint32_t> vsSizes, psSizes;
	for ( const auto &cb : infos[0].cbuffers )
		vsSizes[cb.slot] = cb.size;
	for ( const auto &cb : infos[1].cbuffers )
		psSizes[cb.slot] = cb.size;
	// The renderer creates its buffers with exactly these sizes (a stage lists the ones it reads).
	EXPECT_EQ( vsSizes, ( std::map<uint32_t, uint32_t>{ { 0, 304 }, { 1, 896 }, { 3, 80 }, { 4, 4096 } } ) );
	// Slot 2 is the largest layout to follow: a LightRecord takes 80 bytes and the array starts at
	// 32, after two integers and AmbientSum, so 32 + 50 * 80 = 4032. In slot 1 the two floats
	// after the colours end at 56, the matrices start at 64, and 64 + 13 * 64 = 896. Bones are
	// read only by the vertex shader, lights and screen data only by the pixel shader, so each is
	// missing from the other map.
	EXPECT_EQ( psSizes, ( std::map<uint32_t, uint32_t>{ { 0, 304 }, { 1, 896 }, { 2, 4032 }, { 3, 80 }, { 5, 32 } } ) );
	// The bone indices are the fifth member of VSIn, index 4, yet location 6 is expected, so a
	// vertex layout must not assume that locations follow declaration order.
	for ( const auto &in : infos[0].inputs ) {
		if ( in.semanticName == "BONE_INDICE" ) {
			EXPECT_EQ( in.location, 6 );
		}
	}
	// Bone indices must stay an unsigned integer attribute, since the shader uses them to index
	// the matrix array.
	EXPECT_NE( infos[0].glsl.find( "in uvec4" ), std::string::npos );
	std::set<uint32_t> units;
	for ( const auto &s : infos[1].samplers ) {
		EXPECT_LT( s.unit, 52u );
		units.insert( s.unit );
	}
	// The values match four times the texture slot plus the sampler slot: t0, t1 and t2 with s0
	// give 0, 4 and 8, t4 with s1 gives 17, and t12 with s2 gives 50. The set also shows that no
	// two pairs share a unit, as five distinct numbers come out.
	EXPECT_EQ( units, ( std::set<uint32_t>{ 0, 4, 8, 17, 50 } ) );
}

TEST_F( GlShaderTest, GeometryShaderExpandsAPointAndInstanceIdIgnoresTheBaseInstance ) {
	// The half size is read in the vertex stage and handed on as a varying, so the geometry shader
	// depends on the vertex outputs and has no constant buffer of its own.
	const char *vs = R"(
cbuffer Size : register(b2) { float4 halfSize; };
struct V { float4 pos : SV_Position; float4 size : TEXCOORD0; nointerpolation uint inst : TEXCOORD1; };
V main(uint inst : SV_InstanceID) {
  V o;
  o.pos = float4(0, 0, 0, 1);
  o.size = halfSize;
  o.inst = inst;
  return o;
}
)";
	// The instance number is assigned once but belongs to all four vertices. GLSL outputs become
	// undefined after EmitVertex, so the value has to be written again for each vertex. Adding 7
	// keeps a correct result apart from the cleared zero.
	const char *gs = R"(
struct V { float4 pos : SV_Position; float4 size : TEXCOORD0; nointerpolation uint inst : TEXCOORD1; };
struct G { float4 pos : SV_Position; nointerpolation uint inst : TEXCOORD1; };
[maxvertexcount(4)]
void main(point V p[1], inout TriangleStream<G> s) {
  G g;
  g.inst = p[0].inst + 7;
  float2 h = p[0].size.xy;
  g.pos = float4(-h.x, h.y, 0, 1); s.Append(g);
  g.pos = float4(h.x, h.y, 0, 1); s.Append(g);
  g.pos = float4(-h.x, -h.y, 0, 1); s.Append(g);
  g.pos = float4(h.x, -h.y, 0, 1); s.Append(g);
}
)";
	const char *ps = R"(
uint4 main(float4 pos : SV_Position, nointerpolation uint inst : TEXCOORD1) : SV_Target { return uint4(inst, 1, 2, 3); }
)";
	std::vector<d3dgl::TranslatedShader> infos;
	GLuint program = BuildProgram( { { vs, "vs_5_0" }, { gs, "gs_5_0" }, { ps, "ps_5_0" } }, &infos );
	ASSERT_NE( program, 0u );
	ASSERT_EQ( infos[0].cbuffers.size(), 1u );
	EXPECT_EQ( infos[0].cbuffers[0].glBinding, 2u );
	// Half of clip space in each direction: in a 4-pixel target the range -0.5 to 0.5 becomes 1 to
	// 3, which covers pixels 1 and 2.
	const float half[4] = { 0.5f, 0.5f, 0, 0 };
	GLuint ubo = 0;
	glCreateBuffers( 1, &ubo );
	glNamedBufferData( ubo, 16, half, GL_STATIC_DRAW );
	glBindBufferBase( GL_UNIFORM_BUFFER, 2, ubo );
	MakeTarget( 4, 4, GL_RGBA32UI );
	glUseProgram( program );
	// One point, one instance, base instance 5. SV_InstanceID counts from 0 whatever the base is,
	// so the pixel shader should output 0 + 7 = 7. Were the base included, it would be 12.
	glDrawArraysInstancedBaseInstance( GL_POINTS, 0, 1, 1, 5 );
	std::vector<uint32_t> px = ReadUint4( 4, 4 );
	// The quad covers the middle 2x2 pixels only.
	for ( int y = 0; y < 4; ++y )
		for ( int x = 0; x < 4; ++x ) {
			bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
			// Pixels outside the quad keep the zero that MakeTarget cleared them to, so this
			// checks the quad's extent as well as its value.
			EXPECT_EQ( px[( y * 4 + x ) * 4 + 0], inside ? 7u : 0u ) << x << "," << y;
			EXPECT_EQ( px[( y * 4 + x ) * 4 + 1], inside ? 1u : 0u ) << x << "," << y;
		}
	glDeleteBuffers( 1, &ubo );
}

} // namespace
