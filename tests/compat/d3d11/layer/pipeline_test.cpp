// Constant buffers on every stage, tessellation and geometry stages, input layouts, dynamic
// buffers and staging read-back.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "d3d_fixture.h"
#include "d3dgl.h"

namespace d3dtest {
namespace {

// Runs small scenes and buffer transfers through a D3D11 device and checks the results on the CPU.
// The drawing tests build shaders, an input layout and a float target, bind them on the shared
// context, draw, and read the target back. What a shader sees is turned into pixel values, so a
// single pixel can report many checks. The transfer tests copy buffers into staging buffers, or
// read a texture's bytes, instead. BindColourDraw leaves buffer contents, an index buffer and the
// draw call to its callers, which rewrite the buffers between draws while the bindings stay in
// place.
class D3D11Pipeline : public D3DTest {
protected:
	// The new state's reference belongs to the caller; the tests here wrap it in Com. With culling
	// off the winding of the test triangles does not matter, and the slope-scaled bias of 2 has no
	// effect because no test using this state binds a depth view.
	ID3D11RasterizerState *NoCull() {
		D3D11_RASTERIZER_DESC d = { D3D11_FILL_SOLID, D3D11_CULL_NONE, TRUE, 0, 0, 2.0f, FALSE, FALSE, FALSE, FALSE };
		ID3D11RasterizerState *s = nullptr;
		EXPECT_EQ( device->CreateRasterizerState( &d, &s ), S_OK );
		return s;
	}
	// Binds the position vertex stage, the colour pixel stage with `cb` in b0 and `vb` (float3
	// positions) as a triangle list, drawing without culling into a width x 1 target.
	void BindColourDraw( ID3D11Buffer *cb, ID3D11Buffer *vb, ID3D11RenderTargetView *rtv, UINT width ) {
		// Filled while the vertex shader is made and then handed to PositionLayout, so the shader
		// has to be created before the layout.
		std::vector<uint8_t> vsCode;
		Com<ID3D11VertexShader> vs( VS( kPositionVS, &vsCode ) );
		Com<ID3D11PixelShader> ps( PS( kColorPS ) );
		Com<ID3D11InputLayout> layout( PositionLayout( vsCode ) );
		BindTargets( 1, &rtv, nullptr, width, 1 );
		Com<ID3D11RasterizerState> rs( NoCull() );
		context->RSSetState( rs );
		context->IASetInputLayout( layout ); // the pipeline keeps its own references
		context->VSSetShader( vs, nullptr, 0 );
		context->PSSetShader( ps, nullptr, 0 );
		context->PSSetConstantBuffers( 0, 1, &cb );
		// Three tightly packed floats per vertex: 3 * 4 = 12 bytes.
		const UINT stride = 12, offset = 0;
		context->IASetVertexBuffers( 0, 1, &vb, &stride, &offset );
		context->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
	}
};

// b0 holds a float4x4 (not symmetric), a float, a float2 at offset 68 (which std140 cannot
// express) and a uint; b1-b5 a float4 each. Every stage gets its own values.
struct B0 {
	// Register c of the column_major matrix in the shader is m[4c] to m[4c + 3], so the order of
	// the floats here decides what mul() returns.
	float m[16];
	float a;
	// Starts at 64 + 4 = 68 and ends at 76, inside the fifth 16-byte register together with a and
	// u, so the C++ struct needs no padding to match the HLSL packing.
	float odd[2];
	uint32_t u;
};
// The struct is copied into the buffer byte for byte, so hidden padding would shift the fields the
// shader reads. 64 + 4 + 8 + 4 gives 80, which is five whole registers.
static_assert( sizeof( B0 ) == 80 );

// Values depend on the stage, so a buffer bound to the wrong stage fails the check. For stage 2, m
// runs from 201 to 216, a is 2.5, odd is (-1.25, 9) and u is 0xDEAD0002. CheckFunction spells out
// the same numbers as literals, so the two must change together.
B0 MakeB0( int stage ) {
	B0 b{};
	for ( int i = 0; i < 16; ++i )
		b.m[i] = static_cast<float>( i + 1 + 100 * stage );
	// A half is exact in binary floating point, which lets the shader compare with == and no
	// tolerance.
	b.a = stage + 0.5f;
	b.odd[0] = -1.25f;
	b.odd[1] = 7.0f + stage;
	b.u = 0xDEAD0000u + static_cast<uint32_t>( stage );
	return b;
}

// HLSL that sets bit s when constant buffer bs holds what this stage was given.
std::string CheckFunction( int stage ) {
	// The stage number only enters the expected literals; the declarations and the function are
	// the same text for each stage. Register c holds 4c + 1 to 4c + 4, plus 100k. Weighted by 1,
	// 2, 3, 4 that gives 30, 70, 110 and 150, plus 100k * 10 = 1000k. A transposed matrix would
	// give 90 as the first component for stage 0, so the check catches a wrong majorness.
	const int k = stage;
	// mul(row vector, column_major matrix): component c is the dot product with register c.
	std::string s = R"(
cbuffer B0 : register(b0) { float4x4 M; float a0; float2 odd0; uint u0; };
cbuffer B1 : register(b1) { float4 v1; };
cbuffer B2 : register(b2) { float4 v2; };
cbuffer B3 : register(b3) { float4 v3; };
cbuffer B4 : register(b4) { float4 v4; };
cbuffer B5 : register(b5) { float4 v5; };
uint Check() {
  uint bits = 0;
  float4 r = mul(float4(1, 2, 3, 4), M);
)";
	// Bit 0 needs all four fields of b0 to match, so one wrong offset clears it. The uint is
	// written in decimal with a u suffix because the value does not fit a signed int.
	s += "  if (all(r == float4(" + std::to_string( 30 + 1000 * k ) + ", " + std::to_string( 70 + 1000 * k ) + ", " +
		 std::to_string( 110 + 1000 * k ) + ", " + std::to_string( 150 + 1000 * k ) + ")) && a0 == " + std::to_string( k ) +
		 ".5 && all(odd0 == float2(-1.25, " + std::to_string( 7 + k ) + ")) && u0 == " + std::to_string( 0xDEAD0000u + k ) +
		 "u) bits |= 1;\n";
	// Slot n reports in bit n. For stage 2 and slot 3 the base is 230, so v3 must equal (231, 232,
	// 233, 234) and sets bit 8. The test fills its buffers with the same formula.
	for ( int slot = 1; slot <= 5; ++slot ) {
		const int base = k * 100 + slot * 10;
		s += "  if (all(v" + std::to_string( slot ) + " == float4(" + std::to_string( base + 1 ) + ", " + std::to_string( base + 2 ) +
			 ", " + std::to_string( base + 3 ) + ", " + std::to_string( base + 4 ) + "))) bits |= " + std::to_string( 1 << slot ) + ";\n";
	}
	s += "  return bits;\n}\n";
	return s;
}

// Each stage shifts its six Check() bits by 6 times its stage number and ORs them onto what the
// stage before passed down. The vertex stage owns bits 0-5, hull 6-11, domain 12-17, geometry
// 18-23 and pixel 24-29. A failing result therefore names both the stage and the slot.
TEST_F( D3D11Pipeline, ConstantBuffersOnEveryStageAreByteExact ) {
	std::vector<uint8_t> vsCode;
	Com<ID3D11VertexShader> vs( VS( CheckFunction( 0 ) + R"(
struct VO { float4 pos : POS; uint bits : BITS; };
VO main(float3 p : VERTEX) { VO o; o.pos = float4(p, 1); o.bits = Check(); return o; }
)",
		&vsCode ) );
	// Tessellation factors of 1 with integer partitioning leave the patch as one triangle. The
	// hull stage checks its buffers once per control point and adds its bits to that point's own.
	Com<ID3D11HullShader> hs( HS( CheckFunction( 1 ) + R"(
struct VO { float4 pos : POS; uint bits : BITS; };
struct PC { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
PC Patch(InputPatch<VO, 3> p) { PC o; o.edges[0] = 1; o.edges[1] = 1; o.edges[2] = 1; o.inside = 1; return o; }
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("Patch")]
VO main(InputPatch<VO, 3> p, uint i : SV_OutputControlPointID) {
  VO o; o.pos = p[i].pos; o.bits = p[i].bits | (Check() << 6); return o;
}
)" ) );
	// At the corners of the domain the barycentric weights are 1, 0 and 0, so the original
	// triangle comes out again. Only control point 0's bits travel on.
	Com<ID3D11DomainShader> ds( DS( CheckFunction( 2 ) + R"(
struct VO { float4 pos : POS; uint bits : BITS; };
struct PC { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
[domain("tri")]
VO main(PC pc, float3 bc : SV_DomainLocation, const OutputPatch<VO, 3> p) {
  VO o; o.pos = p[0].pos * bc.x + p[1].pos * bc.y + p[2].pos * bc.z; o.bits = p[0].bits | (Check() << 12); return o;
}
)" ) );
	// The bits are an integer, which cannot be interpolated, so the output to the pixel stage is
	// marked nointerpolation; the pixel shader's input struct repeats it.
	Com<ID3D11GeometryShader> gs( GS( CheckFunction( 3 ) + R"(
struct VO { float4 pos : POS; uint bits : BITS; };
struct GO { float4 pos : SV_Position; nointerpolation uint bits : BITS; };
[maxvertexcount(3)]
void main(triangle VO i[3], inout TriangleStream<GO> s) {
  for (int k = 0; k < 3; ++k) { GO o; o.pos = i[k].pos; o.bits = i[k].bits | (Check() << 18); s.Append(o); }
}
)" ) );
	// A 32-bit float holds integers exactly only up to 2^24, too few for 30 bits, so the result is
	// split into a low half in red and a high half in green. When all checks pass these are 65535
	// and 16383.
	Com<ID3D11PixelShader> ps( PS( CheckFunction( 4 ) + R"(
struct GO { float4 pos : SV_Position; nointerpolation uint bits : BITS; };
float4 main(GO i) : SV_Target { uint b = i.bits | (Check() << 24); return float4(b & 0xFFFF, b >> 16, 0, 1); }
)" ) );
	Com<ID3D11InputLayout> layout( PositionLayout( vsCode ) );
	// Raw pointers indexed by stage and slot, because the Set calls take a plain array of six.
	// They are released by hand below.
	ID3D11Buffer *cbs[5][6] = {};
	for ( int stage = 0; stage < 5; ++stage ) {
		B0 b0 = MakeB0( stage );
		// 304 bytes is 19 registers, more than the 80 bytes the shader declares. Only those first
		// 80 are written; the rest stays undefined after the discard, and no shader reads it.
		D3D11_BUFFER_DESC d = { 304, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0 };
		ASSERT_EQ( device->CreateBuffer( &d, nullptr, &cbs[stage][0] ), S_OK );
		D3D11_MAPPED_SUBRESOURCE m;
		ASSERT_EQ( context->Map( cbs[stage][0], 0, D3D11_MAP_WRITE_DISCARD, 0, &m ), S_OK );
		std::memcpy( m.pData, &b0, sizeof b0 );
		context->Unmap( cbs[stage][0], 0 );
		for ( int slot = 1; slot <= 5; ++slot ) {
			const float base = static_cast<float>( stage * 100 + slot * 10 );
			const float v[4] = { base + 1, base + 2, base + 3, base + 4 };
			cbs[stage][slot] = Buffer( D3D11_BIND_CONSTANT_BUFFER, v, 16 );
		}
	}
	// One call per stage binds all six slots of that stage, with the row index matching the stage
	// number passed to CheckFunction.
	context->VSSetConstantBuffers( 0, 6, cbs[0] );
	context->HSSetConstantBuffers( 0, 6, cbs[1] );
	context->DSSetConstantBuffers( 0, 6, cbs[2] );
	context->GSSetConstantBuffers( 0, 6, cbs[3] );
	for ( int slot = 0; slot < 6; ++slot )
		context->PSSetConstantBuffers( slot, 1, &cbs[4][slot] ); // one by one, as the renderer
	// The context holds its own references to bound buffers, so they outlive this loop and are
	// still there for the draw.
	for ( auto &stage : cbs )
		for ( ID3D11Buffer *b : stage )
			b->Release();
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	BindTargets( 1, rtv.addr(), nullptr, 4, 4 );
	Com<ID3D11RasterizerState> rs( NoCull() );
	context->RSSetState( rs );
	context->IASetInputLayout( layout );
	context->VSSetShader( vs, nullptr, 0 );
	context->HSSetShader( hs, nullptr, 0 );
	context->DSSetShader( ds, nullptr, 0 );
	context->GSSetShader( gs, nullptr, 0 );
	context->PSSetShader( ps, nullptr, 0 );
	// A single triangle that covers the whole target: its long edge runs from (-1, 3) to (3, -1)
	// and passes through the clip-space corner (1, 1).
	const float tri[] = { -1, -1, 0, -1, 3, 0, 3, -1, 0 };
	Com<ID3D11Buffer> vb( Buffer( D3D11_BIND_VERTEX_BUFFER, tri, sizeof tri ) );
	const UINT stride = 12, offset = 0;
	context->IASetVertexBuffers( 0, 1, vb.addr(), &stride, &offset );
	// A hull shader accepts only patch topologies, and the three control points match
	// InputPatch<VO, 3>.
	context->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST );
	context->Draw( 3, 0 );
	// Index 5 is column 1 of row 1 in the 4-wide target.
	const Rgba p = ReadFloat4( tex )[5];
	// Puts the two halves together again. 5 stages of 6 bits make 30 set bits, 0x3FFFFFFF.
	const uint32_t bits = static_cast<uint32_t>( p.r ) | ( static_cast<uint32_t>( p.g ) << 16 );
	EXPECT_EQ( bits, 0x3FFFFFFFu ) << d3dgl::LastErrorMessage() << " (6 bits per stage: VS, HS, DS, GS, PS)";
}

// One vertex at the origin has to become a square, which shows that the geometry stage really runs
// and that its strip output is assembled into triangles.
TEST_F( D3D11Pipeline, GeometryShaderExpandsPoints ) {
	std::vector<uint8_t> vsCode;
	Com<ID3D11VertexShader> vs( VS( R"(
struct VO { float4 pos : POS; };
VO main(float3 p : VERTEX) { VO o; o.pos = float4(p, 1); return o; }
)",
		&vsCode ) );
	// The corners come in strip order, top left, top right, bottom left, bottom right, so the two
	// triangles share the middle edge and fill the square. One strip needs no RestartStrip.
	Com<ID3D11GeometryShader> gs( GS( R"(
struct VO { float4 pos : POS; };
struct GO { float4 pos : SV_Position; };
[maxvertexcount(4)]
void main(point VO i[1], inout TriangleStream<GO> s) {
  const float2 corners[4] = { float2(-0.5, 0.5), float2(0.5, 0.5), float2(-0.5, -0.5), float2(0.5, -0.5) };
  for (int k = 0; k < 4; ++k) { GO o; o.pos = i[0].pos + float4(corners[k], 0, 0); s.Append(o); }
}
)" ) );
	Com<ID3D11PixelShader> ps( PS( kColorPS ) );
	Com<ID3D11InputLayout> layout( PositionLayout( vsCode ) );
	const float green[4] = { 0, 1, 0, 1 };
	Com<ID3D11Buffer> cb( Buffer( D3D11_BIND_CONSTANT_BUFFER, green, 16 ) );
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 8, 8, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	BindTargets( 1, rtv.addr(), nullptr, 8, 8 );
	Com<ID3D11RasterizerState> rs( NoCull() );
	context->RSSetState( rs );
	context->IASetInputLayout( layout );
	context->VSSetShader( vs, nullptr, 0 );
	context->GSSetShader( gs, nullptr, 0 );
	context->PSSetShader( ps, nullptr, 0 );
	context->PSSetConstantBuffers( 0, 1, cb.addr() );
	const float point[] = { 0, 0, 0 };
	Com<ID3D11Buffer> vb( Buffer( D3D11_BIND_VERTEX_BUFFER, point, sizeof point ) );
	const UINT stride = 12, offset = 0;
	context->IASetVertexBuffers( 0, 1, vb.addr(), &stride, &offset );
	context->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_POINTLIST );
	context->Draw( 1, 0 );
	std::vector<Rgba> px = ReadFloat4( tex );
	SCOPED_TRACE( d3dgl::LastErrorMessage() );
	for ( int y = 0; y < 8; ++y )
		for ( int x = 0; x < 8; ++x ) {
			// Clip x maps to (x + 1) * 4 pixels, so -0.5 falls at 2 and 0.5 at 6. Pixels 2 to 5
			// have their centres inside, on both axes.
			const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
			EXPECT_FLOAT_EQ( px[y * 8 + x].g, inside ? 1.0f : 0.0f ) << x << "," << y;
		}
}

// The mesh vertex format: every element format, including integer bone indices, listed in an
// order that differs from the shader's.
TEST_F( D3D11Pipeline, InputLayoutWithEveryElementFormat ) {
	std::vector<uint8_t> vsCode;
	// Each attribute that arrives intact sets its own bit, so the red value tells which one broke.
	// The position has no bit: if it were wrong, the pixel would not be covered as expected. The
	// == comparisons also work for 0.1, since both sides round to the same float.
	Com<ID3D11VertexShader> vs( VS( R"(
struct VI {
  float3 v : VERTEX; float3 n : NORMAL; float2 t : TVERTEX; float3 c : CVERTEX;
  float3 tg : TANGENT; float3 bn : BINORMAL; uint4 bi : BONE_INDICE; float4 bw : BONE_WEIGHT;
};
struct VO { float4 pos : SV_Position; nointerpolation uint bits : BITS; };
VO main(VI i) {
  VO o; o.pos = float4(i.v, 1);
  uint b = 0;
  if (all(i.n == float3(0.5, -1, 2))) b |= 1;
  if (all(i.t == float2(0.25, 0.75))) b |= 2;
  if (all(i.c == float3(0.1, 0.2, 0.3))) b |= 4;
  if (all(i.tg == float3(1, 0, 0))) b |= 8;
  if (all(i.bn == float3(0, 0, -1))) b |= 16;
  if (all(i.bi == uint4(0xFFFFFFFFu, 7, 0x12345679u, 0))) b |= 32;
  if (all(i.bw == float4(0.5, 0.25, 0.125, 0.125))) b |= 64;
  o.bits = b;
  return o;
}
)",
		&vsCode ) );
	Com<ID3D11PixelShader> ps( PS( R"(
float4 main(float4 pos : SV_Position, nointerpolation uint bits : BITS) : SV_Target { return float4(bits, 0, 0, 1); }
)" ) );
	// The offsets follow from the packing: v 0, n 12, t 24, c 32, tg 44, bn 56, bi 68, bw 84, end
	// 100. The element table below repeats them as numbers, so a change of field order or size
	// must be made in both.
	struct Vertex {
		float v[3], n[3], t[2], c[3], tg[3], bn[3];
		uint32_t bi[4];
		float bw[4];
	};
	static_assert( sizeof( Vertex ) == 100 );
	Vertex verts[3];
	const float pos[3][3] = { { -1, -1, 0 }, { -1, 3, 0 }, { 3, -1, 0 } };
	for ( int i = 0; i < 3; ++i ) {
		// All three vertices carry the same attributes, so it makes no difference which one
		// supplies the uninterpolated bits. The bone indices 0xFFFFFFFF and 0x12345679 need more
		// than a float's 24 bits of precision, so a trip through float would change them.
		verts[i] = { { pos[i][0], pos[i][1], pos[i][2] }, { 0.5f, -1, 2 }, { 0.25f, 0.75f }, { 0.1f, 0.2f, 0.3f }, { 1, 0, 0 },
			{ 0, 0, -1 }, { 0xFFFFFFFFu, 7, 0x12345679u, 0 }, { 0.5f, 0.25f, 0.125f, 0.125f } };
	}
	const D3D11_INPUT_ELEMENT_DESC elements[] = {
		{ "BONE_WEIGHT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 84, D3D11_INPUT_PER_VERTEX_DATA, 0 },
		{ "BONE_INDICE", 0, DXGI_FORMAT_R32G32B32A32_UINT, 0, 68, D3D11_INPUT_PER_VERTEX_DATA, 0 },
		{ "TVERTEX", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0 },
		{ "VERTEX", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0 },
		{ "NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0 },
		{ "CVERTEX", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0 },
		{ "TANGENT", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 44, D3D11_INPUT_PER_VERTEX_DATA, 0 },
		{ "BINORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 56, D3D11_INPUT_PER_VERTEX_DATA, 0 },
	};
	Com<ID3D11InputLayout> layout;
	ASSERT_EQ( device->CreateInputLayout( elements, 8, vsCode.data(), vsCode.size(), &layout ), S_OK ) << d3dgl::LastErrorMessage();
	// A layout that misses an input, or feeds integers from a float format, is refused.
	ID3D11InputLayout *bad = nullptr;
	// Passing 7 drops the last entry, BINORMAL, which the vertex shader reads.
	EXPECT_EQ( device->CreateInputLayout( elements, 7, vsCode.data(), vsCode.size(), &bad ), E_INVALIDARG );
	D3D11_INPUT_ELEMENT_DESC wrongKind[8];
	std::memcpy( wrongKind, elements, sizeof elements );
	// Entry 1 is BONE_INDICE, declared uint4 in the shader. Size and offset stay right, so the
	// kind of the format is the only reason to refuse.
	wrongKind[1].Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
	EXPECT_EQ( device->CreateInputLayout( wrongKind, 8, vsCode.data(), vsCode.size(), &bad ), E_INVALIDARG );
	// Neither refused call may leave an object behind, so one check after both is enough.
	EXPECT_EQ( bad, nullptr );

	Com<ID3D11Buffer> vb( Buffer( D3D11_BIND_VERTEX_BUFFER, verts, sizeof verts ) );
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 2, 2, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	BindTargets( 1, rtv.addr(), nullptr, 2, 2 );
	Com<ID3D11RasterizerState> rs( NoCull() );
	context->RSSetState( rs );
	context->IASetInputLayout( layout );
	context->VSSetShader( vs, nullptr, 0 );
	context->PSSetShader( ps, nullptr, 0 );
	const UINT stride = sizeof( Vertex ), offset = 0;
	context->IASetVertexBuffers( 0, 1, vb.addr(), &stride, &offset );
	const uint32_t indices[4] = { 0, 1, 2, 0 }; // 16 bytes, as the renderer rounds index buffers
	Com<ID3D11Buffer> ib( Buffer( D3D11_BIND_INDEX_BUFFER, indices, sizeof indices ) );
	context->IASetIndexBuffer( ib, DXGI_FORMAT_R32_UINT, 0 );
	context->IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST );
	context->DrawIndexed( 3, 0, 0 );
	// All seven bits together: 1 + 2 + 4 + 8 + 16 + 32 + 64 = 127.
	EXPECT_FLOAT_EQ( ReadFloat4( tex )[0].r, 127.0f );
}

// Each draw maps the constant buffer and a dynamic vertex buffer with WRITE_DISCARD.
TEST_F( D3D11Pipeline, DynamicBuffersRewrittenEveryDraw ) {
	D3D11_BUFFER_DESC cbDesc = { 16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0 };
	// Room for two triangles of three 12-byte positions.
	D3D11_BUFFER_DESC vbDesc = { 6 * 12, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0 };
	Com<ID3D11Buffer> cb, vb;
	ASSERT_EQ( device->CreateBuffer( &cbDesc, nullptr, &cb ), S_OK );
	ASSERT_EQ( device->CreateBuffer( &vbDesc, nullptr, &vb ), S_OK );
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 4, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	// The buffers are bound once, while still empty. Mapping them later must keep these bindings
	// valid, as the loop does not bind again.
	BindColourDraw( cb, vb, rtv, 4 );
	for ( int column = 0; column < 4; ++column ) {
		D3D11_MAPPED_SUBRESOURCE m;
		ASSERT_EQ( context->Map( cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m ), S_OK );
		// Red is column + 1, a value of its own for each draw. If a later discard overwrote
		// storage that an earlier draw still needed, that column would show another column's
		// number.
		const float color[4] = { static_cast<float>( column + 1 ), 0, 0, 1 };
		std::memcpy( m.pData, color, sizeof color );
		context->Unmap( cb, 0 );
		ASSERT_EQ( context->Map( vb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m ), S_OK );
		// Each column is half a clip unit wide, which is one pixel of four. Column 1 spans -0.5 to
		// 0 and fills pixel 1.
		const float x0 = -1 + column * 0.5f, x1 = x0 + 0.5f;
		const float quad[18] = { x0, -1, 0, x0, 1, 0, x1, -1, 0, x1, -1, 0, x0, 1, 0, x1, 1, 0 };
		std::memcpy( m.pData, quad, sizeof quad );
		context->Unmap( vb, 0 );
		context->Draw( 6, 0 );
	}
	std::vector<Rgba> px = ReadFloat4( tex );
	for ( int column = 0; column < 4; ++column )
		EXPECT_FLOAT_EQ( px[column].r, column + 1.0f );
	// A default buffer cannot be mapped.
	Com<ID3D11Buffer> fixed( Buffer( D3D11_BIND_VERTEX_BUFFER, px.data(), 16 ) );
	D3D11_MAPPED_SUBRESOURCE m;
	EXPECT_EQ( context->Map( fixed, 0, D3D11_MAP_WRITE_DISCARD, 0, &m ), E_INVALIDARG );
}

// Default buffers rewritten through UpdateSubresource between draws: the whole constant buffer,
// the whole index buffer (now naming vertices past the ones it named before) and a box of the
// vertex buffer; each draw shows the new contents.
TEST_F( D3D11Pipeline, DefaultBuffersUpdatedInPlaceDrawTheirNewContents ) {
	const float red[4] = { 1, 0, 0, 1 };
	// a triangle over the left pixel of two, then one over the right pixel
	const float triangles[18] = { -1, -1, 0, -1, 3, 0, 0, -1, 0, 0, -1, 0, 0, 3, 0, 1, -1, 0 };
	const uint32_t left[4] = { 0, 1, 2, 0 }, right[4] = { 3, 4, 5, 0 };
	Com<ID3D11Buffer> cb( Buffer( D3D11_BIND_CONSTANT_BUFFER, red, sizeof red ) );
	Com<ID3D11Buffer> vb( Buffer( D3D11_BIND_VERTEX_BUFFER, triangles, sizeof triangles ) );
	Com<ID3D11Buffer> ib( Buffer( D3D11_BIND_INDEX_BUFFER, left, sizeof left ) );
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 2, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	BindColourDraw( cb, vb, rtv, 2 );
	context->IASetIndexBuffer( ib, DXGI_FORMAT_R32_UINT, 0 );
	// Clears before drawing, so the returned red values of the left and right pixel come from this
	// draw alone and not from an earlier one.
	const auto drawn = [&] {
		const float black[4] = { 0, 0, 0, 0 };
		context->ClearRenderTargetView( rtv, black );
		context->DrawIndexed( 3, 0, 0 );
		const std::vector<Rgba> px = ReadFloat4( tex );
		return std::pair<float, float>( px[0].r, px[1].r );
	};
	EXPECT_EQ( drawn(), std::make_pair( 1.0f, 0.0f ) );

	const float brighter[4] = { 2, 0, 0, 1 };
	// A null box replaces the whole buffer. Only red changes, from 1 to 2, which marks all later
	// draws as using the new colour.
	context->UpdateSubresource( cb, 0, nullptr, brighter, 0, 0 );
	EXPECT_EQ( drawn(), std::make_pair( 2.0f, 0.0f ) ) << "constant buffer";

	context->UpdateSubresource( ib, 0, nullptr, right, 0, 0 );
	EXPECT_EQ( drawn(), std::make_pair( 0.0f, 2.0f ) ) << "index buffer";

	// vertices 3-5 moved over the left pixel; vertices 0-2 untouched
	const float moved[9] = { -1, -1, 0, -1, 3, 0, 0, -1, 0 };
	// For a buffer the box counts bytes: 36 is the start of vertex 3 (3 * 12) and 72 the end after
	// vertex 5. The right, bottom and back sides are exclusive, hence the 1s.
	const D3D11_BOX box = { 36, 0, 0, 72, 1, 1 };
	context->UpdateSubresource( vb, 0, &box, moved, 0, 0 );
	// The indices still name vertices 3-5, so the move back to the left pixel can only come from
	// the vertex update.
	EXPECT_EQ( drawn(), std::make_pair( 2.0f, 0.0f ) ) << "box of the vertex buffer";
}

// What UpdateSubresource cannot write is left as it was, with the reason as the layer's last
// error; an empty box writes nothing and is no error.
TEST_F( D3D11Pipeline, UpdateSubresourceRefusesWhatItCannotWrite ) {
	const uint8_t before[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
	// Zeros differ from each byte of before, so even a partial write would show up in the
	// comparison.
	const uint8_t after[20] = {};
	Com<ID3D11Buffer> vertices( Buffer( D3D11_BIND_VERTEX_BUFFER, before, sizeof before ) );
	Com<ID3D11Buffer> constants( Buffer( D3D11_BIND_CONSTANT_BUFFER, before, sizeof before ) );
	Com<ID3D11Buffer> dynamic( Buffer( D3D11_BIND_VERTEX_BUFFER, before, sizeof before, D3D11_USAGE_DYNAMIC ) );
	Com<ID3D11Buffer> immutable( Buffer( D3D11_BIND_VERTEX_BUFFER, before, sizeof before, D3D11_USAGE_IMMUTABLE ) );
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> texture( Target( 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	// The buffers under test cannot all be mapped for reading, so the bytes are fetched through a
	// staging copy. The fixed 16 is the size of each buffer in the table; CopyResource needs equal
	// sizes.
	const auto contents = [&]( ID3D11Buffer *buffer ) {
		D3D11_BUFFER_DESC sd = { 16, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0 };
		Com<ID3D11Buffer> staging;
		EXPECT_EQ( device->CreateBuffer( &sd, nullptr, &staging ), S_OK );
		context->CopyResource( staging, buffer );
		D3D11_MAPPED_SUBRESOURCE m;
		EXPECT_EQ( context->Map( staging, 0, D3D11_MAP_READ, 0, &m ), S_OK );
		std::vector<uint8_t> bytes( static_cast<const uint8_t *>( m.pData ), static_cast<const uint8_t *>( m.pData ) + 16 );
		context->Unmap( staging, 0 );
		return bytes;
	};
	// The buffers are 16 bytes long. pastTheEnd stops at 20, secondRow has a bottom of 2 where a
	// buffer has one row, part covers 8 of 16 bytes, and empty has left equal to right.
	const D3D11_BOX pastTheEnd = { 8, 0, 0, 20, 1, 1 }, secondRow = { 0, 0, 0, 4, 2, 1 }, part = { 0, 0, 0, 8, 1, 1 },
					empty = { 4, 0, 0, 4, 1, 1 };
	struct Case {
		const char *name;
		ID3D11Buffer *buffer;
		UINT subresource;
		const D3D11_BOX *box;
		const void *data;
		const char *error; // empty: no error
	};
	const Case cases[] = {
		{ "dynamic", dynamic, 0, nullptr, after, "UpdateSubresource: the buffer is not a DEFAULT buffer" },
		{ "immutable", immutable, 0, nullptr, after, "UpdateSubresource: the buffer is not a DEFAULT buffer" },
		{ "subresource 1", vertices, 1, nullptr, after, "UpdateSubresource: a buffer has subresource 0 only and needs data" },
		{ "no data", vertices, 0, nullptr, nullptr, "UpdateSubresource: a buffer has subresource 0 only and needs data" },
		{ "past the end", vertices, 0, &pastTheEnd, after, "UpdateSubresource: the box lies outside the buffer" },
		{ "second row", vertices, 0, &secondRow, after, "UpdateSubresource: the box lies outside the buffer" },
		{ "part of a constant buffer", constants, 0, &part, after, "UpdateSubresource: a constant buffer is updated whole" },
		{ "empty box", vertices, 0, &empty, after, "" },
	};
	const D3D11_BUFFER_DESC zeroWidth = { 0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0 };
	const std::string marker = "CreateBuffer: ByteWidth is 0";
	// A failing CreateBuffer first plants a known message. Without it the immutable case could
	// pass on the identical message left by the dynamic one, and the empty box could not be shown
	// to leave the last error alone.
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		EXPECT_EQ( device->CreateBuffer( &zeroWidth, nullptr, nullptr ), E_INVALIDARG ); // a known last error
		context->UpdateSubresource( c.buffer, c.subresource, c.box, c.data, 0, 0 );
		EXPECT_EQ( d3dgl::LastErrorMessage(), std::string( *c.error ? c.error : marker.c_str() ) );
		EXPECT_EQ( contents( c.buffer ), std::vector<uint8_t>( before, before + 16 ) );
	}
	const float half[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
	context->ClearRenderTargetView( rtv, half );
	context->UpdateSubresource( texture, 0, nullptr, after, 16, 16 );
	EXPECT_EQ( d3dgl::LastErrorMessage(), std::string( "UpdateSubresource: only buffers are updated" ) );
	EXPECT_FLOAT_EQ( ReadFloat4( texture )[0].r, 0.5f );
}

// A tight row would be 3 * 16 = 48 bytes. The pitch must differ from that and be a multiple of
// 256, so the width of 3 is what makes padding visible.
TEST_F( D3D11Pipeline, StagingReadBackHasAPaddedRowPitch ) {
	Com<ID3D11RenderTargetView> rtv;
	Com<ID3D11Texture2D> tex( Target( 3, 2, DXGI_FORMAT_R32G32B32A32_FLOAT, &rtv ) );
	const float fill[4] = { 0.5f, 0.25f, 0.125f, 1 };
	context->ClearRenderTargetView( rtv, fill );
	UINT pitch = 0;
	std::vector<uint8_t> bytes = ReadBytes( tex, &pitch );
	EXPECT_GE( pitch, 3u * 16u );
	EXPECT_NE( pitch, 3u * 16u ); // padded: a reader that assumes tight rows gets the wrong pixels
	EXPECT_EQ( pitch % 256, 0u );
	Rgba last;
	// ReadBytes is indexed here as tightly packed rows: (1 * 3 + 2) * 16 = 80, the last 16 of 96
	// bytes.
	std::memcpy( &last, &bytes[( 1 * 3 + 2 ) * 16], 16 ); // bottom-right pixel, fetched through the pitch
	EXPECT_FLOAT_EQ( last.g, 0.25f );
	EXPECT_FLOAT_EQ( last.a, 1.0f );
}

// Initial data fills the buffer; a shorter size in SysMemPitch copies only that much and the
// rest reads as zero.
TEST_F( D3D11Pipeline, BufferInitialDataCopiesOnlyWhatIsGiven ) {
	const uint8_t data[20] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 };
	D3D11_BUFFER_DESC d = { 32, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0 };
	// The second field, SysMemPitch, carries the size of the source: 20 bytes for a buffer of 32.
	D3D11_SUBRESOURCE_DATA init = { data, sizeof data, 0 };
	Com<ID3D11Buffer> buffer, staging;
	ASSERT_EQ( device->CreateBuffer( &d, &init, &buffer ), S_OK );
	D3D11_BUFFER_DESC sd = { 32, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0 };
	ASSERT_EQ( device->CreateBuffer( &sd, nullptr, &staging ), S_OK );
	// A DEFAULT buffer cannot be mapped, so its contents are read through a staging buffer of the
	// same size.
	context->CopyResource( staging, buffer );
	D3D11_MAPPED_SUBRESOURCE m;
	ASSERT_EQ( context->Map( staging, 0, D3D11_MAP_READ, 0, &m ), S_OK );
	const auto *got = static_cast<const uint8_t *>( m.pData );
	for ( int i = 0; i < 32; ++i )
		EXPECT_EQ( got[i], i < 20 ? data[i] : 0 ) << i;
	context->Unmap( staging, 0 );
}

} // namespace
} // namespace d3dtest
