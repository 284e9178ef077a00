#pragma once
// The shader stages a Direct3D 11 rendering context makes for a shader resource of an HLSL
// type: one class per stage, chosen by the shader's type code (10 vertex, 11 hull, 12 domain,
// 13 geometry, 14 fragment). Pre-registration (a worker) obtains the stage's bytecode: the code
// the shader object stores, or a compile of its source text by the layer's HLSL compiler, whose
// result is stored back into the shader object and written into its pack, so every other
// context and every later run copies it instead of compiling. Registration (the main thread)
// makes the Direct3D shader from the bytecode. The vertex stage also reflects its bytecode for
// the vertex streams it reads.
//
// The shader object's compile state lets exactly one stage object compile a shader; the others
// answer "try again" meanwhile and copy the stored code afterwards. The compiler and the
// reflection run outside every lock.
//
// Bytecode is held in blobs: the pending blob, made by pre-registration and taken over by
// registration, and the active blob the Direct3D shader was made from (or, after a
// verification compile, the compiled code). The stage holds one reference on each.
#include <cstdint>

#include <d3d11.h>

#include "engine/render/vrenderingobj.h"
#include "ren_build.h"
#include "vcore/strings/vstring.h"

namespace VGE {
class VRenderingContext;
class VShaderObj;
} // namespace VGE

namespace REN_NAMESPACE {

class DX11_Shader : public VGE::VRenderingObj {
public:
	enum Stage : uint32_t {
		Stage_Vertex,
		Stage_Hull,
		Stage_Domain,
		Stage_Geometry,
		Stage_Fragment,
		Stage_Count
	};

	// clang-format off
	// What tells the stages apart in messages and compiles.
	struct StageInfo {
		int32_t				typeCode;       // the shader object's type code
		const char *		profilePrefix;  // "vs"; the build's suffix completes the profile
		const char *		word;           // "Vertex" in "Vertex Shader %s#%s Ok!"
		const char *		lowerWord;      // "vertex" in "Error creating vertex shader!"
		const char *		className;      // "DX11_VertexShader" in the function names of log lines
	};
	static const StageInfo &GetStageInfo( Stage stage );

	explicit				DX11_Shader( Stage stage );
							~DX11_Shader() override;             // both blobs

	// The verification compile of the shader editor: the source into the active blob, messages
	// out; nothing logged, no Direct3D shader made, the shader object left as it is.
	bool					CompileShader( ContextRef context, VGE::VGeneralObj *resource, VGE::VString &messages ) override;
	int						OnPreRegister( ContextRef context, VGE::VGeneralObj *resource ) override;  // 0 failed, 1 another stage compiles, 2 bytecode ready
	int						OnRegister( ContextRef context, VGE::VGeneralObj *resource ) override;     // 0 failed, 3 Direct3D shader made
	void					OnUpdate( ContextRef context, VGE::VGeneralObj *resource ) override;       // nothing
	void					OnUnregister( ContextRef context ) override;                               // the Direct3D shader and the active blob

	virtual bool			OnCompileShader( ContextRef context, VGE::VShaderObj *shader );   // the source into the pending blob; logs
	virtual bool			OnReflectShader( ContextRef context );                           // true; the vertex stage reads its inputs

	// One call of the HLSL compiler with the stage macros of the context (its sample count
	// decides DUSE_MSAA). Whatever the blob slot held is released first; messages are set only
	// when the compiler returned some, each naming the source by the name given (the shader's).
	static bool				Compile( VGE::VRenderingContext *context, const char *profile, const VGE::VString &source,
									 const VGE::VString &name, ID3DBlob **bytecode, VGE::VString &messages );
	static void				GetProfile( Stage stage, char ( &profile )[24] );   // "vs_5_0" in the feature level 11 build

	// clang-format on
	Stage GetStage() const { return stage; }
	ID3DBlob *GetActiveBytecode() const { return activeBytecode; }
	ID3DBlob *GetPendingBytecode() const { return pendingBytecode; }
	bool HasStageObject() const { return GetStageObject() != nullptr; }

	// clang-format off
protected:
	// The compile of OnCompileShader; Compile, unless a test replaces it.
	virtual bool			RunCompiler( VGE::VRenderingContext *context, const char *profile, const VGE::VString &source,
										 const VGE::VString &name, ID3DBlob **bytecode, VGE::VString &messages );
	virtual bool			CreateStageObject( ID3D11Device *device, ID3DBlob *bytecode ) = 0;   // the device call
	virtual void			ReleaseStageObject() = 0;
	virtual IUnknown *		GetStageObject() const = 0;

	// "<build namespace>::DX11_VertexShader::OnRegister": the log lines name the stage's own class.
	void					GetFunctionName( const char *operation, char ( &name )[128] ) const;

	ID3DBlob *				pendingBytecode = nullptr;

private:
	bool					MakePendingFrom( const uint8_t *code, uint32_t size );   // false when no blob could be made

	Stage					stage;
	ID3DBlob *				activeBytecode = nullptr;
};
// clang-format on

// The five stages share everything but the Direct3D interface and its device call.
template <typename Interface, DX11_Shader::Stage StageOf,
	HRESULT ( STDMETHODCALLTYPE ID3D11Device::*Create )( const void *, SIZE_T, ID3D11ClassLinkage *, Interface ** )>
class DX11_ShaderStage : public DX11_Shader {
public:
	DX11_ShaderStage() : DX11_Shader( StageOf ) {}
	~DX11_ShaderStage() override { ReleaseStageObject(); }

	Interface *GetShader() const { return shader; } // not add-referenced; null when none

protected:
	bool CreateStageObject( ID3D11Device *device, ID3DBlob *bytecode ) override {
		if ( FAILED( ( device->*Create )( bytecode->GetBufferPointer(), bytecode->GetBufferSize(), nullptr, &shader ) ) ) {
			shader = nullptr;
			return false;
		}
		return true;
	}
	void ReleaseStageObject() override {
		if ( shader != nullptr ) {
			shader->Release();
			shader = nullptr;
		}
	}
	IUnknown *GetStageObject() const override { return shader; }

private:
	Interface *shader = nullptr;
};

// clang-format off
class DX11_VertexShader : public DX11_ShaderStage<ID3D11VertexShader, DX11_Shader::Stage_Vertex, &ID3D11Device::CreateVertexShader> {
public:
	bool					OnReflectShader( ContextRef context ) override;   // ORs the stream bits of the pending blob's inputs into the mask
	void					OnUnregister( ContextRef context ) override;      // also clears the mask

	// clang-format on
	// The vertex streams the shader reads, in the bits of a mesh's stream flags (0x1 VERTEX,
	// 0x2 NORMAL, 0x4 TVERTEX, 0x8 CVERTEX, 0x10 TANGENT, 0x20 BINORMAL, 0x800 BONE_INDICE,
	// 0x1000 BONE_WEIGHT).
	uint32_t GetInputMask() const { return inputMask; }

private:
	uint32_t inputMask = 0;
};

class DX11_HullShader : public DX11_ShaderStage<ID3D11HullShader, DX11_Shader::Stage_Hull, &ID3D11Device::CreateHullShader> {};
class DX11_DomainShader : public DX11_ShaderStage<ID3D11DomainShader, DX11_Shader::Stage_Domain, &ID3D11Device::CreateDomainShader> {};
class DX11_GeometryShader
	: public DX11_ShaderStage<ID3D11GeometryShader, DX11_Shader::Stage_Geometry, &ID3D11Device::CreateGeometryShader> {};
class DX11_FragmentShader : public DX11_ShaderStage<ID3D11PixelShader, DX11_Shader::Stage_Fragment, &ID3D11Device::CreatePixelShader> {};

// The stage object of a shader resource's type code (10-14); empty for any other code or none.
VGE::VStrongRef<VGE::VRenderingObj> DX11_NewShaderStage( VGE::VGeneralObj *resource );

// The GPU object as one stage class, sharing its count; empty for another class or none.
template <typename S>
VGE::VStrongRef<S> DynamicCastShaderStage( const VGE::VStrongRef<VGE::VRenderingObj> &object ) {
	return VGE::VStrongRef<S>( object );
}

} // namespace REN_NAMESPACE
