// Shader reflection interface of the Direct3D 11 layer: what a compiled shader reads and writes.
#pragma once

#include "d3dcommon.h"

// Declares the interface through which a caller inspects a compiled shader: a summary of the whole
// shader, then one description for each input and output parameter. The caller first takes the
// summary from GetDesc, whose parameter counts bound the indices given to the two parameter calls.
// The structures are plain data that these calls fill in. The identifier is defined ahead of the
// interface because its QueryInterfaceRaw compares against that constant.
VELMOR_LAYER_IID( ID3D11ShaderReflection, 0x00000301u )

// Shader kinds in the high word of D3D11_SHADER_DESC::Version.
enum D3D11_SHADER_VERSION_TYPE {
	D3D11_SHVER_PIXEL_SHADER = 0,
	D3D11_SHVER_VERTEX_SHADER = 1,
	D3D11_SHVER_GEOMETRY_SHADER = 2,
	D3D11_SHVER_HULL_SHADER = 3,
	D3D11_SHVER_DOMAIN_SHADER = 4,
	D3D11_SHVER_COMPUTE_SHADER = 5,
};
// Undo the packing of D3D11_SHADER_DESC::Version. A vs_5_0 shader is 1 << 16 | 5 << 4 | 0 =
// 0x10050, from which these three macros give type 1, major 5 and minor 0.
#define D3D11_SHVER_GET_TYPE( v ) ( ( ( v ) >> 16 ) & 0xffff )
#define D3D11_SHVER_GET_MAJOR( v ) ( ( ( v ) >> 4 ) & 0xf )
#define D3D11_SHVER_GET_MINOR( v ) ( (v)&0xf )

// One entry of an input or output signature.
// clang-format off
struct D3D11_SIGNATURE_PARAMETER_DESC {
  LPCSTR SemanticName;  // valid while the reflection object lives
  UINT SemanticIndex;
  UINT Register;
  D3D_NAME SystemValueType;
  D3D_REGISTER_COMPONENT_TYPE ComponentType;
  BYTE Mask;
  BYTE ReadWriteMask;
  UINT Stream;
  D3D_MIN_PRECISION MinPrecision;
};

struct D3D11_SHADER_DESC {
  UINT Version;  // kind << 16 | major << 4 | minor
  LPCSTR Creator;
  UINT Flags;
  UINT ConstantBuffers;
  UINT BoundResources;
  UINT InputParameters;
  UINT OutputParameters;
  UINT InstructionCount;
  UINT TempRegisterCount;
  UINT TempArrayCount;
  UINT DefCount;
  UINT DclCount;
  UINT TextureNormalInstructions;
  UINT TextureLoadInstructions;
  UINT TextureCompInstructions;
  UINT TextureBiasInstructions;
  UINT TextureGradientInstructions;
  UINT FloatInstructionCount;
  UINT IntInstructionCount;
  UINT UintInstructionCount;
  UINT StaticFlowControlCount;
  UINT DynamicFlowControlCount;
  UINT MacroInstructionCount;
  UINT ArrayInstructionCount;
  UINT CutInstructionCount;
  UINT EmitInstructionCount;
  D3D_PRIMITIVE_TOPOLOGY GSOutputTopology;
  UINT GSMaxOutputVertexCount;
  UINT InputPrimitive;
  UINT PatchConstantParameters;
  UINT cGSInstanceCount;
  UINT cControlPoints;
  UINT HSOutputPrimitive;
  UINT HSPartitioning;
  UINT TessellatorDomain;
  UINT cBarrierInstructions;
  UINT cInterlockedInstructions;
  UINT cTextureStoreInstructions;
};
// clang-format on

struct ID3D11ShaderReflection : IUnknown {
	virtual HRESULT STDMETHODCALLTYPE GetDesc( D3D11_SHADER_DESC *pDesc ) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetInputParameterDesc( UINT ParameterIndex, D3D11_SIGNATURE_PARAMETER_DESC *pDesc ) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetOutputParameterDesc( UINT ParameterIndex, D3D11_SIGNATURE_PARAMETER_DESC *pDesc ) = 0;

protected:
	// Returns the pointer without adding a reference, since IUnknown::QueryInterface does that
	// once for whichever class answered. The cast matters because the result travels as void*, so
	// it must already point at the interface that was asked for.
	void *QueryInterfaceRaw( REFIID riid ) override {
		if ( riid == IID_ID3D11ShaderReflection )
			return static_cast<ID3D11ShaderReflection *>( this );
		return IUnknown::QueryInterfaceRaw( riid );
	}
};
