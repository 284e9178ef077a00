// The immediate context: D3D pipeline state, applied to GL at draw time.
#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "objects.h"

namespace d3dgl {
namespace {

// Stage names as the call log spells them, in the order of the stage index.
const char *const kStagePrefix[] = { "VS", "HS", "DS", "GS", "PS" };

// State used when no rasterizer object is bound: solid fill, back faces culled, clockwise fronts,
// depth clipping on and scissor off. ApplyRasterizer knows it by serial 0.
const D3D11_RASTERIZER_DESC kDefaultRasterizer = { D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, FALSE, FALSE };
// Used when no depth-stencil object is bound: depth test LESS with writes on, and stencil off. The
// stencil masks and operations have no effect while StencilEnable is FALSE.
const D3D11_DEPTH_STENCIL_DESC kDefaultDepthStencil = { TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, FALSE, 0xFF, 0xFF,
	{ D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS },
	{ D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS } };

// Starts from zero, which leaves alpha-to-coverage and independent blending off, then gives every
// target "source replaces destination" with all channels written. The loop is needed because a
// zeroed target would have a write mask of 0 and so write no colour.
D3D11_BLEND_DESC MakeDefaultBlend() {
	D3D11_BLEND_DESC d = {};
	for ( auto &rt : d.RenderTarget )
		rt = { FALSE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
			D3D11_COLOR_WRITE_ENABLE_ALL };
	return d;
}
const D3D11_BLEND_DESC kDefaultBlend = MakeDefaultBlend();

// Translates a blend factor for both the colour and the alpha half of the equation. The two
// BLEND_FACTOR cases read the constant that ApplyBlend sets through glBlendColor. A value outside
// the list becomes GL_ONE.
GLenum GlBlend( D3D11_BLEND b ) {
	switch ( b ) {
	case D3D11_BLEND_ZERO:
		return GL_ZERO;
	case D3D11_BLEND_ONE:
		return GL_ONE;
	case D3D11_BLEND_SRC_COLOR:
		return GL_SRC_COLOR;
	case D3D11_BLEND_INV_SRC_COLOR:
		return GL_ONE_MINUS_SRC_COLOR;
	case D3D11_BLEND_SRC_ALPHA:
		return GL_SRC_ALPHA;
	case D3D11_BLEND_INV_SRC_ALPHA:
		return GL_ONE_MINUS_SRC_ALPHA;
	case D3D11_BLEND_DEST_ALPHA:
		return GL_DST_ALPHA;
	case D3D11_BLEND_INV_DEST_ALPHA:
		return GL_ONE_MINUS_DST_ALPHA;
	case D3D11_BLEND_DEST_COLOR:
		return GL_DST_COLOR;
	case D3D11_BLEND_INV_DEST_COLOR:
		return GL_ONE_MINUS_DST_COLOR;
	case D3D11_BLEND_SRC_ALPHA_SAT:
		return GL_SRC_ALPHA_SATURATE;
	case D3D11_BLEND_BLEND_FACTOR:
		return GL_CONSTANT_COLOR;
	case D3D11_BLEND_INV_BLEND_FACTOR:
		return GL_ONE_MINUS_CONSTANT_COLOR;
	}
	return GL_ONE;
}

GLenum GlBlendOp( D3D11_BLEND_OP op ) {
	switch ( op ) {
	case D3D11_BLEND_OP_ADD:
		return GL_FUNC_ADD;
	case D3D11_BLEND_OP_SUBTRACT:
		return GL_FUNC_SUBTRACT;
	case D3D11_BLEND_OP_REV_SUBTRACT:
		return GL_FUNC_REVERSE_SUBTRACT;
	case D3D11_BLEND_OP_MIN:
		return GL_MIN;
	case D3D11_BLEND_OP_MAX:
		return GL_MAX;
	}
	return GL_FUNC_ADD;
}

// The names cross over between the two APIs: the D3D operations ending in _SAT clamp, which is
// plain GL_INCR and GL_DECR, while D3D's plain INCR and DECR wrap around and need the _WRAP forms.
// At 255 in an 8-bit stencil, INCR_SAT stays at 255 and INCR goes to 0.
GLenum GlStencilOp( D3D11_STENCIL_OP op ) {
	switch ( op ) {
	case D3D11_STENCIL_OP_KEEP:
		return GL_KEEP;
	case D3D11_STENCIL_OP_ZERO:
		return GL_ZERO;
	case D3D11_STENCIL_OP_REPLACE:
		return GL_REPLACE;
	case D3D11_STENCIL_OP_INCR_SAT:
		return GL_INCR;
	case D3D11_STENCIL_OP_DECR_SAT:
		return GL_DECR;
	case D3D11_STENCIL_OP_INVERT:
		return GL_INVERT;
	case D3D11_STENCIL_OP_INCR:
		return GL_INCR_WRAP;
	case D3D11_STENCIL_OP_DECR:
		return GL_DECR_WRAP;
	}
	return GL_KEEP;
}

// Never destroyed: layer objects released during static destruction still reach it.
std::map<AttachmentSet, GLuint> &Framebuffers() {
	static auto *fbos = new std::map<AttachmentSet, GLuint>;
	return *fbos;
}

// GL_POINTS is 0, so "no topology" needs a value of its own.
constexpr GLenum kNoTopology = 0xFFFFFFFFu;

// The index buffer of the attribute-less VAO, which has no InputLayout to remember it.
uint64_t gEmptyVaoIndexBuffer = 0;

} // namespace

// Orders the sets by their raw bytes, which is enough for a map key but says nothing about numeric
// order. It relies on every byte of the set being initialised and meaningful; padding with stray
// contents would make equal sets look different and create duplicate framebuffers.
bool AttachmentSet::operator<( const AttachmentSet &o ) const {
	return std::memcmp( this, &o, sizeof( AttachmentSet ) ) < 0;
}

// Returns the cached framebuffer for this exact combination of textures and levels, creating it on
// first use. The cache owns the result, so callers must not delete it; it goes away through
// ForgetTextureFramebuffers when one of its textures does. A name of 0 in the set means that
// nothing is attached there.
GLuint FindOrMakeFramebuffer( const AttachmentSet &set ) {
	auto &fbos = Framebuffers();
	auto it = fbos.find( set );
	if ( it != fbos.end() )
		return it->second;
	GLuint fbo = 0;
	glCreateFramebuffers( 1, &fbo );
	// Only up to the last bound target: drivers do per-target work for every draw buffer listed.
	GLenum drawBuffers[kMaxRenderTargets];
	// Ends up one past the highest bound slot, with holes filled by GL_NONE. Targets in slots 0
	// and 2 give { COLOR0, NONE, COLOR2 } and a count of 3, so shader output 2 still lands in slot
	// 2.
	GLsizei count = 0;
	for ( uint32_t i = 0; i < kMaxRenderTargets; ++i ) {
		if ( set.color[i] ) {
			glNamedFramebufferTexture( fbo, GL_COLOR_ATTACHMENT0 + i, set.color[i], static_cast<GLint>( set.colorLevel[i] ) );
			drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
			count = static_cast<GLsizei>( i + 1 );
		} else {
			drawBuffers[i] = GL_NONE;
		}
	}
	if ( count == 0 )
		count = 1; // drawBuffers[0] is GL_NONE: a depth-only framebuffer
	glNamedFramebufferDrawBuffers( fbo, count, drawBuffers );
	if ( set.depth )
		glNamedFramebufferTexture( fbo, GL_DEPTH_ATTACHMENT, set.depth, static_cast<GLint>( set.depthLevel ) );
	fbos.emplace( set, fbo );
	return fbo;
}

// Drops every cached framebuffer that uses the texture as colour or depth. This has to happen when
// a texture is deleted: GL may hand the same name to a later texture, and the cache would then
// find a framebuffer that still belongs to the old one.
void ForgetTextureFramebuffers( GLuint texture ) {
	auto &fbos = Framebuffers();
	for ( auto it = fbos.begin(); it != fbos.end(); ) {
		const AttachmentSet &s = it->first;
		bool uses = s.depth == texture;
		for ( GLuint c : s.color )
			uses = uses || c == texture;
		if ( uses ) {
			// The framebuffer is forgotten while its name is still its own, because GL can reuse
			// the number after the delete and a remembered binding would then match the wrong
			// object. erase returns the next entry, which is why the loop header does not advance.
			ForgetFramebuffer( it->second );
			glDeleteFramebuffers( 1, &it->second );
			it = fbos.erase( it );
		} else {
			++it;
		}
	}
}

DeviceContext::~DeviceContext() {
	ResetState();
}

// Puts the context into D3D's default state. The destructor and ClearState share it; only
// ClearState logs the call and checks the thread. It makes no GL call itself: setting every dirty
// bit leaves the work to the next draw.
void DeviceContext::ResetState() {
	for ( StageBindings &s : stages_ ) {
		for ( auto &cb : s.cb )
			cb.Reset( nullptr );
		// Slots at or above the high-water mark have not been set since the last reset, so they
		// are already empty and the loop can stop there. The mark may return to 0 only after these
		// slots are cleared, or views would stay bound out of reach.
		for ( uint32_t i = 0; i < s.srvHighWater; ++i )
			s.srv[i].Reset( nullptr );
		for ( auto &smp : s.sampler )
			smp.Reset( nullptr );
		s.srvHighWater = 0;
	}
	for ( uint32_t k = 0; k < kStageCount; ++k ) {
		shaderObject_[k].Reset( nullptr );
		shader_[k] = nullptr;
	}
	program_ = nullptr;
	layout_.Reset( nullptr );
	for ( uint32_t i = 0; i < kVbSlots; ++i ) {
		vb_[i].Reset( nullptr );
		vbStride_[i] = vbOffset_[i] = 0;
	}
	ib_.Reset( nullptr );
	ibFormat_ = DXGI_FORMAT_UNKNOWN;
	ibOffset_ = 0;
	topology_ = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
	rasterizer_.Reset( nullptr );
	viewportCount_ = 0;
	scissorCount_ = 0;
	for ( auto &r : rtv_ )
		r.Reset( nullptr );
	dsv_.Reset( nullptr );
	blend_.Reset( nullptr );
	std::fill( std::begin( blendFactor_ ), std::end( blendFactor_ ), 1.0f );
	sampleMask_ = 0xFFFFFFFFu;
	depthStencil_.Reset( nullptr );
	stencilRef_ = 0;
	dirty_ = kDirtyAll;
}

void DeviceContext::ClearState() {
	LogCall( "ClearState" );
	AssertMainThread();
	ResetState();
}

void DeviceContext::Flush() {
	LogCall( "Flush" );
	AssertMainThread();
	glFlush();
}

// ---------------------------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------------------------
void DeviceContext::SetCBs( uint32_t stage, UINT start, UINT count, ID3D11Buffer *const *buffers ) {
	LogCall( kStagePrefix[stage], "SetConstantBuffers" );
	AssertMainThread();
	// Written as a subtraction because start + count could wrap: with start 1 and count 0xFFFFFFFF
	// the sum is 0 and would pass a plain comparison. The first test keeps the subtraction from
	// going below zero. A range that does not fit is ignored as a whole.
	if ( start >= kCbSlots || count > kCbSlots - start )
		return;
	for ( UINT i = 0; i < count; ++i )
		stages_[stage].cb[start + i].Reset( buffers ? static_cast<Buffer *>( buffers[i] ) : nullptr );
	dirty_ |= kDirtyCBs;
}

// Compares whole textures, not mip levels, so a view of level 1 counts as a conflict even when
// only level 0 is being rendered to. SetSRVs and OMSetRenderTargets both rely on it to keep a
// texture from being input and output at once.
bool DeviceContext::IsBoundAsOutput( const Texture2D *texture ) const {
	for ( const auto &r : rtv_ )
		if ( r && r->texture.get() == texture )
			return true;
	return dsv_ && dsv_->texture.get() == texture;
}

void DeviceContext::SetSRVs( uint32_t stage, UINT start, UINT count, ID3D11ShaderResourceView *const *views ) {
	LogCall( kStagePrefix[stage], "SetShaderResources" );
	AssertMainThread();
	if ( start >= kSrvSlots || count > kSrvSlots - start )
		return;
	StageBindings &s = stages_[stage];
	for ( UINT i = 0; i < count; ++i ) {
		auto *view = views ? static_cast<ShaderResourceView *>( views[i] ) : nullptr;
		// A resource that is bound as an output cannot be read at the same time: D3D binds NULL.
		if ( view && IsBoundAsOutput( view->texture.get() ) )
			view = nullptr;
		s.srv[start + i].Reset( view );
	}
	// The mark is one past the highest slot touched and only grows until ResetState. Binding two
	// views from slot 4 makes it at least 6, so later scans cover slots 0 to 5. Slots set to null
	// count too, which costs a little scanning but misses nothing.
	s.srvHighWater = std::max( s.srvHighWater, start + count );
	dirty_ |= kDirtyTextures;
}

void DeviceContext::SetSamplers( uint32_t stage, UINT start, UINT count, ID3D11SamplerState *const *samplers ) {
	LogCall( kStagePrefix[stage], "SetSamplers" );
	AssertMainThread();
	if ( start >= kSamplerSlots || count > kSamplerSlots - start )
		return;
	for ( UINT i = 0; i < count; ++i )
		stages_[stage].sampler[start + i].Reset( samplers ? static_cast<SamplerState *>( samplers[i] ) : nullptr );
	dirty_ |= kDirtyTextures;
}

// Common path of the five stage setters. The object and its core are stored together: the core
// goes into linking the program, and the object pointer is what ProbeDraw reports. Binding the
// same core again returns early and so avoids another program lookup.
void DeviceContext::SetShader( uint32_t stage, IUnknown *object, ShaderCore *core ) {
	LogCall( kStagePrefix[stage], "SetShader" );
	AssertMainThread();
	if ( shader_[stage] == core )
		return;
	shaderObject_[stage].Reset( object );
	shader_[stage] = core;
	dirty_ |= kDirtyProgram;
}

// The stage number is the index into shader_, shaderObject_ and stages_: 0 vertex, 1 hull, 2
// domain, 3 geometry, 4 pixel. The cast requires a shader object of this layer, and null unbinds
// the stage. Class instances are ignored.
void DeviceContext::VSSetShader( ID3D11VertexShader *p, ID3D11ClassInstance *const *, UINT ) {
	SetShader( 0, p, p ? &static_cast<Shader<ID3D11VertexShader> *>( p )->core : nullptr );
}
void DeviceContext::HSSetShader( ID3D11HullShader *p, ID3D11ClassInstance *const *, UINT ) {
	SetShader( 1, p, p ? &static_cast<Shader<ID3D11HullShader> *>( p )->core : nullptr );
}
void DeviceContext::DSSetShader( ID3D11DomainShader *p, ID3D11ClassInstance *const *, UINT ) {
	SetShader( 2, p, p ? &static_cast<Shader<ID3D11DomainShader> *>( p )->core : nullptr );
}
void DeviceContext::GSSetShader( ID3D11GeometryShader *p, ID3D11ClassInstance *const *, UINT ) {
	SetShader( 3, p, p ? &static_cast<Shader<ID3D11GeometryShader> *>( p )->core : nullptr );
}
void DeviceContext::PSSetShader( ID3D11PixelShader *p, ID3D11ClassInstance *const *, UINT ) {
	SetShader( 4, p, p ? &static_cast<Shader<ID3D11PixelShader> *>( p )->core : nullptr );
}

void DeviceContext::IASetInputLayout( ID3D11InputLayout *pInputLayout ) {
	LogCall( "IASetInputLayout" );
	AssertMainThread();
	layout_.Reset( static_cast<InputLayout *>( pInputLayout ) );
	dirty_ |= kDirtyInput;
}

// Stores buffer, stride and offset for each slot; any of the three arrays may be null, which
// stores null or 0 for the run. ApplyInput compares these values with what the vertex array last
// received.
void DeviceContext::IASetVertexBuffers( UINT start, UINT count, ID3D11Buffer *const *buffers, const UINT *strides, const UINT *offsets ) {
	LogCall( "IASetVertexBuffers" );
	AssertMainThread();
	if ( start >= kVbSlots || count > kVbSlots - start )
		return;
	for ( UINT i = 0; i < count; ++i ) {
		vb_[start + i].Reset( buffers ? static_cast<Buffer *>( buffers[i] ) : nullptr );
		vbStride_[start + i] = strides ? strides[i] : 0;
		vbOffset_[start + i] = offsets ? offsets[i] : 0;
	}
	dirty_ |= kDirtyInput;
}

void DeviceContext::IASetIndexBuffer( ID3D11Buffer *buffer, DXGI_FORMAT format, UINT offset ) {
	LogCall( "IASetIndexBuffer" );
	AssertMainThread();
	// Any other format leaves no index buffer bound, so a following DrawIndexed is skipped instead
	// of reading indices at the wrong width. A null buffer is accepted with any format, as that is
	// how callers unbind.
	if ( buffer && format != DXGI_FORMAT_R32_UINT && format != DXGI_FORMAT_R16_UINT ) {
		SetLastError( "IASetIndexBuffer: the format must be R16_UINT or R32_UINT" );
		buffer = nullptr;
	}
	ib_.Reset( static_cast<Buffer *>( buffer ) );
	ibFormat_ = format;
	ibOffset_ = offset;
	dirty_ |= kDirtyInput;
}

void DeviceContext::IASetPrimitiveTopology( D3D11_PRIMITIVE_TOPOLOGY topology ) {
	LogCall( "IASetPrimitiveTopology" );
	AssertMainThread();
	// No dirty bit is needed for the topology: each draw converts it anew through GlTopology. The
	// rasterizer, viewport, scissor, blend and depth-stencil setters mark nothing either, because
	// PrepareDraw compares those values with the cached GL state on every draw.
	topology_ = topology;
}

void DeviceContext::RSSetState( ID3D11RasterizerState *state ) {
	LogCall( "RSSetState" );
	AssertMainThread();
	rasterizer_.Reset( static_cast<RasterizerState *>( state ) );
}

void DeviceContext::RSSetViewports( UINT count, const D3D11_VIEWPORT *viewports ) {
	LogCall( "RSSetViewports" );
	AssertMainThread();
	if ( count > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE || ( count && !viewports ) )
		return;
	// Counts up to the D3D limit are accepted, but only the first viewport is kept and applied. A
	// count of 0 leaves the old rectangle in place, and PrepareDraw then refuses to draw because
	// the count is 0.
	viewportCount_ = count;
	if ( count )
		viewport_ = viewports[0];
}

void DeviceContext::RSSetScissorRects( UINT count, const D3D11_RECT *rects ) {
	LogCall( "RSSetScissorRects" );
	AssertMainThread();
	if ( count > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE || ( count && !rects ) )
		return;
	scissorCount_ = count;
	if ( count )
		scissor_ = rects[0];
}

// Replaces the whole output set: colour slots at or beyond count are emptied, as is every slot
// when views is null. Too large a count changes nothing.
void DeviceContext::OMSetRenderTargets( UINT count, ID3D11RenderTargetView *const *views, ID3D11DepthStencilView *dsv ) {
	LogCall( "OMSetRenderTargets" );
	AssertMainThread();
	if ( count > kMaxRenderTargets )
		return;
	for ( UINT i = 0; i < kMaxRenderTargets; ++i )
		rtv_[i].Reset( i < count && views ? static_cast<RenderTargetView *>( views[i] ) : nullptr );
	dsv_.Reset( static_cast<DepthStencilView *>( dsv ) );
	// D3D unbinds every shader resource whose resource just became an output.
	for ( StageBindings &s : stages_ ) {
		// This scan must follow the assignments above, since IsBoundAsOutput looks at the new
		// targets. It is the counterpart of the check in SetSRVs, so the rule holds whichever of
		// the two calls comes last.
		for ( uint32_t i = 0; i < s.srvHighWater; ++i ) {
			if ( s.srv[i] && IsBoundAsOutput( s.srv[i]->texture.get() ) ) {
				s.srv[i].Reset( nullptr );
				dirty_ |= kDirtyTextures;
			}
		}
	}
	dirty_ |= kDirtyTargets;
}

void DeviceContext::OMSetBlendState( ID3D11BlendState *state, const FLOAT factor[4], UINT sampleMask ) {
	LogCall( "OMSetBlendState" );
	AssertMainThread();
	blend_.Reset( static_cast<BlendState *>( state ) );
	// A null factor means 1 in all four channels, the same value ResetState uses.
	for ( int i = 0; i < 4; ++i )
		blendFactor_[i] = factor ? factor[i] : 1.0f;
	sampleMask_ = sampleMask;
}

void DeviceContext::OMSetDepthStencilState( ID3D11DepthStencilState *state, UINT stencilRef ) {
	LogCall( "OMSetDepthStencilState" );
	AssertMainThread();
	depthStencil_.Reset( static_cast<DepthStencilState *>( state ) );
	stencilRef_ = stencilRef;
}

// ---------------------------------------------------------------------------------------------
// Applying the state
// ---------------------------------------------------------------------------------------------
GLenum DeviceContext::GlTopology() const {
	const int t = static_cast<int>( topology_ );
	switch ( t ) {
	case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST:
		return GL_POINTS;
	case D3D11_PRIMITIVE_TOPOLOGY_LINELIST:
		return GL_LINES;
	case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP:
		return GL_LINE_STRIP;
	case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
		return GL_TRIANGLES;
	case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
		return GL_TRIANGLE_STRIP;
	default:
		return ( t >= 33 && t <= 64 ) ? GL_PATCHES : kNoTopology;
	}
}

// Builds the attachment key from the bound views and binds the matching framebuffer if it is not
// current already. BoundClearSlot uses it as well as PrepareDraw, so a clear before the first draw
// of a pass lands in the framebuffer that the draw will use.
void DeviceContext::ApplyTargets() {
	AttachmentSet set;
	for ( uint32_t i = 0; i < kMaxRenderTargets; ++i ) {
		if ( !rtv_[i] )
			continue;
		set.color[i] = rtv_[i]->texture->name;
		set.colorLevel[i] = rtv_[i]->mip();
	}
	if ( dsv_ ) {
		set.depth = dsv_->texture->name;
		set.depthLevel = dsv_->mip();
	}
	GLuint fbo = FindOrMakeFramebuffer( set );
	GlState &gs = State();
	if ( gs.drawFbo != fbo ) {
		glBindFramebuffer( GL_DRAW_FRAMEBUFFER, fbo );
		gs.drawFbo = fbo;
	}
}

void DeviceContext::ApplyViewport() {
	GlState &gs = State();
	// The order must match gs.viewport, which is compared and copied as one block: position, size,
	// then depth range. Comparing bytes treats 0.0 and -0.0 as different, which costs at most an
	// extra GL call.
	const float v[6] = { viewport_.TopLeftX, viewport_.TopLeftY, viewport_.Width, viewport_.Height, viewport_.MinDepth,
		viewport_.MaxDepth };
	if ( std::memcmp( v, gs.viewport, sizeof v ) == 0 )
		return;
	glViewportIndexedf( 0, v[0], v[1], v[2], v[3] );
	glDepthRangeIndexed( 0, v[4], v[5] );
	std::memcpy( gs.viewport, v, sizeof v );
}

void DeviceContext::ApplyRasterizer() {
	GlState &gs = State();
	// Serial 0 stands for the default description, so real state objects need serials other than
	// 0. Comparing a serial takes the place of comparing every field at each draw.
	const uint64_t serial = rasterizer_ ? rasterizer_->serial : 0;
	const D3D11_RASTERIZER_DESC &d = rasterizer_ ? rasterizer_->desc : kDefaultRasterizer;
	if ( gs.rasterizer != serial ) {
		glPolygonMode( GL_FRONT_AND_BACK, d.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL );
		if ( d.CullMode == D3D11_CULL_NONE ) {
			glDisable( GL_CULL_FACE );
		} else {
			glEnable( GL_CULL_FACE );
			glCullFace( d.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK );
		}
		glFrontFace( d.FrontCounterClockwise ? GL_CCW : GL_CW );
		// The two APIs state this the opposite way round: D3D enables clipping at the near and far
		// planes, GL enables clamping instead of clipping. Hence the enable and disable calls are
		// swapped.
		if ( d.DepthClipEnable )
			glDisable( GL_DEPTH_CLAMP );
		else
			glEnable( GL_DEPTH_CLAMP );
		if ( d.DepthBias != 0 || d.SlopeScaledDepthBias != 0.0f ) {
			glEnable( GL_POLYGON_OFFSET_FILL );
			glEnable( GL_POLYGON_OFFSET_LINE );
			glEnable( GL_POLYGON_OFFSET_POINT );
			glPolygonOffset( d.SlopeScaledDepthBias, static_cast<float>( d.DepthBias ) );
		} else {
			glDisable( GL_POLYGON_OFFSET_FILL );
			glDisable( GL_POLYGON_OFFSET_LINE );
			glDisable( GL_POLYGON_OFFSET_POINT );
		}
		if ( d.ScissorEnable )
			glEnable( GL_SCISSOR_TEST );
		else
			glDisable( GL_SCISSOR_TEST );
		gs.rasterizer = serial;
	}
	// Checked outside the serial test because the rectangle can change while the same state object
	// stays bound. D3D gives edges and GL wants a size: left 10, top 20, right 110, bottom 70
	// becomes { 10, 20, 100, 50 }. Reversed edges give size 0, and with no rectangle set the box
	// is empty, so nothing is drawn.
	if ( d.ScissorEnable ) {
		int r[4] = { 0, 0, 0, 0 };
		if ( scissorCount_ )
			r[0] = scissor_.left, r[1] = scissor_.top, r[2] = std::max( 0, static_cast<int>( scissor_.right - scissor_.left ) ),
			r[3] = std::max( 0, static_cast<int>( scissor_.bottom - scissor_.top ) );
		if ( std::memcmp( r, gs.scissor, sizeof r ) != 0 ) {
			// With the upper-left origin, window row 0 is the top row, as in D3D.
			glScissorIndexed( 0, r[0], r[1], r[2], r[3] );
			std::memcpy( gs.scissor, r, sizeof r );
		}
	}
}

void DeviceContext::ApplyDepthStencil() {
	GlState &gs = State();
	const uint64_t serial = depthStencil_ ? depthStencil_->serial : 0;
	// The reference value belongs to the context and not to the state object, yet GL takes it in
	// the same call as the stencil function. A change of either one therefore applies the whole
	// block again.
	if ( gs.depthStencil == serial && gs.stencilRef == stencilRef_ )
		return;
	const D3D11_DEPTH_STENCIL_DESC &d = depthStencil_ ? depthStencil_->desc : kDefaultDepthStencil;
	if ( d.DepthEnable )
		glEnable( GL_DEPTH_TEST );
	else
		glDisable( GL_DEPTH_TEST );
	glDepthMask( d.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL ? GL_TRUE : GL_FALSE );
	glDepthFunc( GlComparison( d.DepthFunc ) );
	if ( d.StencilEnable ) {
		glEnable( GL_STENCIL_TEST );
		const GLint ref = static_cast<GLint>( stencilRef_ & 0xFF );
		glStencilFuncSeparate( GL_FRONT, GlComparison( d.FrontFace.StencilFunc ), ref, d.StencilReadMask );
		glStencilFuncSeparate( GL_BACK, GlComparison( d.BackFace.StencilFunc ), ref, d.StencilReadMask );
		glStencilOpSeparate( GL_FRONT, GlStencilOp( d.FrontFace.StencilFailOp ), GlStencilOp( d.FrontFace.StencilDepthFailOp ),
			GlStencilOp( d.FrontFace.StencilPassOp ) );
		glStencilOpSeparate( GL_BACK, GlStencilOp( d.BackFace.StencilFailOp ), GlStencilOp( d.BackFace.StencilDepthFailOp ),
			GlStencilOp( d.BackFace.StencilPassOp ) );
		glStencilMask( d.StencilWriteMask );
	} else {
		glDisable( GL_STENCIL_TEST );
	}
	gs.depthStencil = serial;
	gs.stencilRef = stencilRef_;
}

void DeviceContext::ApplyBlend() {
	GlState &gs = State();
	// Without a pixel shader D3D writes no colour at all, while GL would store undefined values.
	const bool noPixelShader = shader_[4] == nullptr;
	// Folds the missing pixel shader into the cache key. Blend serial 5 gives 10 with a pixel
	// shader and 11 without, and the default state gives 0 or 1. Without the extra bit, unbinding
	// the pixel shader under the same blend state would leave the colour masks open.
	const uint64_t serial = ( blend_ ? blend_->serial : 0 ) * 2 + ( noPixelShader ? 1 : 0 );
	if ( gs.blend != serial ) {
		const D3D11_BLEND_DESC &d = blend_ ? blend_->desc : kDefaultBlend;
		for ( GLuint i = 0; i < kMaxRenderTargets; ++i ) {
			// Without independent blending, entry 0 governs every target and the other entries are
			// ignored. GL keeps blend state and masks per draw buffer, so the loop still sets all
			// of them.
			const D3D11_RENDER_TARGET_BLEND_DESC &rt = d.RenderTarget[d.IndependentBlendEnable ? i : 0];
			if ( rt.BlendEnable ) {
				glEnablei( GL_BLEND, i );
				glBlendFuncSeparatei(
					i, GlBlend( rt.SrcBlend ), GlBlend( rt.DestBlend ), GlBlend( rt.SrcBlendAlpha ), GlBlend( rt.DestBlendAlpha ) );
				glBlendEquationSeparatei( i, GlBlendOp( rt.BlendOp ), GlBlendOp( rt.BlendOpAlpha ) );
			} else {
				glDisablei( GL_BLEND, i );
			}
			const UINT8 m = noPixelShader ? 0 : rt.RenderTargetWriteMask;
			glColorMaski( i, ( m & 1 ) != 0, ( m & 2 ) != 0, ( m & 4 ) != 0, ( m & 8 ) != 0 );
		}
		if ( d.AlphaToCoverageEnable )
			glEnable( GL_SAMPLE_ALPHA_TO_COVERAGE );
		else
			glDisable( GL_SAMPLE_ALPHA_TO_COVERAGE );
		gs.blend = serial;
	}
	// Blend factor and sample mask are separate arguments of OMSetBlendState, so they can change
	// while the blend object stays the same and need comparisons of their own.
	if ( std::memcmp( gs.blendFactor, blendFactor_, sizeof blendFactor_ ) != 0 ) {
		glBlendColor( blendFactor_[0], blendFactor_[1], blendFactor_[2], blendFactor_[3] );
		std::memcpy( gs.blendFactor, blendFactor_, sizeof blendFactor_ );
	}
	if ( gs.sampleMask != sampleMask_ ) {
		if ( sampleMask_ == 0xFFFFFFFFu ) {
			glDisable( GL_SAMPLE_MASK );
		} else {
			glEnable( GL_SAMPLE_MASK );
			glSampleMaski( 0, sampleMask_ );
		}
		gs.sampleMask = sampleMask_;
	}
}

void DeviceContext::ApplyConstantBuffers() {
	GlState &gs = State();
	// Walks the buffers the linked program declares, not the bound slots. Each entry maps a D3D
	// stage and slot to a GL uniform binding, so the same slot number in two stages does not
	// collide. program_ must be valid, which PrepareDraw ensures.
	for ( const Program::CBuffer &cb : program_->cbuffers ) {
		const Buffer *b = stages_[cb.stage].cb[cb.slot].get();
		// A missing or too small buffer reads as zeros, as in D3D.
		GLuint name = ( b && b->name && b->desc.ByteWidth >= cb.size ) ? b->name : ZeroUniformBuffer();
		if ( gs.ubo[cb.binding] != name ) {
			glBindBufferBase( GL_UNIFORM_BUFFER, cb.binding, name );
			gs.ubo[cb.binding] = name;
		}
	}
}

void DeviceContext::ApplyTextures() {
	GlState &gs = State();
	// Each entry pairs a texture slot with a sampler slot on one GL texture unit, because GL
	// samples through units that hold both. An empty texture slot gets a placeholder of the kind
	// the shader declares, multisampled or not.
	for ( const Program::Sampler &s : program_->samplers ) {
		const StageBindings &stage = stages_[s.stage];
		const ShaderResourceView *view = stage.srv[s.texSlot].get();
		GLuint texture = view ? view->glTexture : ( s.multisampled ? NullTextureMS() : NullTexture2D() );
		if ( gs.texture[s.unit] != texture ) {
			glBindTextureUnit( s.unit, texture );
			gs.texture[s.unit] = texture;
		}
		GLuint sampler = 0;
		// A negative slot means that the shader uses this texture without a sampler, so sampler
		// object 0 is bound and the unit is free of an earlier one. A declared but empty slot gets
		// the default sampler instead.
		if ( s.samplerSlot >= 0 ) {
			const SamplerState *state = stage.sampler[s.samplerSlot].get();
			sampler = state ? state->name : DefaultSampler();
		}
		if ( gs.sampler[s.unit] != sampler ) {
			glBindSampler( s.unit, sampler );
			gs.sampler[s.unit] = sampler;
		}
	}
}

// Brings the vertex array up to date just before a draw. Vertex and index buffer bindings are part
// of the GL vertex array object, so what was last bound is remembered in the layout that owns that
// object and not in the shared GL state; switching back to a layout then often needs no rebinding.
void DeviceContext::ApplyInput( bool indexed ) {
	GlState &gs = State();
	InputLayout *layout = layout_.get();
	const GLuint vao = layout ? layout->vao : EmptyVertexArray();
	if ( gs.vao != vao ) {
		glBindVertexArray( vao );
		gs.vao = vao;
	}
	if ( layout ) {
		// Visits only the slots the layout reads, lowest first. For mask 0b1010, ctz gives slot 1,
		// mask &= mask - 1 leaves 0b1000, and the next round gives slot 3.
		for ( uint32_t mask = layout->slotMask; mask; ) {
			const uint32_t slot = static_cast<uint32_t>( __builtin_ctz( mask ) );
			mask &= mask - 1;
			const Buffer *b = vb_[slot].get();
			// Buffers are compared by serial because GL may reuse a buffer name after deletion,
			// and an equal name would then hide a change. 0 stands for no buffer.
			const uint64_t serial = b ? b->serial : 0;
			if ( layout->boundBuffer[slot] != serial || layout->boundOffset[slot] != vbOffset_[slot] ||
				 layout->boundStride[slot] != vbStride_[slot] ) {
				glVertexArrayVertexBuffer( vao, slot, b ? b->name : 0, vbOffset_[slot], static_cast<GLsizei>( vbStride_[slot] ) );
				layout->boundBuffer[slot] = serial;
				layout->boundOffset[slot] = vbOffset_[slot];
				layout->boundStride[slot] = vbStride_[slot];
			}
		}
	}
	if ( indexed && ib_ ) {
		uint64_t &bound = layout ? layout->boundIndexBuffer : gEmptyVaoIndexBuffer;
		if ( bound != ib_->serial ) {
			glVertexArrayElementBuffer( vao, ib_->name );
			bound = ib_->serial;
		}
	}
}

// Validates the pipeline and brings GL in line with the state the setters recorded. It returns
// false when the draw must be skipped. Vertex and index buffers are left to ApplyInput, which the
// caller runs after success. The program comes first because the constant-buffer and texture steps
// read its binding lists.
bool DeviceContext::PrepareDraw() {
	AssertMainThread();
	const GLenum mode = GlTopology();
	if ( mode == kNoTopology || !shader_[0] || viewportCount_ == 0 )
		return false;
	// Hull and domain shaders have to be bound as a pair, and only together with a patch topology.
	// A patch list without them, or triangles with them, is rejected here before any GL state
	// changes.
	const bool tessellating = shader_[1] != nullptr;
	if ( tessellating != ( shader_[2] != nullptr ) || tessellating != ( mode == GL_PATCHES ) )
		return false;
	if ( !rtv_[0] && !rtv_[1] && !rtv_[2] && !rtv_[3] && !rtv_[4] && !rtv_[5] && !rtv_[6] && !rtv_[7] && !dsv_ )
		return false;
	GlState &gs = State();
	// The cached GL state is shared between contexts, while the dirty bits belong to one of them.
	// When another context drew last, its bindings are the current ones, so this context has to
	// check everything again.
	if ( gs.owner != this ) {
		dirty_ = kDirtyAll;
		gs.owner = this;
	}
	// On failure the bit stays set, so each later draw tries again and reports the error again
	// until a shader changes. On success constant buffers and textures become dirty, since another
	// program can assign the same D3D slots to other GL bindings and units.
	if ( dirty_ & kDirtyProgram ) {
		std::string error;
		program_ = FindOrLinkProgram( shader_, error );
		if ( !program_ ) {
			SetLastError( error );
			return false;
		}
		dirty_ = ( dirty_ & ~kDirtyProgram ) | kDirtyCBs | kDirtyTextures;
	}
	if ( !program_ )
		return false;
	if ( gs.program != program_->name ) {
		glUseProgram( program_->name );
		gs.program = program_->name;
	}
	if ( dirty_ & kDirtyTargets ) {
		ApplyTargets();
		dirty_ &= ~kDirtyTargets;
	}
	ApplyViewport();
	ApplyRasterizer();
	ApplyDepthStencil();
	ApplyBlend();
	if ( dirty_ & kDirtyCBs ) {
		ApplyConstantBuffers();
		dirty_ &= ~kDirtyCBs;
	}
	if ( dirty_ & kDirtyTextures ) {
		ApplyTextures();
		dirty_ &= ~kDirtyTextures;
	}
	if ( mode == GL_PATCHES ) {
		// Patch topologies are numbered from 33 for one control point, so subtracting 32 gives the
		// count: the 3-control-point list is 35, and 35 - 32 = 3.
		const int vertices = static_cast<int>( topology_ ) - 32;
		if ( gs.patchVertices != vertices ) {
			glPatchParameteri( GL_PATCH_VERTICES, vertices );
			gs.patchVertices = vertices;
		}
	}
	return true;
}

// Submits queued work every so many draws, as a D3D driver does with its command buffers: Mesa's
// software rasterizer otherwise collects a whole frame into one scene, whose binning then costs
// many times the draws themselves (seen as frames 10-30 times slower in the draw benchmark).
void DeviceContext::AfterDraw() {
	GlState &gs = State();
	// The counter lives in the shared GL state, so draws from all contexts add up towards the same
	// limit.
	if ( ++gs.drawsSinceFlush >= kDrawsPerFlush ) {
		glFlush();
		gs.drawsSinceFlush = 0;
	}
}

// Takes a snapshot of the bindings for the tests. Draw and DrawIndexed call it before they give up
// on an incomplete pipeline, so refused draws are recorded too, with executed false.
void DeviceContext::ProbeDraw( bool indexed, unsigned count, bool executed ) {
	DrawProbe p;
	p.context = this;
	p.indexed = indexed;
	p.count = count;
	p.executed = executed;
	// The downcasts hold because SetShader stores in each index only what the setter of that stage
	// passed in. Another stage order there would make these pointers wrong.
	p.vs = static_cast<ID3D11VertexShader *>( shaderObject_[0].get() );
	p.hs = static_cast<ID3D11HullShader *>( shaderObject_[1].get() );
	p.ds = static_cast<ID3D11DomainShader *>( shaderObject_[2].get() );
	p.gs = static_cast<ID3D11GeometryShader *>( shaderObject_[3].get() );
	p.ps = static_cast<ID3D11PixelShader *>( shaderObject_[4].get() );
	p.inputLayout = layout_.get();
	p.topology = topology_;
	if ( rasterizer_ ) {
		p.rasterizer = rasterizer_.get();
		p.rasterizerDesc = rasterizer_->desc;
	}
	if ( blend_ ) {
		p.blend = blend_.get();
		p.blendDesc = blend_->desc;
	}
	if ( depthStencil_ ) {
		p.depthStencil = depthStencil_.get();
		p.depthStencilDesc = depthStencil_->desc;
	}
	p.stencilRef = stencilRef_;
	for ( uint32_t i = 0; i < kMaxRenderTargets; ++i )
		p.renderTargets[i] = rtv_[i].get();
	p.depthTarget = dsv_.get();
	// The probe keeps fewer resource slots than a stage may have, so the copy loops run to the
	// probe's own limits. Views in higher slots do not show up in it.
	for ( uint32_t k = 0; k < kStageCount && k < DrawProbe::kStages; ++k ) {
		const StageBindings &from = stages_[k];
		DrawProbe::Stage &to = p.stages[k];
		for ( uint32_t i = 0; i < DrawProbe::kCbSlots; ++i )
			to.constantBuffers[i] = from.cb[i].get();
		for ( uint32_t i = 0; i < DrawProbe::kSrvSlots; ++i )
			to.resources[i] = from.srv[i].get();
		for ( uint32_t i = 0; i < DrawProbe::kSamplerSlots; ++i )
			to.samplers[i] = from.sampler[i].get();
	}
	RecordDrawProbe( p );
}

void DeviceContext::Draw( UINT VertexCount, UINT StartVertexLocation ) {
	LogCall( "Draw" );
	// The order of the operands matters: a draw of zero vertices never reaches PrepareDraw, so it
	// applies no state, but the probe still records it as not executed.
	const bool ready = VertexCount != 0 && PrepareDraw();
	if ( gDrawProbeOn.load( std::memory_order_relaxed ) )
		ProbeDraw( false, VertexCount, ready );
	if ( !ready )
		return;
	ApplyInput( false );
	dirty_ &= ~kDirtyInput;
	glDrawArrays( GlTopology(), static_cast<GLint>( StartVertexLocation ), static_cast<GLsizei>( VertexCount ) );
	AfterDraw();
}

void DeviceContext::DrawIndexed( UINT IndexCount, UINT StartIndexLocation, INT BaseVertexLocation ) {
	LogCall( "DrawIndexed" );
	const bool ready = IndexCount != 0 && ib_ && PrepareDraw();
	if ( gDrawProbeOn.load( std::memory_order_relaxed ) )
		ProbeDraw( true, IndexCount, ready );
	if ( !ready )
		return;
	ApplyInput( true );
	const bool wide = ibFormat_ == DXGI_FORMAT_R32_UINT;
	// GL takes a byte offset into the bound index buffer in place of a pointer. With a buffer
	// offset of 64 and start index 100, 16-bit indices begin at 64 + 200 = 264 and 32-bit ones at
	// 64 + 400 = 464. The cast widens the start index before the multiplication, so that the
	// product is not cut to 32 bits on a 64-bit build.
	const uintptr_t offset = ibOffset_ + static_cast<uintptr_t>( StartIndexLocation ) * ( wide ? 4u : 2u );
	const GLenum type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
	// Mesa takes a much slower path for the base-vertex entry point, even with a base of 0.
	if ( BaseVertexLocation == 0 )
		glDrawElements( GlTopology(), static_cast<GLsizei>( IndexCount ), type, reinterpret_cast<const void *>( offset ) );
	else
		glDrawElementsBaseVertex(
			GlTopology(), static_cast<GLsizei>( IndexCount ), type, reinterpret_cast<const void *>( offset ), BaseVertexLocation );
	AfterDraw();
}

// ---------------------------------------------------------------------------------------------
// Clears, copies, maps
// ---------------------------------------------------------------------------------------------
void DeviceContext::ClearRenderTargetView( ID3D11RenderTargetView *view, const FLOAT rgba[4] ) {
	LogCall( "ClearRenderTargetView" );
	AssertMainThread();
	auto *rtv = static_cast<RenderTargetView *>( view );
	if ( !rtv || !rgba )
		return;
	// Through the bound framebuffer when the view is one of its targets, else through one of its own.
	const int slot = BoundClearSlot( rtv->texture.get(), rtv->mip(), false );
	GLuint fbo = 0;
	if ( slot < 0 ) {
		AttachmentSet set;
		set.color[0] = rtv->texture->name;
		set.colorLevel[0] = rtv->mip();
		fbo = FindOrMakeFramebuffer( set );
	}
	// A framebuffer made just for this clear has the view at attachment 0; in the bound set the
	// view keeps its slot. The mask call and the clear must name the same draw buffer.
	const GLint drawBuffer = slot < 0 ? 0 : slot;
	// D3D clears ignore the write masks and the scissor.
	glColorMaski( static_cast<GLuint>( drawBuffer ), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
	glDisable( GL_SCISSOR_TEST );
	// GL needs the unsigned-integer clear call for integer formats, as the float call leaves their
	// contents undefined. The values are converted as numbers, so 3.7 becomes 3.
	if ( rtv->texture->format->integer ) {
		const GLuint values[4] = { static_cast<GLuint>( rgba[0] ), static_cast<GLuint>( rgba[1] ), static_cast<GLuint>( rgba[2] ),
			static_cast<GLuint>( rgba[3] ) };
		if ( slot < 0 )
			glClearNamedFramebufferuiv( fbo, GL_COLOR, 0, values );
		else
			glClearBufferuiv( GL_COLOR, drawBuffer, values );
	} else if ( slot < 0 ) {
		glClearNamedFramebufferfv( fbo, GL_COLOR, 0, rgba );
	} else {
		glClearBufferfv( GL_COLOR, drawBuffer, rgba );
	}
	// The mask and the scissor test were changed directly, without updating the cached state. The
	// cache therefore has to be invalidated, or the next draw would see matching serials and keep
	// the open mask.
	InvalidateFixedFunction();
}

void DeviceContext::ClearDepthStencilView( ID3D11DepthStencilView *view, UINT flags, FLOAT depth, UINT8 ) {
	LogCall( "ClearDepthStencilView" );
	AssertMainThread();
	auto *dsv = static_cast<DepthStencilView *>( view );
	if ( !dsv || !( flags & D3D11_CLEAR_DEPTH ) )
		return;
	const bool bound = BoundClearSlot( dsv->texture.get(), dsv->mip(), true ) >= 0;
	// GL honours the depth write mask and the scissor in clears. After a draw with depth writes
	// off, the clear would do nothing without this line.
	glDepthMask( GL_TRUE );
	glDisable( GL_SCISSOR_TEST );
	const float value = std::clamp( depth, 0.0f, 1.0f );
	if ( bound ) {
		glClearBufferfv( GL_DEPTH, 0, &value );
	} else {
		AttachmentSet set;
		set.depth = dsv->texture->name;
		set.depthLevel = dsv->mip();
		glClearNamedFramebufferfv( FindOrMakeFramebuffer( set ), GL_DEPTH, 0, &value );
	}
	InvalidateFixedFunction();
}

// Mesa clears another framebuffer by binding it and then the old one again, and its software
// rasterizer submits what it has queued at every change of framebuffer: a clear of the bound
// targets through a framebuffer of their own made three submissions of each clear-and-draw
// pass. A view of the bound set is cleared through the set's framebuffer instead, bound here
// if the draws have not done it yet; that is only the same clear while every target of the set
// has the view's size (GL clears the part all targets share). The colour slot of the view, 0
// for the depth view, or -1 when it must be cleared on its own.
int DeviceContext::BoundClearSlot( const Texture2D *texture, uint32_t level, bool depth ) {
	int slot = -1;
	if ( depth ) {
		if ( dsv_ && dsv_->texture.get() == texture && dsv_->mip() == level )
			slot = 0;
	} else {
		for ( uint32_t i = 0; i < kMaxRenderTargets && slot < 0; ++i )
			if ( rtv_[i] && rtv_[i]->texture.get() == texture && rtv_[i]->mip() == level )
				slot = static_cast<int>( i );
	}
	// The view is not in the bound set, so the caller clears it through a framebuffer of its own
	// and the bound one stays as it is.
	if ( slot < 0 )
		return -1;
	const uint32_t width = texture->LevelWidth( level ), height = texture->LevelHeight( level );
	const auto sameSize = [&]( const Texture2D *other, uint32_t otherLevel ) {
		return other->LevelWidth( otherLevel ) == width && other->LevelHeight( otherLevel ) == height &&
			   other->desc.SampleDesc.Count == texture->desc.SampleDesc.Count;
	};
	for ( const auto &r : rtv_ )
		if ( r && !sameSize( r->texture.get(), r->mip() ) )
			return -1;
	if ( dsv_ && !sameSize( dsv_->texture.get(), dsv_->mip() ) )
		return -1;
	// Makes the set the current draw framebuffer, since the glClearBuffer calls of both callers
	// act on whatever is bound. The dirty bit can go because the targets now match the recorded
	// ones.
	ApplyTargets();
	dirty_ &= ~kDirtyTargets;
	return slot;
}

// Hands out CPU memory and makes no GL call: buffers give their shadow copy, textures their CPU
// store. Data written there reaches GL in Unmap for dynamic resources, or through CopyResource for
// staging ones. The output is cleared early, so the failures after that point leave a null pointer
// in it.
HRESULT DeviceContext::Map( ID3D11Resource *resource, UINT sub, D3D11_MAP type, UINT, D3D11_MAPPED_SUBRESOURCE *out ) {
	LogCall( "Map" );
	AssertMainThread();
	if ( !out )
		return E_INVALIDARG;
	*out = {};
	if ( MapFailsForTest( type ) )
		return E_OUTOFMEMORY;
	// Every type other than READ counts as writing, and READ_WRITE counts as both, so it needs
	// both CPU access flags.
	const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
	const bool writes = type != D3D11_MAP_READ;
	if ( Buffer *b = AsBuffer( resource ) ) {
		if ( sub != 0 || b->mapped )
			return E_INVALIDARG;
		if ( ( reads && !( b->desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ ) ) ||
			 ( writes && !( b->desc.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE ) ) )
			return E_INVALIDARG;
		// A dynamic buffer accepts only the two write-only types. With NO_OVERWRITE the caller
		// gets the same shadow back, so the parts written earlier are still there when Unmap
		// uploads the whole buffer.
		if ( b->desc.Usage == D3D11_USAGE_DYNAMIC && type != D3D11_MAP_WRITE_DISCARD && type != D3D11_MAP_WRITE_NO_OVERWRITE )
			return E_INVALIDARG;
		if ( b->shadow.empty() )
			return E_INVALIDARG;
		b->mapped = true;
		out->pData = b->shadow.data();
		out->RowPitch = out->DepthPitch = b->desc.ByteWidth;
		return S_OK;
	}
	if ( Texture2D *t = AsTexture( resource ) ) {
		// mappedLevel is -1 while nothing is mapped, so one texture can have a single level mapped
		// at a time. The subresource number is used directly as the mip level.
		if ( sub >= t->levelOffset.size() || t->mappedLevel >= 0 )
			return E_INVALIDARG;
		if ( ( reads && !( t->desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ ) ) ||
			 ( writes && !( t->desc.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE ) ) )
			return E_INVALIDARG;
		if ( t->desc.Usage == D3D11_USAGE_DYNAMIC && type != D3D11_MAP_WRITE_DISCARD )
			return E_INVALIDARG;
		t->mappedLevel = static_cast<int>( sub );
		// The levels lie one after another in a single allocation. The caller has to step by
		// RowPitch from row to row and not by a row size worked out from the width.
		out->pData = t->cpu.data() + t->levelOffset[sub];
		out->RowPitch = t->levelPitch[sub];
		out->DepthPitch = t->levelPitch[sub] * RowCount( *t->format, t->LevelHeight( sub ) );
		return S_OK;
	}
	return E_INVALIDARG;
}

void DeviceContext::Unmap( ID3D11Resource *resource, UINT sub ) {
	LogCall( "Unmap" );
	AssertMainThread();
	if ( Buffer *b = AsBuffer( resource ) ) {
		if ( !b->mapped || sub != 0 )
			return;
		b->mapped = false;
		// Re-specifying the store gives the GL buffer fresh memory, as WRITE_DISCARD promises, so
		// draws still queued with the old contents never make this upload wait.
		if ( b->desc.Usage == D3D11_USAGE_DYNAMIC )
			glNamedBufferData( b->name, b->desc.ByteWidth, b->shadow.data(), GL_STREAM_DRAW );
		return;
	}
	if ( Texture2D *t = AsTexture( resource ) ) {
		if ( t->mappedLevel != static_cast<int>( sub ) )
			return;
		// Only dynamic textures are uploaded, from level 0. A staging texture has nothing to send:
		// its CPU store is the resource, and a later CopyResource reads it.
		t->mappedLevel = -1;
		if ( t->desc.Usage == D3D11_USAGE_DYNAMIC )
			t->UploadLevel( 0, t->cpu.data(), t->levelPitch[0] );
	}
}

namespace {

// Default buffers have immutable GL storage without DYNAMIC_STORAGE_BIT (see CreateBuffer), so
// caller memory reaches them through a short-lived upload buffer and a GPU-side copy.
void UploadIntoBuffer( GLuint target, GLintptr offset, GLsizeiptr size, const void *data ) {
	// The upload buffer is created with its data and no access flags, as it only serves as a copy
	// source. Deleting it right after the copy is allowed; GL keeps the storage until the queued
	// copy has finished.
	GLuint upload = 0;
	glCreateBuffers( 1, &upload );
	glNamedBufferStorage( upload, size, data, 0 );
	glCopyNamedBufferSubData( upload, target, 0, offset, size );
	glDeleteBuffers( 1, &upload );
}

} // namespace

void DeviceContext::UpdateSubresource( ID3D11Resource *resource, UINT sub, const D3D11_BOX *box, const void *data, UINT, UINT ) {
	LogCall( "UpdateSubresource" );
	AssertMainThread();
	Buffer *b = AsBuffer( resource );
	if ( !b ) {
		SetLastError( "UpdateSubresource: only buffers are updated" );
		return;
	}
	if ( b->desc.Usage != D3D11_USAGE_DEFAULT || !b->name ) {
		SetLastError( "UpdateSubresource: the buffer is not a DEFAULT buffer" );
		return;
	}
	if ( sub != 0 || !data ) {
		SetLastError( "UpdateSubresource: a buffer has subresource 0 only and needs data" );
		return;
	}
	UINT left = 0, right = b->desc.ByteWidth;
	if ( box ) {
		// A buffer counts as one row and one slice, so the box must cover 0 to 1 in both of those
		// directions; only left and right, in bytes, select anything.
		if ( box->top != 0 || box->bottom != 1 || box->front != 0 || box->back != 1 || box->right > b->desc.ByteWidth ) {
			SetLastError( "UpdateSubresource: the box lies outside the buffer" );
			return;
		}
		// An empty box is valid and does nothing. Returning here also keeps a zero or wrapped size
		// away from the upload, where GL rejects a buffer of size 0.
		if ( box->left >= box->right )
			return;
		if ( ( b->desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER ) && ( box->left != 0 || box->right != b->desc.ByteWidth ) ) {
			SetLastError( "UpdateSubresource: a constant buffer is updated whole" );
			return;
		}
		left = box->left;
		right = box->right;
	}
	// The data pointer refers to the first byte of the box, not of the buffer. A box from 16 to 48
	// copies 32 bytes from the start of data to offset 16.
	UploadIntoBuffer( b->name, left, right - left, data );
}

namespace {

// Copies a multisampled texture into a single-sampled one of the same size and format.
void Resolve( const Texture2D &src, GLuint dst ) {
	AttachmentSet from, to;
	const bool depth = src.format->kind == FormatKind::Depth;
	( depth ? from.depth : from.color[0] ) = src.name;
	( depth ? to.depth : to.color[0] ) = dst;
	const GLuint readFbo = FindOrMakeFramebuffer( from ), drawFbo = FindOrMakeFramebuffer( to );
	// The scissor test would clip the blit to the last rectangle, so it is switched off first.
	// InvalidateFixedFunction at the end accounts for these direct changes.
	glDisable( GL_SCISSOR_TEST );
	glColorMaski( 0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
	glDepthMask( GL_TRUE );
	glNamedFramebufferReadBuffer( readFbo, depth ? GL_NONE : GL_COLOR_ATTACHMENT0 );
	const GLint w = static_cast<GLint>( src.desc.Width ), h = static_cast<GLint>( src.desc.Height );
	// Source and destination rectangles are equal, as GL requires when it resolves samples, and
	// depth blits must use GL_NEAREST.
	glBlitNamedFramebuffer( readFbo, drawFbo, 0, 0, w, h, 0, 0, w, h, depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT, GL_NEAREST );
	InvalidateFixedFunction();
}

} // namespace

// Copies between any mix of GL objects and CPU-side staging memory. A GL name of 0 marks a
// resource that lives only in its CPU store, and the branches below follow from which side has a
// name. Copying a resource onto itself, or a buffer to a texture, does nothing.
void DeviceContext::CopyResource( ID3D11Resource *dstResource, ID3D11Resource *srcResource ) {
	LogCall( "CopyResource" );
	AssertMainThread();
	if ( !dstResource || !srcResource || dstResource == srcResource )
		return;
	Buffer *db = AsBuffer( dstResource ), *sb = AsBuffer( srcResource );
	if ( db && sb ) {
		if ( db->desc.ByteWidth != sb->desc.ByteWidth )
			return;
		const GLsizeiptr size = db->desc.ByteWidth;
		// In order: GPU to GPU; read-back into the shadow, which waits until GL has finished
		// writing the source; upload from the shadow; and plain memory to memory. The equal sizes
		// checked above keep each of them in range.
		if ( db->name && sb->name ) {
			glCopyNamedBufferSubData( sb->name, db->name, 0, 0, size );
		} else if ( sb->name ) {
			glGetNamedBufferSubData( sb->name, 0, size, db->shadow.data() );
		} else if ( db->name ) {
			UploadIntoBuffer( db->name, 0, size, sb->shadow.data() );
		} else {
			db->shadow = sb->shadow;
		}
		return;
	}
	Texture2D *dt = AsTexture( dstResource ), *st = AsTexture( srcResource );
	if ( !dt || !st )
		return;
	if ( dt->desc.Width != st->desc.Width || dt->desc.Height != st->desc.Height || dt->desc.MipLevels != st->desc.MipLevels ||
		 dt->format->internalFormat != st->format->internalFormat ) {
		SetLastError( "CopyResource: the resources differ in size, levels or format" );
		return;
	}
	// A multisampled source first resolves into a single-sampled texture of the same format.
	GLuint source = st->name;
	GLuint resolved = 0;
	// A destination that is multisampled itself skips this, as glCopyImageSubData then copies the
	// samples directly. The temporary texture has one level, which suffices because multisampled
	// textures have no mip chain.
	if ( st->multisampled() && !dt->multisampled() ) {
		glCreateTextures( GL_TEXTURE_2D, 1, &resolved );
		glTextureStorage2D(
			resolved, 1, st->format->internalFormat, static_cast<GLsizei>( st->desc.Width ), static_cast<GLsizei>( st->desc.Height ) );
		Resolve( *st, resolved );
		source = resolved;
	}
	for ( uint32_t l = 0; l < dt->desc.MipLevels; ++l ) {
		const GLsizei w = static_cast<GLsizei>( dt->LevelWidth( l ) ), h = static_cast<GLsizei>( dt->LevelHeight( l ) );
		if ( dt->name && source ) {
			if ( dt->multisampled() == st->multisampled() || resolved )
				glCopyImageSubData( source, resolved ? GL_TEXTURE_2D : st->target, static_cast<GLint>( l ), 0, 0, 0, dt->name, dt->target,
					static_cast<GLint>( l ), 0, 0, 0, w, h, 1 );
		} else if ( source ) {
			// Read-back into staging memory: GL reads the top row first, as D3D stores it.
			if ( resolved ) {
				// The resolved image is read into a tightly packed array and then spread over the
				// destination rows. With 400-byte rows and a pitch of 512, row 2 moves from offset
				// 800 to 1024.
				const uint32_t rowBytes = RowBytes( *dt->format, dt->desc.Width );
				std::vector<uint8_t> tight( static_cast<size_t>( rowBytes ) * dt->desc.Height );
				glGetTextureImage( resolved, 0, dt->format->format, dt->format->type, static_cast<GLsizei>( tight.size() ), tight.data() );
				for ( uint32_t y = 0; y < dt->desc.Height; ++y )
					std::memcpy( &dt->cpu[dt->levelOffset[0] + static_cast<size_t>( y ) * dt->levelPitch[0]],
						&tight[static_cast<size_t>( y ) * rowBytes], rowBytes );
			} else {
				st->ReadLevel( l, dt->cpu.data() + dt->levelOffset[l], dt->levelPitch[l] );
			}
		} else if ( dt->name ) {
			dt->UploadLevel( l, st->cpu.data() + st->levelOffset[l], st->levelPitch[l] );
		} else {
			// Copies the store of all levels in one go, so further rounds of the loop only repeat
			// the same assignment.
			dt->cpu = st->cpu;
		}
	}
	if ( resolved ) {
		// Resolve left a framebuffer for the temporary texture in the cache. It has to be removed
		// before the texture is deleted, or a later texture that gets the same name would be
		// matched with it.
		ForgetTextureFramebuffers( resolved );
		glDeleteTextures( 1, &resolved );
	}
}

void DeviceContext::GenerateMips( ID3D11ShaderResourceView *view ) {
	LogCall( "GenerateMips" );
	AssertMainThread();
	auto *srv = static_cast<ShaderResourceView *>( view );
	// Only textures created with the GENERATE_MIPS flag qualify; for others the call is ignored,
	// as it is for a null view. Multisampled textures have no further levels to fill.
	if ( !srv || !( srv->texture->desc.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS ) || srv->texture->multisampled() )
		return;
	glGenerateTextureMipmap( srv->glTexture );
}

} // namespace d3dgl
