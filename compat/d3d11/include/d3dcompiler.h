// The HLSL compiler of the Direct3D 11 layer: compile, reflect and blob creation.
//
// Compiled code is the layer's own format (not DXBC): it carries the source it was compiled
// from, so code stored by an older version of the layer rebuilds itself. All three functions
// may be called from several threads at once.
#pragma once

#include "d3d11shader.h"
#include "d3dcommon.h"

// Compile flags (Flags1). Strictness is always on in this compiler; the others are accepted
// and have no effect unless noted.
#define D3DCOMPILE_DEBUG ( 1u << 0 )
#define D3DCOMPILE_SKIP_VALIDATION ( 1u << 1 )
#define D3DCOMPILE_SKIP_OPTIMIZATION ( 1u << 2 )
#define D3DCOMPILE_ENABLE_STRICTNESS ( 1u << 11 )
#define D3DCOMPILE_WARNINGS_ARE_ERRORS ( 1u << 18 ) // honoured

// pSrcData: the HLSL text (8-bit, UTF-8), SrcDataSize bytes; pSourceName prefixes messages
// ("none(12,5): error: ..."); pDefines ends with {NULL, NULL}; pInclude must be NULL;
// pTarget is a profile such as "vs_5_0", "ps_4_0" or "ps_4_0_level_9_3".
// Messages (errors and warnings) come back in *ppErrorMsgs as 8-bit text, also on success.
HRESULT WINAPI D3DCompile( LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR pSourceName, const D3D_SHADER_MACRO *pDefines,
	ID3DInclude *pInclude, LPCSTR pEntrypoint, LPCSTR pTarget, UINT Flags1, UINT Flags2, ID3DBlob **ppCode, ID3DBlob **ppErrorMsgs );

// Reflection of compiled code; pInterface must be IID_ID3D11ShaderReflection.
HRESULT WINAPI D3DReflect( LPCVOID pSrcData, SIZE_T SrcDataSize, REFIID pInterface, void **ppReflector );

// A writable buffer of Size bytes.
HRESULT WINAPI D3DCreateBlob( SIZE_T Size, ID3DBlob **ppBlob );
