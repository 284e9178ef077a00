#include "swapchain.h"

#include "d3dgl.h"

namespace d3dgl {
namespace {

unsigned long WindowId( HWND window ) {
	return static_cast<unsigned long>( reinterpret_cast<uintptr_t>( window ) );
}

bool SupportedBackBufferFormat( DXGI_FORMAT format ) {
	return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_R16G16B16A16_FLOAT ||
		   format == DXGI_FORMAT_R10G10B10A2_UNORM;
}

} // namespace

SwapChain::SwapChain( Device *device, const DXGI_SWAP_CHAIN_DESC &desc, void *surface )
	: device_( device ), desc_( desc ), surface_( surface ) {
	glCreateFramebuffers( 1, &readFbo_ );
}

SwapChain::~SwapChain() {
	ForgetFramebuffer( readFbo_ );
	glDeleteFramebuffers( 1, &readFbo_ );
	DestroyWindowSurface( surface_ );
}

HRESULT CreateSwapChain( Device *device, const DXGI_SWAP_CHAIN_DESC &desc, IDXGISwapChain **out ) {
	AssertMainThread();
	DXGI_SWAP_CHAIN_DESC d = desc;
	if ( !SupportedBackBufferFormat( d.BufferDesc.Format ) || d.SampleDesc.Count != 1 || d.BufferCount == 0 || d.BufferCount > 16 ) {
		SetLastError( "CreateSwapChain: unsupported format, sample count or buffer count" );
		return DXGI_ERROR_INVALID_CALL;
	}
	void *surface = nullptr;
	if ( d.OutputWindow ) {
		std::string why;
		surface = CreateWindowSurface( WindowId( d.OutputWindow ), &why );
		if ( !surface ) {
			SetLastError( "CreateSwapChain: " + why );
			return DXGI_ERROR_INVALID_CALL;
		}
		unsigned w = 0, h = 0;
		if ( ( d.BufferDesc.Width == 0 || d.BufferDesc.Height == 0 ) && WindowSize( WindowId( d.OutputWindow ), &w, &h ) ) {
			if ( d.BufferDesc.Width == 0 )
				d.BufferDesc.Width = w;
			if ( d.BufferDesc.Height == 0 )
				d.BufferDesc.Height = h;
		}
	}
	if ( d.BufferDesc.Width == 0 )
		d.BufferDesc.Width = 8;
	if ( d.BufferDesc.Height == 0 )
		d.BufferDesc.Height = 8;
	auto *chain = new SwapChain( device, d, surface );
	HRESULT hr = CreateBackBuffer( device, d.BufferDesc.Width, d.BufferDesc.Height, d.BufferDesc.Format, chain->backBuffer_ );
	if ( FAILED( hr ) ) {
		chain->Release();
		return hr;
	}
	*out = chain;
	return S_OK;
}

// A window surface that can no longer be drawn to is reported as D3D reports a lost device: the
// context lost as a reset, anything else (the window gone) as a removal. Nothing throws.
static HRESULT LostSurfaceResult() {
	return FailureLostContext() ? DXGI_ERROR_DEVICE_RESET : DXGI_ERROR_DEVICE_REMOVED;
}

HRESULT SwapChain::Present( UINT SyncInterval, UINT ) {
	AssertMainThread();
	if ( SyncInterval > 4 )
		return DXGI_ERROR_INVALID_CALL;
	HRESULT injected = S_OK;
	if ( PresentFailsForTest( &injected ) )
		return injected;
	if ( !surface_ ) {
		glFlush();
		return S_OK;
	}
	if ( !MakeCurrent( surface_ ) )
		return LostSurfaceResult();
	// The back buffer is stored top row first; the window's framebuffer bottom row first.
	const GLint w = static_cast<GLint>( backBuffer_->desc.Width ), h = static_cast<GLint>( backBuffer_->desc.Height );
	// A destroyed window does not make EGL fail (X errors are ignored), but it can no longer be
	// queried: the surface is lost.
	unsigned winW = 0, winH = 0;
	if ( !WindowSize( WindowId( desc_.OutputWindow ), &winW, &winH ) ) {
		SetLastError( "Present: the window is gone" );
		return DXGI_ERROR_DEVICE_REMOVED;
	}
	glNamedFramebufferTexture( readFbo_, GL_COLOR_ATTACHMENT0, backBuffer_->name, 0 );
	glNamedFramebufferReadBuffer( readFbo_, GL_COLOR_ATTACHMENT0 );
	glDisable( GL_SCISSOR_TEST );
	glDisable( GL_FRAMEBUFFER_SRGB );
	glBindFramebuffer( GL_DRAW_FRAMEBUFFER, 0 );
	State().drawFbo = 0;
	// A context first made current without a surface starts with no draw buffer on the window.
	glNamedFramebufferDrawBuffer( 0, GL_BACK );
	const bool sameSize = winW == static_cast<unsigned>( w ) && winH == static_cast<unsigned>( h );
	glBlitNamedFramebuffer( readFbo_, 0, 0, 0, w, h, 0, static_cast<GLint>( winH ), static_cast<GLint>( winW ), 0, GL_COLOR_BUFFER_BIT,
		sameSize ? GL_NEAREST : GL_LINEAR );
	InvalidateFixedFunction();
	if ( !SwapBuffers( surface_, static_cast<int>( SyncInterval ) ) )
		return LostSurfaceResult();
	return S_OK;
}

HRESULT SwapChain::GetBuffer( UINT Buffer, REFIID riid, void **ppSurface ) {
	if ( !ppSurface )
		return E_INVALIDARG;
	*ppSurface = nullptr;
	if ( Buffer != 0 )
		return DXGI_ERROR_INVALID_CALL;
	return backBuffer_->QueryInterface( riid, ppSurface );
}

HRESULT SwapChain::GetDesc( DXGI_SWAP_CHAIN_DESC *pDesc ) {
	if ( !pDesc )
		return E_INVALIDARG;
	*pDesc = desc_;
	return S_OK;
}

HRESULT SwapChain::ResizeBuffers( UINT BufferCount, UINT Width, UINT Height, DXGI_FORMAT NewFormat, UINT ) {
	AssertMainThread();
	if ( NewFormat == DXGI_FORMAT_UNKNOWN )
		NewFormat = desc_.BufferDesc.Format;
	if ( !SupportedBackBufferFormat( NewFormat ) || BufferCount > 16 )
		return DXGI_ERROR_INVALID_CALL;
	unsigned winW = 0, winH = 0;
	if ( ( Width == 0 || Height == 0 ) && desc_.OutputWindow && WindowSize( WindowId( desc_.OutputWindow ), &winW, &winH ) ) {
		if ( Width == 0 )
			Width = winW;
		if ( Height == 0 )
			Height = winH;
	}
	if ( Width == 0 )
		Width = desc_.BufferDesc.Width;
	if ( Height == 0 )
		Height = desc_.BufferDesc.Height;
	// Whoever still holds the old buffer keeps a valid texture; the chain moves on to a new one.
	Ref<Texture2D> fresh;
	HRESULT hr = CreateBackBuffer( static_cast<Device *>( device_.get() ), Width, Height, NewFormat, fresh );
	if ( FAILED( hr ) )
		return hr;
	backBuffer_ = fresh;
	if ( BufferCount != 0 )
		desc_.BufferCount = BufferCount;
	desc_.BufferDesc.Width = Width;
	desc_.BufferDesc.Height = Height;
	desc_.BufferDesc.Format = NewFormat;
	return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Another GL user on the layer's context
// ---------------------------------------------------------------------------------------------
namespace {

// GL_MESA_framebuffer_flip_y: a framebuffer object whose attachments are addressed bottom row
// first for rasterisation, viewport and scissor alike, as a window's framebuffer is.
constexpr GLenum kFramebufferFlipY = 0x8BBB;

// clang-format off
struct Foreign {
  Ref<IDXGISwapChain> chain;
  bool probed = false;
  bool flipY = false;  // the driver can address the back buffer bottom row first
  bool forceCopy = false;
  GLuint flipFbo = 0;
  // Without the flip: a bottom-row-first copy of the back buffer, drawn on and copied back.
  GLuint texture = 0, copyFbo = 0;
  GLint width = 0, height = 0;
  bool copied = false;
};
// clang-format on

Foreign &TheForeign() {
	static auto *foreign = new Foreign;
	return *foreign;
}

void FlipCopy( GLuint from, GLuint to, GLint w, GLint h ) {
	glDisable( GL_SCISSOR_TEST );
	glColorMask( GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
	glBlitNamedFramebuffer( from, to, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST );
}

bool ProbeFlipY( Foreign &f ) {
	if ( !epoxy_has_gl_extension( "GL_MESA_framebuffer_flip_y" ) )
		return false;
	glCreateFramebuffers( 1, &f.flipFbo );
	for ( int drained = 0; drained < 16 && glGetError() != GL_NO_ERROR; ++drained ) {
	}
	glNamedFramebufferParameteri( f.flipFbo, kFramebufferFlipY, GL_TRUE );
	GLint on = 0;
	glGetNamedFramebufferParameteriv( f.flipFbo, kFramebufferFlipY, &on );
	if ( glGetError() == GL_NO_ERROR && on == GL_TRUE ) {
		glNamedFramebufferDrawBuffer( f.flipFbo, GL_COLOR_ATTACHMENT0 );
		return true;
	}
	glDeleteFramebuffers( 1, &f.flipFbo );
	f.flipFbo = 0;
	return false;
}

// Without the flip the other user draws on a copy, turned over on the way in and out.
GLuint BeginCopy( Foreign &f, Texture2D *back, GLint w, GLint h ) {
	if ( !f.texture || f.width != w || f.height != h ) {
		if ( f.texture ) {
			glDeleteFramebuffers( 1, &f.copyFbo );
			glDeleteTextures( 1, &f.texture );
		}
		glCreateTextures( GL_TEXTURE_2D, 1, &f.texture );
		glTextureStorage2D( f.texture, 1, back->format->internalFormat, w, h );
		glCreateFramebuffers( 1, &f.copyFbo );
		glNamedFramebufferTexture( f.copyFbo, GL_COLOR_ATTACHMENT0, f.texture, 0 );
		f.width = w;
		f.height = h;
	}
	AttachmentSet set;
	set.color[0] = back->name;
	FlipCopy( FindOrMakeFramebuffer( set ), f.copyFbo, w, h );
	f.copied = true;
	return f.copyFbo;
}

} // namespace

void BeginForeignGL( IDXGISwapChain *swapChain ) {
	AssertMainThread();
	auto *chain = static_cast<SwapChain *>( swapChain );
	if ( !chain || !GlReady() )
		return;
	Foreign &f = TheForeign();
	f.chain.Reset( chain );
	MakeCurrent( chain->surface() );
	if ( !f.probed ) {
		f.flipY = ProbeFlipY( f );
		f.probed = true;
	}
	Texture2D *back = chain->backBuffer();
	const GLint w = static_cast<GLint>( back->desc.Width ), h = static_cast<GLint>( back->desc.Height );
	GLuint target = 0;
	if ( f.flipY && !f.forceCopy ) {
		// The back buffer is stored top row first; the flipped framebuffer shows it to the other user
		// bottom row first, scissor and viewport included, so it draws straight into it.
		glNamedFramebufferTexture( f.flipFbo, GL_COLOR_ATTACHMENT0, back->name, 0 );
		target = f.flipFbo;
		f.copied = false;
	} else {
		target = BeginCopy( f, back, w, h );
	}

	glClipControl( GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE );
	for ( GLenum cap : { GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_DEPTH_CLAMP, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
			  GL_POLYGON_OFFSET_POINT, GL_RASTERIZER_DISCARD, GL_SAMPLE_MASK, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_BLEND, GL_FRAMEBUFFER_SRGB,
			  GL_SCISSOR_TEST } )
		glDisable( cap );
	glColorMask( GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
	glDepthMask( GL_TRUE );
	glPolygonMode( GL_FRONT_AND_BACK, GL_FILL );
	glFrontFace( GL_CCW );
	glBlendEquation( GL_FUNC_ADD );
	glBindSampler( 0, 0 );
	glActiveTexture( GL_TEXTURE0 );
	glUseProgram( 0 );
	glBindVertexArray( 0 );
	glBindFramebuffer( GL_FRAMEBUFFER, target );
	glViewport( 0, 0, w, h );
	InvalidateState();
}

void EndForeignGL() {
	AssertMainThread();
	Foreign &f = TheForeign();
	if ( !f.chain )
		return;
	auto *chain = static_cast<SwapChain *>( f.chain.get() );
	if ( f.copied ) {
		AttachmentSet set;
		set.color[0] = chain->backBuffer()->name;
		FlipCopy( f.copyFbo, FindOrMakeFramebuffer( set ), f.width, f.height );
		f.copied = false;
	} else if ( f.flipFbo ) {
		// Holds no back buffer between sections: a resized chain frees its old one.
		glNamedFramebufferTexture( f.flipFbo, GL_COLOR_ATTACHMENT0, 0, 0 );
	}
	// Undo what the other user may have left that the layer never sets itself.
	glBindFramebuffer( GL_FRAMEBUFFER, 0 );
	glClipControl( GL_UPPER_LEFT, GL_ZERO_TO_ONE );
	glBindBuffer( GL_PIXEL_UNPACK_BUFFER, 0 );
	glBindBuffer( GL_PIXEL_PACK_BUFFER, 0 );
	glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
	glPixelStorei( GL_PACK_ALIGNMENT, 1 );
	glPixelStorei( GL_UNPACK_ROW_LENGTH, 0 );
	glPixelStorei( GL_PACK_ROW_LENGTH, 0 );
	glDisable( GL_FRAMEBUFFER_SRGB );
	glDisable( GL_PRIMITIVE_RESTART );
	glBindProgramPipeline( 0 );
	InvalidateState();
	f.chain.Reset( nullptr );
}

void SetForeignCopyForTest( bool copy ) {
	TheForeign().forceCopy = copy;
}

} // namespace d3dgl
