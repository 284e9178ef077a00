#pragma once
// One stage program of a shader pack: the entry's object, holding the shader's type code, its
// source text and, once a rendering back end compiled it, the compiled code, so later runs and
// other rendering contexts build the GPU stage without compiling again.
//
// Two recursive locks: the object lock serialises every change and the compile-state
// protocol, the data lock guards the four data fields. The object lock is always taken first;
// a change keeps both for its whole length, including the change notice, which takes the
// renderer's read lock inside them.
//
// The compile protocol (PrepareStage) lives here once for every back end: at most one stage
// compiles a shader at a time, the others take the cached code or come back later.
#include <cstdint>

#include "engine/render/vrenderinginterface.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/files/vatdatapackvfile.h"
#include "vcore/locks/vmutex.h"
#include "vcore/refs/vsharedarray.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VWorld;

class VShaderObj : public VATDataPackVFile, public VRenderingInterface<VShaderObj> {
public:
	// Type codes: the language and stage of the program.
	enum : int32_t {
		Type_None = 0,
		Type_GLSL_VS = 1,
		Type_GLSL_HS = 2,
		Type_GLSL_DS = 3,
		Type_GLSL_GS = 4,
		Type_GLSL_FS = 5,
		Type_HLSL_VS = 10,
		Type_HLSL_HS = 11,
		Type_HLSL_DS = 12,
		Type_HLSL_GS = 13,
		Type_HLSL_FS = 14
	};
	// Compile-state bits.
	enum : uint32_t {
		Compile_Running = 0x1, // a stage is compiling this shader now
		Compile_Finished = 0x2 // the cached code (if any) belongs to the current source, or the last attempt failed
	};
	// Answers of PrepareStage.
	enum : int {
		Stage_Failed = 0,
		Stage_NotReady = 1,
		Stage_Ready = 2
	};
	// No compiled code of this many bytes or more is kept or read.
	static constexpr uint32_t kMaxCodeBytes = 0x10000000;

	using Code = VSharedArray<uint8_t>;
	using CompileStep = VDelegate<bool( VString, Code &, uint32_t & )>; // source -> code and its size
	using BuildStep = VDelegate<bool( Code, uint32_t )>;				// the stage from code

	VShaderObj( VWeakRef<VWorld> world, VWeakRef<VATDataPack> pack, VStrongRef<VATDataPackFile> entry );
	~VShaderObj() override; // drops the GPU objects first

	// clang-format off
	int32_t					GetShaderType();
	void					SetShaderType( int32_t code );              // drops the code; notice
	VString					GetSource();
	void					SetSource( const VString &text );           // drops the code; notice (also for the same text)
	void					SetCompiledCode( uint32_t size, Code code );   // no notice, state untouched
	void					GetCompiledCode( uint32_t &size, Code &code ); // shared copy, under both locks
	uint32_t				GetCompileState();
	void					Reset();                                    // empty; GPU objects dropped

	// pack entry data
	bool					SaveDefault( const VStrongRef<VFile> &file ) override;   // a new entry's first data
	bool					Load( const VStrongRef<VFile> &file ) override;          // notice whatever happens
	bool					Save( const VStrongRef<VFile> &file ) override;

	void					RefreshRenderingObjs();                     // every context prepares its stage again

	// A back end's stage preparation (any thread): cached code when the shader was compiled,
	// "not ready" while another stage compiles it, else this stage compiles. Fresh code that
	// replaced no cached code is stored, and written into the pack entry unless the entry holds
	// those very bytes already.
	int						PrepareStage( const CompileStep &compile, const BuildStep &build );
	// clang-format on

	VMutex &GetObjLock() { return objLock; }

	// clang-format off
private:
	void					ClearCode();                                // under the data lock
	void					ResetState();                               // under the object lock: state 0, a new generation
	bool					ReadChunks( const VStrongRef<VFile> &file );
	bool					EntryHolds( uint32_t size, const Code &candidate ); // under the data lock

	VMutex					objLock;
	uint32_t				compileState = 0;
	uint64_t				generation = 0;        // counts changes; a compile that outlived one stores nothing
	VMutex					dataLock;
	int32_t					shaderType = Type_None;
	VString					source;
	uint32_t				codeSize = 0;
	Code					code;
	uint32_t				entryCodeSize = 0;     // the code the pack entry holds, as last read or written
	Code					entryCode;
};
// clang-format on

} // namespace VGE
