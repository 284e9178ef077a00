// Direct3D 11: the device, the immediate context, resources, views and pipeline states the
// renderer uses, implemented on OpenGL 4.5 core (see src/). Every device and context call is
// main-thread only; debug builds assert it.
#pragma once

#include "d3dcommon.h"
#include "dxgi.h"

// Declares a Direct3D 11 subset as plain structs and abstract interfaces, so renderer code can be
// built against it while the implementation lives elsewhere. A caller creates a device, fills
// descriptions to make resources, views and state objects from it, then binds those on the
// immediate context before drawing. Views stand between resources and the pipeline: a texture is
// sampled or rendered to through a view, while buffers are bound directly. Interface identity runs
// through a chain of QueryInterfaceRaw overrides from the most derived interface down to IUnknown.
// The virtual methods have their own set and order, so code built against the platform SDK's
// header cannot share these objects.
#define D3D11_SDK_VERSION 7
#define D3D11_FLOAT32_MAX 3.402823466e+38f
// Used as an AlignedByteOffset to place an element right after the previous one in the same input
// slot: after a 12-byte float3 at offset 0, it stands for offset 12.
#define D3D11_APPEND_ALIGNED_ELEMENT 0xffffffffu
// All 32 bits are set so that no sample is masked out. Passing 0 to OMSetBlendState instead would
// suppress every sample's output.
#define D3D11_DEFAULT_SAMPLE_MASK 0xffffffffu
#define D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT 8
// Slot counts are per shader stage and bound StartSlot plus the count: StartSlot 12 with 2
// constant buffers fills slots 12 and 13, the last of the 14.
#define D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT 14
#define D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT 128
#define D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT 16
#define D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT 32
#define D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE 16

#ifndef VELMOR_RECT_DEFINED
#define VELMOR_RECT_DEFINED
// The guard macro lets another header supply the same RECT without a redefinition. As a scissor
// rectangle, right and bottom are exclusive, so left 10 and right 30 cover 20 pixels.
struct RECT {
	LONG left;
	LONG top;
	LONG right;
	LONG bottom;
};
#endif
typedef RECT D3D11_RECT;

typedef D3D_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY;
#define D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED D3D_PRIMITIVE_TOPOLOGY_UNDEFINED
#define D3D11_PRIMITIVE_TOPOLOGY_POINTLIST D3D_PRIMITIVE_TOPOLOGY_POINTLIST
#define D3D11_PRIMITIVE_TOPOLOGY_LINELIST D3D_PRIMITIVE_TOPOLOGY_LINELIST
#define D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP D3D_PRIMITIVE_TOPOLOGY_LINESTRIP
#define D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST
#define D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP
// Each primitive is a patch of three control points, which is only meaningful with hull and domain
// shaders bound. The other topologies here are for drawing without tessellation.
#define D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST

// ---------------------------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------------------------
enum D3D11_USAGE {
	// Usage decides who may touch the memory after creation. In Direct3D an IMMUTABLE resource
	// needs its initial data at creation, DYNAMIC is for CPU writes through Map, and STAGING is
	// for copies and CPU access and cannot be bound to the pipeline.
	D3D11_USAGE_DEFAULT = 0,
	D3D11_USAGE_IMMUTABLE = 1,
	D3D11_USAGE_DYNAMIC = 2,
	D3D11_USAGE_STAGING = 3
};

enum D3D11_BIND_FLAG {
	// These are bits to be combined: a texture that is rendered to and then sampled needs 0x20 |
	// 0x8 = 0x28. A view of a given kind requires the matching bit on its resource.
	D3D11_BIND_VERTEX_BUFFER = 0x1,
	D3D11_BIND_INDEX_BUFFER = 0x2,
	D3D11_BIND_CONSTANT_BUFFER = 0x4,
	D3D11_BIND_SHADER_RESOURCE = 0x8,
	D3D11_BIND_STREAM_OUTPUT = 0x10,
	D3D11_BIND_RENDER_TARGET = 0x20,
	D3D11_BIND_DEPTH_STENCIL = 0x40,
	D3D11_BIND_UNORDERED_ACCESS = 0x80,
};

enum D3D11_CPU_ACCESS_FLAG {
	D3D11_CPU_ACCESS_WRITE = 0x10000,
	D3D11_CPU_ACCESS_READ = 0x20000
};

enum D3D11_RESOURCE_MISC_FLAG {
	// Goes in MiscFlags at creation. Direct3D also requires both the render-target and the
	// shader-resource bind flags on a texture whose mips are generated.
	D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1
};

enum D3D11_MAP {
	// These are alternatives, not bits, although READ | WRITE happens to equal READ_WRITE.
	// WRITE_NO_OVERWRITE is 5, so testing it with & D3D11_MAP_READ would wrongly report a read;
	// compare whole values.
	D3D11_MAP_READ = 1,
	D3D11_MAP_WRITE = 2,
	D3D11_MAP_READ_WRITE = 3,
	// DISCARD gives up the old contents, so everything still needed must be written again.
	// NO_OVERWRITE keeps them, and the caller promises not to touch ranges that earlier draws may
	// still be reading.
	D3D11_MAP_WRITE_DISCARD = 4,
	D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

enum D3D11_CLEAR_FLAG {
	// The flags combine: 0x1 | 0x2 clears both planes in one call, and a plane whose flag is
	// absent keeps its contents.
	D3D11_CLEAR_DEPTH = 0x1,
	D3D11_CLEAR_STENCIL = 0x2
};

enum D3D11_RESOURCE_DIMENSION {
	D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
	D3D11_RESOURCE_DIMENSION_BUFFER = 1,
	D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
	D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
	D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

enum D3D11_SRV_DIMENSION {
	// Each view kind numbers its dimensions separately. TEXTURE2D is 4 here and for render targets
	// but 3 for depth-stencil views and for resource dimensions, so a value must not be cast from
	// one enumeration to another.
	D3D11_SRV_DIMENSION_UNKNOWN = 0,
	D3D11_SRV_DIMENSION_BUFFER = 1,
	D3D11_SRV_DIMENSION_TEXTURE1D = 2,
	D3D11_SRV_DIMENSION_TEXTURE1DARRAY = 3,
	D3D11_SRV_DIMENSION_TEXTURE2D = 4,
	D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5,
	D3D11_SRV_DIMENSION_TEXTURE2DMS = 6,
};

enum D3D11_RTV_DIMENSION {
	D3D11_RTV_DIMENSION_UNKNOWN = 0,
	D3D11_RTV_DIMENSION_BUFFER = 1,
	D3D11_RTV_DIMENSION_TEXTURE1D = 2,
	D3D11_RTV_DIMENSION_TEXTURE1DARRAY = 3,
	D3D11_RTV_DIMENSION_TEXTURE2D = 4,
	D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
	D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
};

enum D3D11_DSV_DIMENSION {
	// There is no buffer entry, which shifts the later values down by one against the other two
	// view enumerations: TEXTURE2DMS is 5 here and 6 there.
	D3D11_DSV_DIMENSION_UNKNOWN = 0,
	D3D11_DSV_DIMENSION_TEXTURE1D = 1,
	D3D11_DSV_DIMENSION_TEXTURE1DARRAY = 2,
	D3D11_DSV_DIMENSION_TEXTURE2D = 3,
	D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
	D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
};

enum D3D11_FILL_MODE {
	// Numbering starts at 2, so a zero-filled rasterizer description holds no valid fill mode. The
	// cull mode has the same trap, since its values start at 1.
	D3D11_FILL_WIREFRAME = 2,
	D3D11_FILL_SOLID = 3
};
enum D3D11_CULL_MODE {
	D3D11_CULL_NONE = 1,
	D3D11_CULL_FRONT = 2,
	D3D11_CULL_BACK = 3
};

enum D3D11_COMPARISON_FUNC {
	// Zero is not a comparison, so a zero-filled depth-stencil or sampler description does not
	// carry a usable function until one is assigned.
	D3D11_COMPARISON_NEVER = 1,
	D3D11_COMPARISON_LESS = 2,
	D3D11_COMPARISON_EQUAL = 3,
	D3D11_COMPARISON_LESS_EQUAL = 4,
	D3D11_COMPARISON_GREATER = 5,
	D3D11_COMPARISON_NOT_EQUAL = 6,
	D3D11_COMPARISON_GREATER_EQUAL = 7,
	D3D11_COMPARISON_ALWAYS = 8,
};

enum D3D11_DEPTH_WRITE_MASK {
	D3D11_DEPTH_WRITE_MASK_ZERO = 0,
	D3D11_DEPTH_WRITE_MASK_ALL = 1
};

enum D3D11_STENCIL_OP {
	D3D11_STENCIL_OP_KEEP = 1,
	D3D11_STENCIL_OP_ZERO = 2,
	D3D11_STENCIL_OP_REPLACE = 3,
	// The SAT forms clamp at the ends of the 8-bit range, while INCR and DECR wrap: 255 stays 255
	// with INCR_SAT but becomes 0 with INCR.
	D3D11_STENCIL_OP_INCR_SAT = 4,
	D3D11_STENCIL_OP_DECR_SAT = 5,
	D3D11_STENCIL_OP_INVERT = 6,
	D3D11_STENCIL_OP_INCR = 7,
	D3D11_STENCIL_OP_DECR = 8,
};

enum D3D11_BLEND {
	D3D11_BLEND_ZERO = 1,
	D3D11_BLEND_ONE = 2,
	D3D11_BLEND_SRC_COLOR = 3,
	D3D11_BLEND_INV_SRC_COLOR = 4,
	D3D11_BLEND_SRC_ALPHA = 5,
	D3D11_BLEND_INV_SRC_ALPHA = 6,
	D3D11_BLEND_DEST_ALPHA = 7,
	D3D11_BLEND_INV_DEST_ALPHA = 8,
	D3D11_BLEND_DEST_COLOR = 9,
	D3D11_BLEND_INV_DEST_COLOR = 10,
	D3D11_BLEND_SRC_ALPHA_SAT = 11,
	// The values jump from 11 to 14, so a lookup table indexed by this enumeration needs room for
	// index 15 and must allow for the unused 12 and 13. The factor itself comes from
	// OMSetBlendState, not from the state object.
	D3D11_BLEND_BLEND_FACTOR = 14,
	D3D11_BLEND_INV_BLEND_FACTOR = 15,
};

enum D3D11_BLEND_OP {
	D3D11_BLEND_OP_ADD = 1,
	D3D11_BLEND_OP_SUBTRACT = 2,
	D3D11_BLEND_OP_REV_SUBTRACT = 3,
	D3D11_BLEND_OP_MIN = 4,
	D3D11_BLEND_OP_MAX = 5,
};

enum D3D11_COLOR_WRITE_ENABLE {
	D3D11_COLOR_WRITE_ENABLE_RED = 1,
	D3D11_COLOR_WRITE_ENABLE_GREEN = 2,
	D3D11_COLOR_WRITE_ENABLE_BLUE = 4,
	D3D11_COLOR_WRITE_ENABLE_ALPHA = 8,
	// The union of the four channel bits: 1 + 2 + 4 + 8 = 15. A mask of 0 disables colour writes
	// to that target.
	D3D11_COLOR_WRITE_ENABLE_ALL = 0xF,
};

// Filter codes: bit 0 linear mip, bit 2 linear mag, bit 4 linear min, 0x55 anisotropic,
// bit 7 comparison.
enum D3D11_FILTER {
	D3D11_FILTER_MIN_MAG_MIP_POINT = 0x0,
	D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR = 0x1,
	D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x4,
	D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR = 0x5,
	D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
	D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
	D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
	// The code is the sum of its linear bits: 0x10 for min, 0x4 for mag and 0x1 for mip give 0x15.
	D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
	// 0x55 contains all the bits of 0x15, so a decoder has to recognise anisotropic before it
	// tests the linear bits one by one. Masking off bit 7 handles both forms: 0xD5 & 0x7F = 0x55.
	D3D11_FILTER_ANISOTROPIC = 0x55,
	D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT = 0x80,
	D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR = 0x95,
	D3D11_FILTER_COMPARISON_ANISOTROPIC = 0xD5,
};

enum D3D11_TEXTURE_ADDRESS_MODE {
	D3D11_TEXTURE_ADDRESS_WRAP = 1,
	D3D11_TEXTURE_ADDRESS_MIRROR = 2,
	D3D11_TEXTURE_ADDRESS_CLAMP = 3,
	D3D11_TEXTURE_ADDRESS_BORDER = 4,
	D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};

enum D3D11_INPUT_CLASSIFICATION {
	D3D11_INPUT_PER_VERTEX_DATA = 0,
	D3D11_INPUT_PER_INSTANCE_DATA = 1
};

enum D3D11_CREATE_DEVICE_FLAG {
	D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1,
	D3D11_CREATE_DEVICE_DEBUG = 0x2
};

// ---------------------------------------------------------------------------------------------
// Descriptions
// ---------------------------------------------------------------------------------------------
struct D3D11_BUFFER_DESC {
	// Size in bytes, not elements. Direct3D requires a multiple of 16 for constant buffers, so a
	// 20-byte block has to be created as 32 bytes.
	UINT ByteWidth;
	D3D11_USAGE Usage;
	UINT BindFlags;
	UINT CPUAccessFlags;
	UINT MiscFlags;
	UINT StructureByteStride;
};

struct D3D11_SUBRESOURCE_DATA {
	const void *pSysMem;
	// Bytes from one row of the caller's data to the next, and SysMemSlicePitch from one depth
	// slice to the next. Neither pitch has a meaning for a buffer.
	UINT SysMemPitch;
	UINT SysMemSlicePitch;
};

struct D3D11_MAPPED_SUBRESOURCE {
	void *pData;
	// The distance between rows may be larger than the texels need. For 100 four-byte texels a row
	// holds 400 bytes, but with a RowPitch of 512 the third row starts at byte 1024, so copy row
	// by row.
	UINT RowPitch;
	UINT DepthPitch;
};

// A region of a resource: for a buffer, bytes left up to (not including) right, with top 0,
// bottom 1, front 0 and back 1.
struct D3D11_BOX {
	// The order is the near corner, then the far corner, which matters for positional
	// initialisers. Bytes 16 to 31 of a buffer are { 16, 0, 0, 32, 1, 1 }.
	UINT left;
	UINT top;
	UINT front;
	UINT right;
	UINT bottom;
	UINT back;
};

struct D3D11_TEXTURE2D_DESC {
	UINT Width;
	UINT Height;
	// In Direct3D 0 asks for the full chain down to 1x1: a 256x64 texture gets 9 levels, since the
	// larger side decides. Read the real count back through GetDesc rather than from the
	// description passed in.
	UINT MipLevels;
	UINT ArraySize;
	DXGI_FORMAT Format;
	DXGI_SAMPLE_DESC SampleDesc;
	D3D11_USAGE Usage;
	UINT BindFlags;
	UINT CPUAccessFlags;
	UINT MiscFlags;
};

struct D3D11_TEX2D_SRV {
	// The view shows MipLevels levels beginning at this one, and the shader sees the first of them
	// as level 0. With MostDetailedMip 2 and MipLevels 3 it reaches levels 2, 3 and 4 of the
	// texture.
	UINT MostDetailedMip;
	UINT MipLevels;
};
struct D3D11_TEX2DMS_SRV {
	// A multisampled texture has a single mip level, so the view has nothing to select.
	UINT UnusedField_NothingToDefine;
};
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
	DXGI_FORMAT Format;
	// Says which union member is meaningful, so it must be set together with that member. The
	// union carries parameters for plain and multisampled 2D textures only.
	D3D11_SRV_DIMENSION ViewDimension;
	union {
		D3D11_TEX2D_SRV Texture2D;
		D3D11_TEX2DMS_SRV Texture2DMS;
	};
};

struct D3D11_TEX2D_RTV {
	UINT MipSlice;
};
struct D3D11_TEX2DMS_RTV {
	UINT UnusedField_NothingToDefine;
};
struct D3D11_RENDER_TARGET_VIEW_DESC {
	DXGI_FORMAT Format;
	D3D11_RTV_DIMENSION ViewDimension;
	union {
		D3D11_TEX2D_RTV Texture2D;
		D3D11_TEX2DMS_RTV Texture2DMS;
	};
};

struct D3D11_TEX2D_DSV {
	UINT MipSlice;
};
struct D3D11_TEX2DMS_DSV {
	UINT UnusedField_NothingToDefine;
};
struct D3D11_DEPTH_STENCIL_VIEW_DESC {
	DXGI_FORMAT Format;
	D3D11_DSV_DIMENSION ViewDimension;
	// This field has no counterpart in the other two view descriptions and pushes the union back,
	// so the three structs are not interchangeable in memory.
	UINT Flags;
	union {
		D3D11_TEX2D_DSV Texture2D;
		D3D11_TEX2DMS_DSV Texture2DMS;
	};
};

struct D3D11_VIEWPORT {
	// The origin is the top-left corner with y growing downwards, unlike OpenGL's lower-left
	// window origin. MinDepth and MaxDepth lie within 0 to 1.
	FLOAT TopLeftX;
	FLOAT TopLeftY;
	FLOAT Width;
	FLOAT Height;
	FLOAT MinDepth;
	FLOAT MaxDepth;
};

struct D3D11_RASTERIZER_DESC {
	D3D11_FILL_MODE FillMode;
	D3D11_CULL_MODE CullMode;
	// FALSE means that clockwise triangles face front, the opposite of OpenGL's default winding.
	// CullMode is applied after this choice, so changing it also swaps which faces are culled.
	BOOL FrontCounterClockwise;
	INT DepthBias;
	FLOAT DepthBiasClamp;
	FLOAT SlopeScaledDepthBias;
	// Zero-filling the description turns depth clipping off, whereas Direct3D's default state has
	// it on; set it explicitly.
	BOOL DepthClipEnable;
	// Rectangles given to RSSetScissorRects have an effect only while the bound rasterizer state
	// has this set.
	BOOL ScissorEnable;
	BOOL MultisampleEnable;
	BOOL AntialiasedLineEnable;
};

struct D3D11_DEPTH_STENCILOP_DESC {
	D3D11_STENCIL_OP StencilFailOp;
	D3D11_STENCIL_OP StencilDepthFailOp;
	D3D11_STENCIL_OP StencilPassOp;
	D3D11_COMPARISON_FUNC StencilFunc;
};

struct D3D11_DEPTH_STENCIL_DESC {
	BOOL DepthEnable;
	D3D11_DEPTH_WRITE_MASK DepthWriteMask;
	D3D11_COMPARISON_FUNC DepthFunc;
	BOOL StencilEnable;
	// One read mask and one write mask serve both faces; only the operations and the comparison
	// can differ between FrontFace and BackFace. The reference value is passed to
	// OMSetDepthStencilState, so one state object works with many references.
	UINT8 StencilReadMask;
	UINT8 StencilWriteMask;
	D3D11_DEPTH_STENCILOP_DESC FrontFace;
	D3D11_DEPTH_STENCILOP_DESC BackFace;
};

struct D3D11_RENDER_TARGET_BLEND_DESC {
	BOOL BlendEnable;
	D3D11_BLEND SrcBlend;
	D3D11_BLEND DestBlend;
	D3D11_BLEND_OP BlendOp;
	// The alpha channel has its own factors and operation. Direct3D does not accept the colour
	// factors, such as SRC_COLOR, in the two alpha factor fields.
	D3D11_BLEND SrcBlendAlpha;
	D3D11_BLEND DestBlendAlpha;
	D3D11_BLEND_OP BlendOpAlpha;
	UINT8 RenderTargetWriteMask;
};

struct D3D11_BLEND_DESC {
	BOOL AlphaToCoverageEnable;
	// When FALSE, RenderTarget[0] applies to every bound target and entries 1 to 7 are ignored.
	// The array length matches D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT.
	BOOL IndependentBlendEnable;
	D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

struct D3D11_SAMPLER_DESC {
	D3D11_FILTER Filter;
	D3D11_TEXTURE_ADDRESS_MODE AddressU;
	D3D11_TEXTURE_ADDRESS_MODE AddressV;
	D3D11_TEXTURE_ADDRESS_MODE AddressW;
	FLOAT MipLODBias;
	// Matters only for the anisotropic filters, just as ComparisonFunc matters only for the
	// comparison filters and BorderColor only for BORDER addressing.
	UINT MaxAnisotropy;
	D3D11_COMPARISON_FUNC ComparisonFunc;
	FLOAT BorderColor[4];
	FLOAT MinLOD;
	FLOAT MaxLOD;
};

struct D3D11_INPUT_ELEMENT_DESC {
	// Name and index together match the element to a vertex shader input: "TEXCOORD" with index 1
	// feeds TEXCOORD1.
	LPCSTR SemanticName;
	UINT SemanticIndex;
	DXGI_FORMAT Format;
	UINT InputSlot;
	UINT AlignedByteOffset;
	D3D11_INPUT_CLASSIFICATION InputSlotClass;
	// Number of instances drawn before the element advances to its next value. It must be 0 for
	// per-vertex data.
	UINT InstanceDataStepRate;
};

// ---------------------------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------------------------
VELMOR_LAYER_IID( ID3D11DeviceChild, 0x00000201u )
VELMOR_LAYER_IID( ID3D11Resource, 0x00000202u )
VELMOR_LAYER_IID( ID3D11Buffer, 0x00000203u )
VELMOR_LAYER_IID( ID3D11Texture2D, 0x00000204u )
VELMOR_LAYER_IID( ID3D11View, 0x00000205u )
VELMOR_LAYER_IID( ID3D11ShaderResourceView, 0x00000206u )
VELMOR_LAYER_IID( ID3D11RenderTargetView, 0x00000207u )
VELMOR_LAYER_IID( ID3D11DepthStencilView, 0x00000208u )
VELMOR_LAYER_IID( ID3D11BlendState, 0x00000209u )
VELMOR_LAYER_IID( ID3D11DepthStencilState, 0x0000020Au )
VELMOR_LAYER_IID( ID3D11RasterizerState, 0x0000020Bu )
VELMOR_LAYER_IID( ID3D11SamplerState, 0x0000020Cu )
VELMOR_LAYER_IID( ID3D11InputLayout, 0x0000020Du )
VELMOR_LAYER_IID( ID3D11VertexShader, 0x0000020Eu )
VELMOR_LAYER_IID( ID3D11HullShader, 0x0000020Fu )
VELMOR_LAYER_IID( ID3D11DomainShader, 0x00000210u )
VELMOR_LAYER_IID( ID3D11GeometryShader, 0x00000211u )
VELMOR_LAYER_IID( ID3D11PixelShader, 0x00000212u )
VELMOR_LAYER_IID( ID3D11ClassLinkage, 0x00000213u )
VELMOR_LAYER_IID( ID3D11ClassInstance, 0x00000214u )
VELMOR_LAYER_IID( ID3D11DeviceContext, 0x00000215u )
VELMOR_LAYER_IID( ID3D11Device, 0x00000216u )

// Declares QueryInterfaceRaw for an interface that adds nothing but its id to its base.
#define VELMOR_D3D11_QI( Interface, Base ) \
protected: \
	void *QueryInterfaceRaw( REFIID riid ) override { \
		if ( riid == IID_##Interface ) \
			return static_cast<Interface *>( this ); \
		return Base::QueryInterfaceRaw( riid ); \
	}

struct ID3D11DeviceChild : IUnknown {
	// The caller owns the returned reference and has to release it, or the device outlives its
	// last real user.
	virtual void STDMETHODCALLTYPE GetDevice( ID3D11Device **ppDevice ) = 0; // adds a reference
	// The macro leaves the struct in a protected section, so public methods must come before it. A
	// query for ID3D11Resource on a texture fails the texture's own id test, moves to the base
	// override and matches there.
	VELMOR_D3D11_QI( ID3D11DeviceChild, IUnknown )
};

struct ID3D11Resource : ID3D11DeviceChild {
	// Tells which derived interface a plain resource pointer stands for. GetDesc is not declared
	// here because buffers and textures fill different structs, so code that handles both must
	// branch on this first.
	virtual void STDMETHODCALLTYPE GetType( D3D11_RESOURCE_DIMENSION *pResourceDimension ) = 0;
	VELMOR_D3D11_QI( ID3D11Resource, ID3D11DeviceChild )
};

struct ID3D11Buffer : ID3D11Resource {
	virtual void STDMETHODCALLTYPE GetDesc( D3D11_BUFFER_DESC *pDesc ) = 0;
	VELMOR_D3D11_QI( ID3D11Buffer, ID3D11Resource )
};

struct ID3D11Texture2D : ID3D11Resource {
	virtual void STDMETHODCALLTYPE GetDesc( D3D11_TEXTURE2D_DESC *pDesc ) = 0;
	VELMOR_D3D11_QI( ID3D11Texture2D, ID3D11Resource )
};

// clang-format off
struct ID3D11View : ID3D11DeviceChild {
  // The caller must release the returned resource. It comes back as the base interface, so
  // reaching a texture's description takes a further query.
  virtual void STDMETHODCALLTYPE GetResource(ID3D11Resource** ppResource) = 0;  // adds a reference
  VELMOR_D3D11_QI(ID3D11View, ID3D11DeviceChild)
};
// clang-format on

struct ID3D11ShaderResourceView : ID3D11View {
	virtual void STDMETHODCALLTYPE GetDesc( D3D11_SHADER_RESOURCE_VIEW_DESC *pDesc ) = 0;
	VELMOR_D3D11_QI( ID3D11ShaderResourceView, ID3D11View )
};

struct ID3D11RenderTargetView : ID3D11View {
	virtual void STDMETHODCALLTYPE GetDesc( D3D11_RENDER_TARGET_VIEW_DESC *pDesc ) = 0;
	VELMOR_D3D11_QI( ID3D11RenderTargetView, ID3D11View )
};

struct ID3D11DepthStencilView : ID3D11View {
	virtual void STDMETHODCALLTYPE GetDesc( D3D11_DEPTH_STENCIL_VIEW_DESC *pDesc ) = 0;
	VELMOR_D3D11_QI( ID3D11DepthStencilView, ID3D11View )
};

struct ID3D11BlendState : ID3D11DeviceChild {
	virtual void STDMETHODCALLTYPE GetDesc( D3D11_BLEND_DESC *pDesc ) = 0;
	VELMOR_D3D11_QI( ID3D11BlendState, ID3D11DeviceChild )
};

struct ID3D11DepthStencilState : ID3D11DeviceChild {
	virtual void STDMETHODCALLTYPE GetDesc( D3D11_DEPTH_STENCIL_DESC *pDesc ) = 0;
	VELMOR_D3D11_QI( ID3D11DepthStencilState, ID3D11DeviceChild )
};

struct ID3D11RasterizerState : ID3D11DeviceChild {
	virtual void STDMETHODCALLTYPE GetDesc( D3D11_RASTERIZER_DESC *pDesc ) = 0;
	VELMOR_D3D11_QI( ID3D11RasterizerState, ID3D11DeviceChild )
};

struct ID3D11SamplerState : ID3D11DeviceChild {
	virtual void STDMETHODCALLTYPE GetDesc( D3D11_SAMPLER_DESC *pDesc ) = 0;
	VELMOR_D3D11_QI( ID3D11SamplerState, ID3D11DeviceChild )
};

struct ID3D11InputLayout : ID3D11DeviceChild {
	// Adds no methods of its own, like the shader interfaces that follow. The separate types still
	// matter: handing a pixel shader to VSSetShader is a compile error.
	VELMOR_D3D11_QI( ID3D11InputLayout, ID3D11DeviceChild )
};
struct ID3D11VertexShader : ID3D11DeviceChild {
	VELMOR_D3D11_QI( ID3D11VertexShader, ID3D11DeviceChild )
};
struct ID3D11HullShader : ID3D11DeviceChild {
	VELMOR_D3D11_QI( ID3D11HullShader, ID3D11DeviceChild )
};
struct ID3D11DomainShader : ID3D11DeviceChild {
	VELMOR_D3D11_QI( ID3D11DomainShader, ID3D11DeviceChild )
};
struct ID3D11GeometryShader : ID3D11DeviceChild {
	VELMOR_D3D11_QI( ID3D11GeometryShader, ID3D11DeviceChild )
};
struct ID3D11PixelShader : ID3D11DeviceChild {
	VELMOR_D3D11_QI( ID3D11PixelShader, ID3D11DeviceChild )
};
// Dynamic shader linkage is not supported: these only appear as (always NULL) arguments.
struct ID3D11ClassLinkage : ID3D11DeviceChild {
	VELMOR_D3D11_QI( ID3D11ClassLinkage, ID3D11DeviceChild )
};
struct ID3D11ClassInstance : ID3D11DeviceChild {
	VELMOR_D3D11_QI( ID3D11ClassInstance, ID3D11DeviceChild )
};

// The immediate context. Binding a view or state makes the pipeline hold its own reference,
// so callers may release objects that are still bound.
struct ID3D11DeviceContext : ID3D11DeviceChild {
	// Each stage has its own slot table, so a buffer read by both the vertex and the pixel shader
	// has to be set for both. The array must hold NumBuffers entries, and a null entry unbinds its
	// slot.
	virtual void STDMETHODCALLTYPE VSSetConstantBuffers( UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppBuffers ) = 0;
	virtual void STDMETHODCALLTYPE HSSetConstantBuffers( UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppBuffers ) = 0;
	virtual void STDMETHODCALLTYPE DSSetConstantBuffers( UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppBuffers ) = 0;
	virtual void STDMETHODCALLTYPE GSSetConstantBuffers( UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppBuffers ) = 0;
	virtual void STDMETHODCALLTYPE PSSetConstantBuffers( UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppBuffers ) = 0;

	// A texture that is about to become a render target should first be unbound here with a null
	// entry, because reading and writing the same image in one draw gives no defined result.
	virtual void STDMETHODCALLTYPE VSSetShaderResources( UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView *const *ppViews ) = 0;
	virtual void STDMETHODCALLTYPE HSSetShaderResources( UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView *const *ppViews ) = 0;
	virtual void STDMETHODCALLTYPE DSSetShaderResources( UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView *const *ppViews ) = 0;
	virtual void STDMETHODCALLTYPE GSSetShaderResources( UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView *const *ppViews ) = 0;
	virtual void STDMETHODCALLTYPE PSSetShaderResources( UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView *const *ppViews ) = 0;

	// Sampler slots are numbered independently of texture slots, so one sampler can serve many
	// textures.
	virtual void STDMETHODCALLTYPE VSSetSamplers( UINT StartSlot, UINT NumSamplers, ID3D11SamplerState *const *ppSamplers ) = 0;
	virtual void STDMETHODCALLTYPE HSSetSamplers( UINT StartSlot, UINT NumSamplers, ID3D11SamplerState *const *ppSamplers ) = 0;
	virtual void STDMETHODCALLTYPE DSSetSamplers( UINT StartSlot, UINT NumSamplers, ID3D11SamplerState *const *ppSamplers ) = 0;
	virtual void STDMETHODCALLTYPE GSSetSamplers( UINT StartSlot, UINT NumSamplers, ID3D11SamplerState *const *ppSamplers ) = 0;
	virtual void STDMETHODCALLTYPE PSSetSamplers( UINT StartSlot, UINT NumSamplers, ID3D11SamplerState *const *ppSamplers ) = 0;

	virtual void STDMETHODCALLTYPE VSSetShader(
		ID3D11VertexShader *pShader, ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances ) = 0;
	// A null shader switches the stage off. Hull and domain shaders work as a pair and should be
	// set and cleared together, or later non-patch draws would meet half a tessellation setup.
	virtual void STDMETHODCALLTYPE HSSetShader(
		ID3D11HullShader *pShader, ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances ) = 0;
	virtual void STDMETHODCALLTYPE DSSetShader(
		ID3D11DomainShader *pShader, ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances ) = 0;
	virtual void STDMETHODCALLTYPE GSSetShader(
		ID3D11GeometryShader *pShader, ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances ) = 0;
	virtual void STDMETHODCALLTYPE PSSetShader(
		ID3D11PixelShader *pShader, ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances ) = 0;

	virtual void STDMETHODCALLTYPE IASetInputLayout( ID3D11InputLayout *pInputLayout ) = 0;
	// The three arrays run in parallel, one entry per slot. An attribute is read at offset +
	// vertex * stride + AlignedByteOffset: with offset 64, stride 32, vertex 3 and element offset
	// 12, that is byte 172.
	virtual void STDMETHODCALLTYPE IASetVertexBuffers(
		UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppVertexBuffers, const UINT *pStrides, const UINT *pOffsets ) = 0;
	// Format gives the index width, 16 or 32 bits, and Offset is in bytes, unlike the start
	// location of DrawIndexed, which counts indices.
	virtual void STDMETHODCALLTYPE IASetIndexBuffer( ID3D11Buffer *pIndexBuffer, DXGI_FORMAT Format, UINT Offset ) = 0;
	virtual void STDMETHODCALLTYPE IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY Topology ) = 0;

	virtual void STDMETHODCALLTYPE RSSetState( ID3D11RasterizerState *pRasterizerState ) = 0;
	// Replaces the whole set: viewports beyond NumViewports do not survive from an earlier call.
	// The scissor rectangles follow the same rule.
	virtual void STDMETHODCALLTYPE RSSetViewports( UINT NumViewports, const D3D11_VIEWPORT *pViewports ) = 0;
	virtual void STDMETHODCALLTYPE RSSetScissorRects( UINT NumRects, const D3D11_RECT *pRects ) = 0;

	// Sets the colour targets and the depth view together, so leaving one out unbinds it. Zero
	// views with a depth view gives a depth-only pass.
	virtual void STDMETHODCALLTYPE OMSetRenderTargets(
		UINT NumViews, ID3D11RenderTargetView *const *ppRenderTargetViews, ID3D11DepthStencilView *pDepthStencilView ) = 0;
	// A null state restores default blending, which is off, and a null BlendFactor stands for 1,
	// 1, 1, 1.
	virtual void STDMETHODCALLTYPE OMSetBlendState( ID3D11BlendState *pBlendState, const FLOAT BlendFactor[4], UINT SampleMask ) = 0;
	virtual void STDMETHODCALLTYPE OMSetDepthStencilState( ID3D11DepthStencilState *pDepthStencilState, UINT StencilRef ) = 0;

	virtual void STDMETHODCALLTYPE Draw( UINT VertexCount, UINT StartVertexLocation ) = 0;
	// With 16-bit indices bound at byte 100, a start of 6 reads from byte 112. BaseVertexLocation
	// is added to each index read, so index 5 with base 1000 fetches vertex 1005; it is signed and
	// may be negative.
	virtual void STDMETHODCALLTYPE DrawIndexed( UINT IndexCount, UINT StartIndexLocation, INT BaseVertexLocation ) = 0;

	// Works on the view passed in, which need not be bound. In Direct3D the clear covers the whole
	// view whatever the scissor rectangle, whereas glClear obeys the scissor test.
	virtual void STDMETHODCALLTYPE ClearRenderTargetView( ID3D11RenderTargetView *pRenderTargetView, const FLOAT ColorRGBA[4] ) = 0;
	virtual void STDMETHODCALLTYPE ClearDepthStencilView(
		ID3D11DepthStencilView *pDepthStencilView, UINT ClearFlags, FLOAT Depth, UINT8 Stencil ) = 0;

	// Check the result before using pData, which is valid only until the matching Unmap.
	// Subresources are numbered mip + slice * mip count: mip 1 of slice 2 in a texture with 5 mips
	// is 11.
	virtual HRESULT STDMETHODCALLTYPE Map(
		ID3D11Resource *pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags, D3D11_MAPPED_SUBRESOURCE *pMappedResource ) = 0;
	// Takes the same resource and subresource pair as the Map it ends. Pointers from that Map must
	// not be used afterwards, and the resource should be unmapped before a draw uses it.
	virtual void STDMETHODCALLTYPE Unmap( ID3D11Resource *pResource, UINT Subresource ) = 0;
	// Writes caller memory into a DEFAULT buffer (the whole buffer, or the box's bytes; a constant
	// buffer only whole). Other resources are refused with LastErrorMessage and left unchanged;
	// an empty box writes nothing.
	virtual void STDMETHODCALLTYPE UpdateSubresource( ID3D11Resource *pDstResource, UINT DstSubresource, const D3D11_BOX *pDstBox,
		const void *pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch ) = 0;
	// The destination comes first. Both resources must be different objects of the same type and
	// size, and the destination cannot be IMMUTABLE.
	virtual void STDMETHODCALLTYPE CopyResource( ID3D11Resource *pDstResource, ID3D11Resource *pSrcResource ) = 0;
	// Fills the smaller levels from the view's most detailed one, so call it after rendering to
	// that level and before sampling the others.
	virtual void STDMETHODCALLTYPE GenerateMips( ID3D11ShaderResourceView *pShaderResourceView ) = 0;

	// Unbinds everything, which also drops the references the pipeline holds. Objects the caller
	// has already released may therefore be destroyed at this point.
	virtual void STDMETHODCALLTYPE ClearState() = 0;
	virtual void STDMETHODCALLTYPE Flush() = 0;
	VELMOR_D3D11_QI( ID3D11DeviceContext, ID3D11DeviceChild )
};

// clang-format off
struct ID3D11Device : IUnknown {
  // pInitialData may be null except for IMMUTABLE buffers; the contents are then undefined until
  // written. On success the caller owns the reference returned in ppBuffer.
  virtual HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                                                 ID3D11Buffer** ppBuffer) = 0;
  // Initial data is an array with one entry per subresource, in the numbering Map uses: 2 slices
  // with 3 mips need 6 entries, all mips of slice 0 first.
  virtual HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                                    const D3D11_SUBRESOURCE_DATA* pInitialData,
                                                    ID3D11Texture2D** ppTexture2D) = 0;
  // A null description asks for a view of the whole resource in its own format. A typeless
  // resource has no such format, so it needs an explicit one.
  virtual HRESULT STDMETHODCALLTYPE CreateShaderResourceView(ID3D11Resource* pResource,
                                                             const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                                             ID3D11ShaderResourceView** ppSRView) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource* pResource,
                                                           const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                                           ID3D11RenderTargetView** ppRTView) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilView(ID3D11Resource* pResource,
                                                           const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                                           ID3D11DepthStencilView** ppDepthStencilView) = 0;
  // Needs the vertex shader's bytecode as well as the elements, because the layout is checked
  // against that shader's input signature. It can be reused with other shaders whose inputs match.
  virtual HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs, UINT NumElements,
                                                      const void* pShaderBytecodeWithInputSignature,
                                                      SIZE_T BytecodeLength, ID3D11InputLayout** ppInputLayout) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                       ID3D11ClassLinkage* pClassLinkage,
                                                       ID3D11VertexShader** ppVertexShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateHullShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                     ID3D11ClassLinkage* pClassLinkage, ID3D11HullShader** ppHullShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDomainShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                       ID3D11ClassLinkage* pClassLinkage,
                                                       ID3D11DomainShader** ppDomainShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateGeometryShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                         ID3D11ClassLinkage* pClassLinkage,
                                                         ID3D11GeometryShader** ppGeometryShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                      ID3D11ClassLinkage* pClassLinkage, ID3D11PixelShader** ppPixelShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc,
                                                     ID3D11BlendState** ppBlendState) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                                                            ID3D11DepthStencilState** ppDepthStencilState) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                                                          ID3D11RasterizerState** ppRasterizerState) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc,
                                                       ID3D11SamplerState** ppSamplerState) = 0;
  virtual D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() = 0;
  // Returns the one context that belongs to the device, not a new one, so state set through an
  // earlier pointer is still in force.
  virtual void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) = 0;  // adds a reference
  VELMOR_D3D11_QI(ID3D11Device, IUnknown)
};
// clang-format on

#undef VELMOR_D3D11_QI

// ---------------------------------------------------------------------------------------------
// Device creation. Every device shares the layer's one GL context; any of the levels 11_0, 10_0
// and 9_3 is granted on GL 4.5. HARDWARE, WARP and REFERENCE all give the GL device.
// ---------------------------------------------------------------------------------------------
struct IDXGIAdapter;

// The device and the context come back as separate references and are released separately.
// pFeatureLevels is a list in order of preference with FeatureLevels entries, and pFeatureLevel
// reports the level granted.
HRESULT WINAPI D3D11CreateDevice( IDXGIAdapter *pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
	const D3D_FEATURE_LEVEL *pFeatureLevels, UINT FeatureLevels, UINT SDKVersion, ID3D11Device **ppDevice, D3D_FEATURE_LEVEL *pFeatureLevel,
	ID3D11DeviceContext **ppImmediateContext );

// Does the work of D3D11CreateDevice and also makes a swap chain from pSwapChainDesc, adding a
// third reference for the caller to release.
HRESULT WINAPI D3D11CreateDeviceAndSwapChain( IDXGIAdapter *pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
	const D3D_FEATURE_LEVEL *pFeatureLevels, UINT FeatureLevels, UINT SDKVersion, const DXGI_SWAP_CHAIN_DESC *pSwapChainDesc,
	IDXGISwapChain **ppSwapChain, ID3D11Device **ppDevice, D3D_FEATURE_LEVEL *pFeatureLevel, ID3D11DeviceContext **ppImmediateContext );
