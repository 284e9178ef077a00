// Basic Windows / COM types shared by the Direct3D 11 layer and its users.
//
// The Windows scalar typedefs are guarded by VELMOR_WINTYPES_DEFINED so that compat/win32 can
// provide the very same set; whichever header comes first defines them, and both definitions
// must stay identical.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifndef VELMOR_WINTYPES_DEFINED
#define VELMOR_WINTYPES_DEFINED
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef int INT;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef float FLOAT;
typedef char CHAR;
typedef char16_t WCHAR;
typedef size_t SIZE_T;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef int32_t HRESULT;
typedef void *HANDLE;
typedef void *HWND;
typedef void *HMODULE;
typedef void *HINSTANCE;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#endif // VELMOR_WINTYPES_DEFINED

#ifndef WINAPI
#define WINAPI
#endif
#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE
#endif

// HRESULT codes: the top bit marks a failure.
#ifndef S_OK
#define S_OK ( (HRESULT)0 )
#define S_FALSE ( (HRESULT)1 )
#define E_NOTIMPL ( (HRESULT)0x80004001u )
#define E_NOINTERFACE ( (HRESULT)0x80004002u )
#define E_POINTER ( (HRESULT)0x80004003u )
#define E_FAIL ( (HRESULT)0x80004005u )
#define E_OUTOFMEMORY ( (HRESULT)0x8007000Eu )
#define E_INVALIDARG ( (HRESULT)0x80070057u )
#endif
#ifndef SUCCEEDED
#define SUCCEEDED( hr ) ( ( (HRESULT)( hr ) ) >= 0 )
#define FAILED( hr ) ( ( (HRESULT)( hr ) ) < 0 )
#endif

// ---------------------------------------------------------------------------------------------
// Interface identifiers
// ---------------------------------------------------------------------------------------------
#ifndef VELMOR_GUID_DEFINED
#define VELMOR_GUID_DEFINED
struct GUID {
	uint32_t Data1;
	uint16_t Data2;
	uint16_t Data3;
	uint8_t Data4[8];
};
inline constexpr bool operator==( const GUID &a, const GUID &b ) {
	if ( a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3 )
		return false;
	for ( int i = 0; i < 8; ++i )
		if ( a.Data4[i] != b.Data4[i] )
			return false;
	return true;
}
inline constexpr bool operator!=( const GUID &a, const GUID &b ) {
	return !( a == b );
}
typedef GUID IID;
typedef const IID &REFIID;
typedef const GUID &REFGUID;
#endif // VELMOR_GUID_DEFINED

// g++ has no __uuidof keyword; `__uuidof(Interface)` reads the id from this trait instead.
// Every interface is declared with VELMOR_DECLARE_INTERFACE_ID, which specialises the trait and
// defines the matching `IID_<Interface>` constant. Only type arguments are supported.
template <class T>
struct VelmorInterfaceId;

#define __uuidof( T ) ( ::VelmorInterfaceId<T>::value )

#define VELMOR_DECLARE_INTERFACE_ID( Interface, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7 ) \
	struct Interface; \
	template <> \
	struct VelmorInterfaceId<Interface> { \
		static constexpr GUID value{ d1, d2, d3, { b0, b1, b2, b3, b4, b5, b6, b7 } }; \
	}; \
	inline constexpr IID IID_##Interface = VelmorInterfaceId<Interface>::value;

// The layer's own ids: Data1 is a per-interface number, the rest marks them as Velmor's.
#define VELMOR_LAYER_IID( Interface, n ) \
	VELMOR_DECLARE_INTERFACE_ID( Interface, n, 0x5645, 0x4c4d, 0x80, 0x44, 0x33, 0x44, 0x31, 0x31, 0x00, 0x01 )

VELMOR_LAYER_IID( IUnknown, 0x00000001u )
VELMOR_LAYER_IID( ID3D10Blob, 0x00000002u )

// ---------------------------------------------------------------------------------------------
// IUnknown: every interface of the layer derives from it. The count starts at 1 (the creator's
// reference) and the object deletes itself when the last reference is released; AddRef and
// Release may race from several threads.
// ---------------------------------------------------------------------------------------------
struct IUnknown {
	IUnknown( const IUnknown & ) = delete;
	IUnknown &operator=( const IUnknown & ) = delete;

	virtual HRESULT STDMETHODCALLTYPE QueryInterface( REFIID riid, void **ppvObject ) {
		if ( !ppvObject )
			return E_POINTER;
		void *found = QueryInterfaceRaw( riid );
		*ppvObject = found;
		if ( !found )
			return E_NOINTERFACE;
		AddRef();
		return S_OK;
	}
	virtual ULONG STDMETHODCALLTYPE AddRef() { return refCount_.fetch_add( 1, std::memory_order_relaxed ) + 1; }
	virtual ULONG STDMETHODCALLTYPE Release() {
		ULONG left = refCount_.fetch_sub( 1, std::memory_order_acq_rel ) - 1;
		if ( left == 0 )
			delete this;
		return left;
	}

protected:
	IUnknown() = default;
	virtual ~IUnknown() = default;
	// Implementations answer the ids of every interface they implement (pointer adjusted to that
	// interface) and defer to their base for the rest; nullptr means "not implemented".
	virtual void *QueryInterfaceRaw( REFIID riid ) { return riid == IID_IUnknown ? static_cast<IUnknown *>( this ) : nullptr; }

private:
	std::atomic<ULONG> refCount_{ 1 };
};

// ---------------------------------------------------------------------------------------------
// Blobs: compiled shader code and compiler messages.
// ---------------------------------------------------------------------------------------------
struct ID3D10Blob : IUnknown {
	virtual LPVOID STDMETHODCALLTYPE GetBufferPointer() = 0;
	virtual SIZE_T STDMETHODCALLTYPE GetBufferSize() = 0;

protected:
	void *QueryInterfaceRaw( REFIID riid ) override {
		if ( riid == IID_ID3D10Blob )
			return static_cast<ID3D10Blob *>( this );
		return IUnknown::QueryInterfaceRaw( riid );
	}
};
typedef ID3D10Blob ID3DBlob;
typedef ID3D10Blob *LPD3D10BLOB;
typedef ID3DBlob *LPD3DBLOB;
#define IID_ID3DBlob IID_ID3D10Blob

// Include handler of the shader compiler. The engine always passes NULL; the type exists so
// that signatures read as on the platform.
struct ID3DInclude;

struct D3D_SHADER_MACRO {
	LPCSTR Name;
	LPCSTR Definition;
};
typedef D3D_SHADER_MACRO *LPD3D_SHADER_MACRO;

// ---------------------------------------------------------------------------------------------
// Enumerations shared by the device and the compiler.
// ---------------------------------------------------------------------------------------------
enum D3D_DRIVER_TYPE {
	D3D_DRIVER_TYPE_UNKNOWN = 0,
	D3D_DRIVER_TYPE_HARDWARE = 1,
	D3D_DRIVER_TYPE_REFERENCE = 2,
	D3D_DRIVER_TYPE_NULL = 3,
	D3D_DRIVER_TYPE_SOFTWARE = 4,
	D3D_DRIVER_TYPE_WARP = 5,
};

enum D3D_FEATURE_LEVEL {
	D3D_FEATURE_LEVEL_9_1 = 0x9100,
	D3D_FEATURE_LEVEL_9_2 = 0x9200,
	D3D_FEATURE_LEVEL_9_3 = 0x9300,
	D3D_FEATURE_LEVEL_10_0 = 0xA000,
	D3D_FEATURE_LEVEL_10_1 = 0xA100,
	D3D_FEATURE_LEVEL_11_0 = 0xB000,
	D3D_FEATURE_LEVEL_11_1 = 0xB100,
};

enum D3D_PRIMITIVE_TOPOLOGY {
	D3D_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
	D3D_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
	D3D_PRIMITIVE_TOPOLOGY_LINELIST = 2,
	D3D_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
	D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
	D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
	D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST = 35,
};

// System values of signature parameters (D3D11_SIGNATURE_PARAMETER_DESC::SystemValueType).
enum D3D_NAME {
	D3D_NAME_UNDEFINED = 0,
	D3D_NAME_POSITION = 1,
	D3D_NAME_CLIP_DISTANCE = 2,
	D3D_NAME_CULL_DISTANCE = 3,
	D3D_NAME_RENDER_TARGET_ARRAY_INDEX = 4,
	D3D_NAME_VIEWPORT_ARRAY_INDEX = 5,
	D3D_NAME_VERTEX_ID = 6,
	D3D_NAME_PRIMITIVE_ID = 7,
	D3D_NAME_INSTANCE_ID = 8,
	D3D_NAME_IS_FRONT_FACE = 9,
	D3D_NAME_SAMPLE_INDEX = 10,
	D3D_NAME_FINAL_QUAD_EDGE_TESSFACTOR = 11,
	D3D_NAME_FINAL_QUAD_INSIDE_TESSFACTOR = 12,
	D3D_NAME_FINAL_TRI_EDGE_TESSFACTOR = 13,
	D3D_NAME_FINAL_TRI_INSIDE_TESSFACTOR = 14,
	D3D_NAME_FINAL_LINE_DETAIL_TESSFACTOR = 15,
	D3D_NAME_FINAL_LINE_DENSITY_TESSFACTOR = 16,
	D3D_NAME_TARGET = 64,
	D3D_NAME_DEPTH = 65,
	D3D_NAME_COVERAGE = 66,
	D3D_NAME_DEPTH_GREATER_EQUAL = 67,
	D3D_NAME_DEPTH_LESS_EQUAL = 68,
};

enum D3D_REGISTER_COMPONENT_TYPE {
	D3D_REGISTER_COMPONENT_UNKNOWN = 0,
	D3D_REGISTER_COMPONENT_UINT32 = 1,
	D3D_REGISTER_COMPONENT_SINT32 = 2,
	D3D_REGISTER_COMPONENT_FLOAT32 = 3,
};

enum D3D_MIN_PRECISION {
	D3D_MIN_PRECISION_DEFAULT = 0,
};
