// The layer's implementations of the Direct3D 11 interfaces.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "d3d11.h"
#include "d3dgl.h"
#include "format.h"
#include "glcontext.h"
#include "shader/translate.h"

namespace d3dgl {

// An owning reference to a COM-style object.
template <class T>
class Ref {
public:
	Ref() = default;
	Ref( T *p ) : p_( p ) { // implicit on purpose: binding a raw pointer takes a reference
		if ( p_ )
			p_->AddRef();
	}
	// Delegates to the pointer constructor, so the copy holds its own reference.
	Ref( const Ref &o ) : Ref( o.p_ ) {}
	Ref &operator=( const Ref &o ) {
		Reset( o.p_ );
		return *this;
	}
	~Ref() { Reset( nullptr ); }
	void Reset( T *p ) {
		// Assigning the pointer already held changes no count, which also covers self-assignment.
		if ( p == p_ )
			return;
		// The new object is referenced before the old one is released, because releasing the old
		// one might otherwise destroy the new one through a chain of references.
		if ( p )
			p->AddRef();
		T *old = p_;
		// The member is updated before Release, so code that runs in the old object's destructor
		// already sees the new pointer here.
		p_ = p;
		if ( old )
			old->Release();
	}
	// Takes over a reference the caller already owns.
	void Adopt( T *p ) {
		// Lets go of the previous object first. The new pointer is then stored without AddRef,
		// since the caller's reference moves in; using Reset for it would leak one count.
		Reset( nullptr );
		p_ = p;
	}
	// A borrowed pointer: it stays valid while this Ref or another owner holds the object, and
	// handing it out through an interface needs an AddRef first.
	T *get() const { return p_; }
	T *operator->() const { return p_; }
	explicit operator bool() const { return p_ != nullptr; }

private:
	T *p_ = nullptr;
};

// Child stores a Device pointer before Device is defined, so the Child bodies that call into it
// stand at the end of this header.
class Device;
class DeviceContext;

GLenum GlComparison( D3D11_COMPARISON_FUNC f );

// Remembers the message of the last failed call, for diagnostics.
void SetLastError( std::string message );
const std::string &LastError();

// The test seams of d3dgl.h. LogCall records an immediate-context call ("PS" "SetShaderResources")
// while the log is on; CreateFailsForTest answers true once for each injected failure of a kind.
extern std::atomic<bool> gCallLogOn;
void RecordCall( const char *prefix, const char *name );
// With the log off, a call costs one relaxed atomic load and builds no string. With it on, the two
// parts are joined without a separator, giving "PSSetShaderResources".
inline void LogCall( const char *prefix, const char *name = "" ) {
	if ( gCallLogOn.load( std::memory_order_relaxed ) )
		RecordCall( prefix, name );
}
// Asking has a side effect: a true answer uses up one pending failure, so ask once per creation
// attempt.
bool CreateFailsForTest( CreateKind kind );
// Unlike the create, Present and Map seams, this answer is not used up; it holds until the test
// turns it off.
bool DriverFailsForTest( D3D_DRIVER_TYPE type );
void RecordDeviceLevelForTest( D3D_FEATURE_LEVEL level );
// True once for each injected Present failure, with the result to report.
bool PresentFailsForTest( HRESULT *result );
bool MapFailsForTest( D3D11_MAP type );
// The draw probe: records one draw while the probe is on.
extern std::atomic<bool> gDrawProbeOn;
void RecordDrawProbe( const DrawProbe &probe );

// Device children keep their device alive (as in D3D) through its internal count, which never
// keeps the pipeline's bindings alive: releasing the last outside reference of a device clears
// its pipeline.
template <class Iface>
class Child : public Iface {
public:
	explicit Child( Device *device );
	~Child() override;
	void STDMETHODCALLTYPE GetDevice( ID3D11Device **ppDevice ) override;
	Device *device() const { return device_; }
	// Identifies the object in caches such as domainPerHull and boundBuffer, which can then
	// compare numbers without holding a pointer or a reference to it.
	const uint64_t serial = NextSerial();

private:
	// A plain pointer, kept valid by the internal reference that the constructor takes and the
	// destructor gives back.
	Device *device_;
};

// Usage decides where the bytes live: default and immutable buffers have a GL buffer alone,
// staging buffers have the shadow alone, and dynamic buffers have both.
class Buffer final : public Child<ID3D11Buffer> {
public:
	Buffer( Device *device, const D3D11_BUFFER_DESC &desc );
	~Buffer() override;
	void STDMETHODCALLTYPE GetType( D3D11_RESOURCE_DIMENSION *d ) override { *d = D3D11_RESOURCE_DIMENSION_BUFFER; }
	void STDMETHODCALLTYPE GetDesc( D3D11_BUFFER_DESC *pDesc ) override { *pDesc = desc; }

	D3D11_BUFFER_DESC desc;
	GLuint name = 0;			 // 0 for staging buffers
	std::vector<uint8_t> shadow; // CPU copy of dynamic and staging buffers
	bool mapped = false;
};

// Storage follows usage as for Buffer: staging textures live in cpu, default and immutable ones in
// GL, and dynamic ones in both.
class Texture2D final : public Child<ID3D11Texture2D> {
public:
	Texture2D( Device *device, const D3D11_TEXTURE2D_DESC &desc, const FormatInfo *format );
	~Texture2D() override;
	void STDMETHODCALLTYPE GetType( D3D11_RESOURCE_DIMENSION *d ) override { *d = D3D11_RESOURCE_DIMENSION_TEXTURE2D; }
	void STDMETHODCALLTYPE GetDesc( D3D11_TEXTURE2D_DESC *pDesc ) override { *pDesc = desc; }

	// Halves per level and stops at 1: a width of 10 gives 10, 5, 2, 1. The clamp matters for
	// oblong textures, where 256x4 still has a height of 1 at level 3. The level must stay below
	// 32 for the shift to be defined.
	uint32_t LevelWidth( uint32_t level ) const { return desc.Width >> level ? desc.Width >> level : 1; }
	uint32_t LevelHeight( uint32_t level ) const { return desc.Height >> level ? desc.Height >> level : 1; }
	bool multisampled() const { return desc.SampleDesc.Count > 1; }
	// Uploads one level from caller memory (`pitch` bytes per row or block row).
	bool UploadLevel( uint32_t level, const void *data, uint32_t pitch );
	// Reads one level into caller memory with `pitch` bytes per row.
	bool ReadLevel( uint32_t level, void *data, uint32_t pitch ) const;

	D3D11_TEXTURE2D_DESC desc; // MipLevels resolved (never 0)
	// Not owned. The constructor and the level transfers read it without a null test, so it must
	// be valid for the whole life of the texture.
	const FormatInfo *format;
	GLuint name = 0; // 0 for staging textures
	GLenum target = GL_TEXTURE_2D;
	// CPU memory of staging (every level) and dynamic (level 0) textures.
	std::vector<uint8_t> cpu;
	// Parallel to levelPitch: row y of level l starts at cpu[levelOffset[l] + y * levelPitch[l]].
	// Both lists are empty when the texture has no CPU memory, and their size tells how many
	// levels have it.
	std::vector<size_t> levelOffset;
	std::vector<uint32_t> levelPitch;
	// The value -1 means that no level is mapped, since 0 is a real level.
	int mappedLevel = -1;
};

// Resolves a resource argument to the layer's object (nullptr for the other kind).
Buffer *AsBuffer( ID3D11Resource *resource );
// The result is borrowed: no reference is added, so the caller must keep the resource alive while
// using it.
Texture2D *AsTexture( ID3D11Resource *resource );

// A view of the whole texture reuses the texture's GL name; a view of fewer levels gets a GL
// texture view of its own.
class ShaderResourceView final : public Child<ID3D11ShaderResourceView> {
public:
	ShaderResourceView( Device *device, Texture2D *texture, const D3D11_SHADER_RESOURCE_VIEW_DESC &desc );
	~ShaderResourceView() override;
	void STDMETHODCALLTYPE GetResource( ID3D11Resource **pp ) override;
	void STDMETHODCALLTYPE GetDesc( D3D11_SHADER_RESOURCE_VIEW_DESC *pDesc ) override { *pDesc = desc; }

	// Keeps the texture alive as long as the view exists, even after the application has released
	// the texture itself.
	Ref<Texture2D> texture;
	D3D11_SHADER_RESOURCE_VIEW_DESC desc;
	GLuint glTexture = 0; // the texture itself, or a GL view on part of its levels
	// True when glTexture was made for this view. The destructor relies on it, because deleting a
	// shared name would destroy the texture's own GL object.
	bool ownsView = false;
};

// Makes no GL object. The texture reference and the mip level are what a framebuffer attachment
// needs, and framebuffers are cached apart by AttachmentSet.
class RenderTargetView final : public Child<ID3D11RenderTargetView> {
public:
	// In the initialiser list the outer name is the member and the inner one the parameter;
	// storing the raw pointer in the Ref adds a reference.
	RenderTargetView( Device *device, Texture2D *texture, const D3D11_RENDER_TARGET_VIEW_DESC &desc )
		: Child( device ), texture( texture ), desc( desc ) {}
	void STDMETHODCALLTYPE GetResource( ID3D11Resource **pp ) override;
	void STDMETHODCALLTYPE GetDesc( D3D11_RENDER_TARGET_VIEW_DESC *pDesc ) override { *pDesc = desc; }
	// MipSlice is meaningful for the TEXTURE2D dimension alone. A multisampled view has a single
	// level, so it reports 0.
	uint32_t mip() const { return desc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2D ? desc.Texture2D.MipSlice : 0; }

	Ref<Texture2D> texture;
	D3D11_RENDER_TARGET_VIEW_DESC desc;
};

// The depth counterpart of RenderTargetView, with the same ownership: it holds the texture and
// creates nothing in GL.
class DepthStencilView final : public Child<ID3D11DepthStencilView> {
public:
	DepthStencilView( Device *device, Texture2D *texture, const D3D11_DEPTH_STENCIL_VIEW_DESC &desc )
		: Child( device ), texture( texture ), desc( desc ) {}
	void STDMETHODCALLTYPE GetResource( ID3D11Resource **pp ) override;
	void STDMETHODCALLTYPE GetDesc( D3D11_DEPTH_STENCIL_VIEW_DESC *pDesc ) override { *pDesc = desc; }
	uint32_t mip() const { return desc.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2D ? desc.Texture2D.MipSlice : 0; }

	Ref<Texture2D> texture;
	D3D11_DEPTH_STENCIL_VIEW_DESC desc;
};

// GL has no blend object, so the description is kept as given and has to be turned into GL calls
// when the state is applied.
class BlendState final : public Child<ID3D11BlendState> {
public:
	BlendState( Device *device, const D3D11_BLEND_DESC &desc ) : Child( device ), desc( desc ) {}
	void STDMETHODCALLTYPE GetDesc( D3D11_BLEND_DESC *pDesc ) override { *pDesc = desc; }
	D3D11_BLEND_DESC desc;
};

class DepthStencilState final : public Child<ID3D11DepthStencilState> {
public:
	DepthStencilState( Device *device, const D3D11_DEPTH_STENCIL_DESC &desc ) : Child( device ), desc( desc ) {}
	void STDMETHODCALLTYPE GetDesc( D3D11_DEPTH_STENCIL_DESC *pDesc ) override { *pDesc = desc; }
	D3D11_DEPTH_STENCIL_DESC desc;
};

class RasterizerState final : public Child<ID3D11RasterizerState> {
public:
	RasterizerState( Device *device, const D3D11_RASTERIZER_DESC &desc ) : Child( device ), desc( desc ) {}
	void STDMETHODCALLTYPE GetDesc( D3D11_RASTERIZER_DESC *pDesc ) override { *pDesc = desc; }
	D3D11_RASTERIZER_DESC desc;
};

// GL does have sampler objects, so this state owns a GL name beside its description, unlike the
// blend, depth and rasterizer states.
class SamplerState final : public Child<ID3D11SamplerState> {
public:
	SamplerState( Device *device, const D3D11_SAMPLER_DESC &desc );
	~SamplerState() override;
	void STDMETHODCALLTYPE GetDesc( D3D11_SAMPLER_DESC *pDesc ) override { *pDesc = desc; }
	D3D11_SAMPLER_DESC desc;
	GLuint name = 0;
};

// What every shader stage object holds, whatever its interface.
// clang-format off
struct ShaderCore {
  // A copy of the owning Shader's serial. The program cache is cleared by this number, so both
  // must stay equal.
  uint64_t serial = 0;
  TranslatedShader info;
  std::vector<uint8_t> code;  // the blob, kept for domain shaders re-emitted per hull shader
  GLuint glShader = 0;        // 0 for domain shaders (compiled per hull shader)
  std::map<uint64_t, GLuint> domainPerHull;  // domain shaders: hull serial -> GL shader
  ~ShaderCore();
};
// clang-format on

template <class Iface>
class Shader final : public Child<Iface> {
public:
	// The base is built first, so its serial is ready to copy. The "this->" is required because
	// the base class depends on the template parameter.
	explicit Shader( Device *device ) : Child<Iface>( device ) { core.serial = this->serial; }
	~Shader() override;
	ShaderCore core;
};

// clang-format off
class InputLayout final : public Child<ID3D11InputLayout> {
 public:
  explicit InputLayout(Device* device);
  ~InputLayout() override;
  GLuint vao = 0;
  uint32_t slotMask = 0;  // vertex-buffer slots the elements read
  // What this VAO's bindings hold (buffer serials), so draws rebind only what changed.
  uint64_t boundBuffer[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  // Together with boundBuffer and boundStride this describes one slot. A change in one of the
  // three makes the recorded binding stale, so they must be updated together.
  uint32_t boundOffset[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  uint32_t boundStride[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  // GL keeps the element array binding inside the VAO, which is why the index buffer is remembered
  // per layout and not per context.
  uint64_t boundIndexBuffer = 0;
};
// clang-format on

// A linked GL program for one combination of bound stages.
struct Program {
	GLuint name = 0;
	// Ties a D3D constant buffer, named by stage and slot, to the GL binding point that the linked
	// program reads.
	struct CBuffer {
		uint8_t stage, slot, binding;
		uint32_t size;
	};
	// D3D binds textures and samplers in separate slots, whereas a GL texture unit carries both.
	// One entry therefore names a texture slot and a sampler slot that meet in one unit.
	struct Sampler {
		uint8_t stage, texSlot;
		int8_t samplerSlot;
		uint8_t unit;
		bool multisampled;
	};
	std::vector<CBuffer> cbuffers;
	std::vector<Sampler> samplers;
};

// Programs by stage combination, shared by every device (one GL context).
Program *FindOrLinkProgram( ShaderCore *const stages[kStageCount], std::string &error );
// Drops every program that uses the shader.
void ForgetShaderPrograms( uint64_t serial );

// Framebuffers by attachment set, shared by every device.
struct AttachmentSet {
	// GL texture names, not references. GL may hand out a deleted name again, so framebuffers
	// built on a texture must be forgotten before its name is deleted.
	GLuint color[kMaxRenderTargets] = {};
	uint32_t colorLevel[kMaxRenderTargets] = {};
	GLuint depth = 0;
	uint32_t depthLevel = 0;
	// Orders sets so that they can serve as keys in an ordered container. A field added to the
	// struct must join the comparison, or different sets would share a framebuffer.
	bool operator<( const AttachmentSet &o ) const;
};
GLuint FindOrMakeFramebuffer( const AttachmentSet &set );
// Deletes every framebuffer that has the texture attached.
void ForgetTextureFramebuffers( GLuint texture );

// Keeps the pipeline state as references and plain values beside a mask of dirty bits, so that
// bindings can be translated to GL when a draw needs them. A new piece of state needs a member, a
// reset value and a dirty bit that covers it.
class DeviceContext final : public ID3D11DeviceContext {
public:
	// Takes no reference on the device. The device owns this context, so a counted pointer back
	// would form a cycle.
	explicit DeviceContext( Device *device ) : device_( device ) { ResetState(); }
	~DeviceContext() override;
	// The immediate context is part of its device and shares its count.
	ULONG STDMETHODCALLTYPE AddRef() override;
	ULONG STDMETHODCALLTYPE Release() override;
	void STDMETHODCALLTYPE GetDevice( ID3D11Device **ppDevice ) override;

	// The first argument is the stage index: 0 vertex, 1 hull, 2 domain, 3 geometry, 4 pixel. The
	// same numbers serve the shader resources and samplers below and must agree with the arrays
	// sized by kStageCount.
	void STDMETHODCALLTYPE VSSetConstantBuffers( UINT s, UINT n, ID3D11Buffer *const *b ) override { SetCBs( 0, s, n, b ); }
	void STDMETHODCALLTYPE HSSetConstantBuffers( UINT s, UINT n, ID3D11Buffer *const *b ) override { SetCBs( 1, s, n, b ); }
	void STDMETHODCALLTYPE DSSetConstantBuffers( UINT s, UINT n, ID3D11Buffer *const *b ) override { SetCBs( 2, s, n, b ); }
	void STDMETHODCALLTYPE GSSetConstantBuffers( UINT s, UINT n, ID3D11Buffer *const *b ) override { SetCBs( 3, s, n, b ); }
	void STDMETHODCALLTYPE PSSetConstantBuffers( UINT s, UINT n, ID3D11Buffer *const *b ) override { SetCBs( 4, s, n, b ); }
	void STDMETHODCALLTYPE VSSetShaderResources( UINT s, UINT n, ID3D11ShaderResourceView *const *v ) override { SetSRVs( 0, s, n, v ); }
	void STDMETHODCALLTYPE HSSetShaderResources( UINT s, UINT n, ID3D11ShaderResourceView *const *v ) override { SetSRVs( 1, s, n, v ); }
	void STDMETHODCALLTYPE DSSetShaderResources( UINT s, UINT n, ID3D11ShaderResourceView *const *v ) override { SetSRVs( 2, s, n, v ); }
	void STDMETHODCALLTYPE GSSetShaderResources( UINT s, UINT n, ID3D11ShaderResourceView *const *v ) override { SetSRVs( 3, s, n, v ); }
	void STDMETHODCALLTYPE PSSetShaderResources( UINT s, UINT n, ID3D11ShaderResourceView *const *v ) override { SetSRVs( 4, s, n, v ); }
	void STDMETHODCALLTYPE VSSetSamplers( UINT s, UINT n, ID3D11SamplerState *const *p ) override { SetSamplers( 0, s, n, p ); }
	void STDMETHODCALLTYPE HSSetSamplers( UINT s, UINT n, ID3D11SamplerState *const *p ) override { SetSamplers( 1, s, n, p ); }
	void STDMETHODCALLTYPE DSSetSamplers( UINT s, UINT n, ID3D11SamplerState *const *p ) override { SetSamplers( 2, s, n, p ); }
	void STDMETHODCALLTYPE GSSetSamplers( UINT s, UINT n, ID3D11SamplerState *const *p ) override { SetSamplers( 3, s, n, p ); }
	void STDMETHODCALLTYPE PSSetSamplers( UINT s, UINT n, ID3D11SamplerState *const *p ) override { SetSamplers( 4, s, n, p ); }
	void STDMETHODCALLTYPE VSSetShader( ID3D11VertexShader *p, ID3D11ClassInstance *const *, UINT ) override;
	void STDMETHODCALLTYPE HSSetShader( ID3D11HullShader *p, ID3D11ClassInstance *const *, UINT ) override;
	void STDMETHODCALLTYPE DSSetShader( ID3D11DomainShader *p, ID3D11ClassInstance *const *, UINT ) override;
	void STDMETHODCALLTYPE GSSetShader( ID3D11GeometryShader *p, ID3D11ClassInstance *const *, UINT ) override;
	void STDMETHODCALLTYPE PSSetShader( ID3D11PixelShader *p, ID3D11ClassInstance *const *, UINT ) override;

	void STDMETHODCALLTYPE IASetInputLayout( ID3D11InputLayout *pInputLayout ) override;
	void STDMETHODCALLTYPE IASetVertexBuffers(
		UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppVertexBuffers, const UINT *pStrides, const UINT *pOffsets ) override;
	void STDMETHODCALLTYPE IASetIndexBuffer( ID3D11Buffer *pIndexBuffer, DXGI_FORMAT Format, UINT Offset ) override;
	void STDMETHODCALLTYPE IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY Topology ) override;
	void STDMETHODCALLTYPE RSSetState( ID3D11RasterizerState *pRasterizerState ) override;
	void STDMETHODCALLTYPE RSSetViewports( UINT NumViewports, const D3D11_VIEWPORT *pViewports ) override;
	void STDMETHODCALLTYPE RSSetScissorRects( UINT NumRects, const D3D11_RECT *pRects ) override;
	void STDMETHODCALLTYPE OMSetRenderTargets(
		UINT NumViews, ID3D11RenderTargetView *const *ppRenderTargetViews, ID3D11DepthStencilView *pDepthStencilView ) override;
	void STDMETHODCALLTYPE OMSetBlendState( ID3D11BlendState *pBlendState, const FLOAT BlendFactor[4], UINT SampleMask ) override;
	void STDMETHODCALLTYPE OMSetDepthStencilState( ID3D11DepthStencilState *pDepthStencilState, UINT StencilRef ) override;
	void STDMETHODCALLTYPE Draw( UINT VertexCount, UINT StartVertexLocation ) override;
	void STDMETHODCALLTYPE DrawIndexed( UINT IndexCount, UINT StartIndexLocation, INT BaseVertexLocation ) override;
	void STDMETHODCALLTYPE ClearRenderTargetView( ID3D11RenderTargetView *pRenderTargetView, const FLOAT ColorRGBA[4] ) override;
	void STDMETHODCALLTYPE ClearDepthStencilView(
		ID3D11DepthStencilView *pDepthStencilView, UINT ClearFlags, FLOAT Depth, UINT8 Stencil ) override;
	HRESULT STDMETHODCALLTYPE Map(
		ID3D11Resource *pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags, D3D11_MAPPED_SUBRESOURCE *pMappedResource ) override;
	void STDMETHODCALLTYPE Unmap( ID3D11Resource *pResource, UINT Subresource ) override;
	void STDMETHODCALLTYPE UpdateSubresource( ID3D11Resource *pDstResource, UINT DstSubresource, const D3D11_BOX *pDstBox,
		const void *pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch ) override;
	void STDMETHODCALLTYPE CopyResource( ID3D11Resource *pDstResource, ID3D11Resource *pSrcResource ) override;
	void STDMETHODCALLTYPE GenerateMips( ID3D11ShaderResourceView *pShaderResourceView ) override;
	void STDMETHODCALLTYPE ClearState() override;
	void STDMETHODCALLTYPE Flush() override;

	// Makes the next draw re-apply everything (another GL user changed the state).
	void MarkAllDirty() { dirty_ = kDirtyAll; }

private:
	enum : uint32_t {
		kDirtyProgram = 1u << 0,
		kDirtyTargets = 1u << 1,
		kDirtyViewport = 1u << 2,
		kDirtyRasterizer = 1u << 3,
		kDirtyDepth = 1u << 4,
		kDirtyBlend = 1u << 5,
		kDirtyCBs = 1u << 6,
		kDirtyTextures = 1u << 7,
		kDirtyInput = 1u << 8,
		// Nine bits, 0 to 8, give 0x1FF. Adding a tenth flag means widening this mask, or
		// MarkAllDirty() would skip it.
		kDirtyAll = 0x1FF,
	};
	static constexpr uint32_t kSrvSlots = D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT;
	static constexpr uint32_t kCbSlots = D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT;
	static constexpr uint32_t kSamplerSlots = D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT;
	static constexpr uint32_t kVbSlots = D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;

	struct StageBindings {
		Ref<Buffer> cb[kCbSlots];
		Ref<ShaderResourceView> srv[kSrvSlots];
		Ref<SamplerState> sampler[kSamplerSlots];
		// Bounds a walk over the shader resource slots: after slots 0 and 3 have been set it is 4,
		// so the rest of the array need not be visited.
		uint32_t srvHighWater = 0; // one past the highest slot ever set
	};

	void SetCBs( uint32_t stage, UINT start, UINT count, ID3D11Buffer *const *buffers );
	void SetSRVs( uint32_t stage, UINT start, UINT count, ID3D11ShaderResourceView *const *views );
	void SetSamplers( uint32_t stage, UINT start, UINT count, ID3D11SamplerState *const *samplers );
	// Takes the same shader twice: as a COM object to hold a reference to, and as the core that
	// drawing reads without knowing the interface type.
	void SetShader( uint32_t stage, IUnknown *object, ShaderCore *core );
	bool IsBoundAsOutput( const Texture2D *texture ) const;
	int BoundClearSlot( const Texture2D *texture, uint32_t level, bool depth );
	void ResetState();
	bool PrepareDraw();
	void AfterDraw();
	void ApplyTargets();
	void ApplyViewport();
	void ApplyRasterizer();
	void ApplyDepthStencil();
	void ApplyBlend();
	void ApplyConstantBuffers();
	void ApplyTextures();
	void ApplyInput( bool indexed );
	GLenum GlTopology() const;
	void ProbeDraw( bool indexed, unsigned count, bool executed );

	Device *device_;
	// Starts with every bit set, because nothing has been sent to GL yet for this context.
	uint32_t dirty_ = kDirtyAll;
	StageBindings stages_[kStageCount];
	Ref<IUnknown> shaderObject_[kStageCount];
	// Plain pointers into the objects held by shaderObject_ at the same index. Both entries must
	// change together, or a core would outlive its shader.
	ShaderCore *shader_[kStageCount] = {};
	// Borrowed from the program cache that the devices share; this context does not delete it.
	Program *program_ = nullptr;
	Ref<InputLayout> layout_;
	Ref<Buffer> vb_[kVbSlots];
	// Strides and offsets are parallel to vb_: index i describes the buffer in slot i.
	UINT vbStride_[kVbSlots] = {};
	UINT vbOffset_[kVbSlots] = {};
	Ref<Buffer> ib_;
	DXGI_FORMAT ibFormat_ = DXGI_FORMAT_UNKNOWN;
	UINT ibOffset_ = 0;
	D3D11_PRIMITIVE_TOPOLOGY topology_ = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
	Ref<RasterizerState> rasterizer_;
	D3D11_VIEWPORT viewport_ = {};
	UINT viewportCount_ = 0;
	D3D11_RECT scissor_ = {};
	UINT scissorCount_ = 0;
	Ref<RenderTargetView> rtv_[kMaxRenderTargets];
	Ref<DepthStencilView> dsv_;
	Ref<BlendState> blend_;
	// Factor 1 in each channel and a mask with every sample enabled are the D3D defaults when no
	// blend state is bound.
	float blendFactor_[4] = { 1, 1, 1, 1 };
	UINT sampleMask_ = 0xFFFFFFFFu;
	Ref<DepthStencilState> depthStencil_;
	UINT stencilRef_ = 0;
};

// Lives by two counts. external_ counts the application's references; internal_ counts children
// plus one for the application as a whole. After creation both are 1, and a new buffer makes
// internal_ 2. When the application releases its last device reference, the buffer still holds
// internal_ at 1, so the device lasts until the buffer is gone.
class Device final : public ID3D11Device {
public:
	explicit Device( D3D_FEATURE_LEVEL level );
	ULONG STDMETHODCALLTYPE AddRef() override;
	ULONG STDMETHODCALLTYPE Release() override;
	// Relaxed order is enough for an increment, because the caller already reaches the device
	// through a valid pointer.
	void InternalAddRef() { internal_.fetch_add( 1, std::memory_order_relaxed ); }
	void InternalRelease();
	// Adds no reference, for use inside the layer; GetImmediateContext is the route for the
	// application.
	DeviceContext *context() { return context_.get(); }

	HRESULT STDMETHODCALLTYPE CreateBuffer(
		const D3D11_BUFFER_DESC *pDesc, const D3D11_SUBRESOURCE_DATA *pInitialData, ID3D11Buffer **ppBuffer ) override;
	HRESULT STDMETHODCALLTYPE CreateTexture2D(
		const D3D11_TEXTURE2D_DESC *pDesc, const D3D11_SUBRESOURCE_DATA *pInitialData, ID3D11Texture2D **ppTexture2D ) override;
	HRESULT STDMETHODCALLTYPE CreateShaderResourceView(
		ID3D11Resource *pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC *pDesc, ID3D11ShaderResourceView **ppSRView ) override;
	HRESULT STDMETHODCALLTYPE CreateRenderTargetView(
		ID3D11Resource *pResource, const D3D11_RENDER_TARGET_VIEW_DESC *pDesc, ID3D11RenderTargetView **ppRTView ) override;
	HRESULT STDMETHODCALLTYPE CreateDepthStencilView(
		ID3D11Resource *pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC *pDesc, ID3D11DepthStencilView **ppDepthStencilView ) override;
	HRESULT STDMETHODCALLTYPE CreateInputLayout( const D3D11_INPUT_ELEMENT_DESC *pInputElementDescs, UINT NumElements,
		const void *pShaderBytecodeWithInputSignature, SIZE_T BytecodeLength, ID3D11InputLayout **ppInputLayout ) override;
	HRESULT STDMETHODCALLTYPE CreateVertexShader( const void *code, SIZE_T size, ID3D11ClassLinkage *, ID3D11VertexShader **pp ) override;
	HRESULT STDMETHODCALLTYPE CreateHullShader( const void *code, SIZE_T size, ID3D11ClassLinkage *, ID3D11HullShader **pp ) override;
	HRESULT STDMETHODCALLTYPE CreateDomainShader( const void *code, SIZE_T size, ID3D11ClassLinkage *, ID3D11DomainShader **pp ) override;
	HRESULT STDMETHODCALLTYPE CreateGeometryShader(
		const void *code, SIZE_T size, ID3D11ClassLinkage *, ID3D11GeometryShader **pp ) override;
	HRESULT STDMETHODCALLTYPE CreatePixelShader( const void *code, SIZE_T size, ID3D11ClassLinkage *, ID3D11PixelShader **pp ) override;
	HRESULT STDMETHODCALLTYPE CreateBlendState( const D3D11_BLEND_DESC *pBlendStateDesc, ID3D11BlendState **ppBlendState ) override;
	HRESULT STDMETHODCALLTYPE CreateDepthStencilState(
		const D3D11_DEPTH_STENCIL_DESC *pDepthStencilDesc, ID3D11DepthStencilState **ppDepthStencilState ) override;
	HRESULT STDMETHODCALLTYPE CreateRasterizerState(
		const D3D11_RASTERIZER_DESC *pRasterizerDesc, ID3D11RasterizerState **ppRasterizerState ) override;
	HRESULT STDMETHODCALLTYPE CreateSamplerState( const D3D11_SAMPLER_DESC *pSamplerDesc, ID3D11SamplerState **ppSamplerState ) override;
	D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() override { return level_; }
	void STDMETHODCALLTYPE GetImmediateContext( ID3D11DeviceContext **ppImmediateContext ) override;

private:
	// Private, so code outside the class cannot delete a device or place one on the stack; its
	// life ends through the counts.
	~Device() override;
	template <class Iface>
	HRESULT CreateShader( Stage stage, const void *code, SIZE_T size, Iface **out );

	D3D_FEATURE_LEVEL level_;
	std::atomic<ULONG> external_{ 1 };
	std::atomic<ULONG> internal_{ 1 }; // children, plus one while outside references exist
	// The device is the sole owner of its context, which is why context references are counted on
	// the device.
	std::unique_ptr<DeviceContext> context_;
};

template <class Iface>
Child<Iface>::Child( Device *device ) : device_( device ) {
	// The internal count is used so that a child does not pass for an application reference and
	// keep the pipeline bound.
	device_->InternalAddRef();
}
template <class Iface>
Child<Iface>::~Child() {
	// The base destructor runs last, after the derived class has deleted its GL names and dropped
	// its texture reference. This may be the final count, so device_ must not be used afterwards.
	device_->InternalRelease();
}
template <class Iface>
void Child<Iface>::GetDevice( ID3D11Device **ppDevice ) {
	if ( !ppDevice )
		return;
	// The caller receives an application reference of its own, which it has to release.
	device_->AddRef();
	*ppDevice = device_;
}

template <class Iface>
Shader<Iface>::~Shader() {
	// Runs before the core member is destroyed, so linked programs are dropped while the core and
	// its GL shader still exist.
	ForgetShaderPrograms( core.serial );
}

// Creates a texture for the swap chain's back buffer.
HRESULT CreateBackBuffer( Device *device, UINT width, UINT height, DXGI_FORMAT format, Ref<Texture2D> &out );

} // namespace d3dgl
