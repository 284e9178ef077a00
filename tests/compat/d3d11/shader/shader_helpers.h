// Small helpers shared by the shader tests: compile HLSL through the public entry point and
// keep the code and the messages as plain values.
#pragma once

#include <d3dcompiler.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CompileResult {
	HRESULT hr = E_FAIL;
	std::vector<uint8_t> code;
	std::string messages;
};

// The length comes from the blob, so a terminating zero counted in its size stays in the string. A
// null blob gives an empty string.
inline std::string BlobText( ID3DBlob *blob ) {
	if ( !blob )
		return {};
	return std::string( static_cast<const char *>( blob->GetBufferPointer() ), blob->GetBufferSize() );
}

inline CompileResult CompileHlslText(
	const std::string &source, const char *profile, const std::vector<std::pair<std::string, std::string>> &macros = {} ) {
	std::vector<D3D_SHADER_MACRO> defines;
	for ( const auto &m : macros )
		defines.push_back( { m.first.c_str(), m.second.c_str() } );
	// D3DCompile finds the end of the macro list by this null pair, so it is needed even when
	// there are no macros.
	defines.push_back( { nullptr, nullptr } );
	ID3DBlob *code = nullptr;
	ID3DBlob *errors = nullptr;
	CompileResult r;
	r.hr = D3DCompile( source.empty() ? nullptr : source.data(), source.size(), "none", defines.data(), nullptr, "main", profile,
		D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &errors );
	// The bytes are copied before the blob is released. Without a code blob r.code stays empty,
	// while the messages are taken either way, since a successful compile can still carry
	// warnings.
	if ( code ) {
		const uint8_t *p = static_cast<const uint8_t *>( code->GetBufferPointer() );
		r.code.assign( p, p + code->GetBufferSize() );
		code->Release();
	}
	r.messages = BlobText( errors );
	if ( errors )
		errors->Release();
	return r;
}
