/*
 * Creates a single EGL context for the whole process, with or without an X11 display, and
 * remembers what was last set on it. EnsureGl must succeed before the rest is useful: it runs
 * Initialise once, which picks a display, makes the context current, creates the fallback objects
 * and marks the cached state unknown. Window surfaces are then made current on that same context
 * by MakeCurrent and SwapBuffers. The Forget functions and the Invalidate functions keep the
 * cached state from claiming a binding that GL no longer has.
 */
#include "glcontext.h"

#include <epoxy/egl.h>
// X11 comes after EGL: eglplatform.h may pull Xlib in with its macros.
#include <X11/Xlib.h>

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace d3dgl {
namespace {

// Process-wide EGL handles, filled in by Initialise. A null `x11` means the layer runs
// surfaceless, and the window functions test it for that.
struct Egl {
	EGLDisplay display = EGL_NO_DISPLAY;
	EGLContext context = EGL_NO_CONTEXT;
	EGLConfig windowConfig = nullptr;
	// EGL_NO_SURFACE here does not mean that no context is current: the context stays current
	// without a surface.
	EGLSurface current = EGL_NO_SURFACE;
	Display *x11 = nullptr;
	bool ready = false;
	std::string failure;
	std::thread::id mainThread;
	GLuint nullTex2D = 0, nullTexMS = 0, zeroUbo = 0, emptyVao = 0, defaultSampler = 0;
	// The interval last set for the current surface; -1 means unknown, so the next swap sets it.
	int swapInterval = -1;
};

Egl &TheEgl() {
	static Egl egl;
	return egl;
}

GlState &TheState() {
	static GlState state;
	return state;
}

// Matches whole names only: strstr alone would also find a name that is the start of a longer one.
// A null list, as eglQueryString returns on failure, counts as having no extensions.
bool HasExtension( const char *list, const char *name ) {
	if ( !list )
		return false;
	size_t n = std::strlen( name );
	for ( const char *p = list; ( p = std::strstr( p, name ) ) != nullptr; p += n ) {
		if ( ( p == list || p[-1] == ' ' ) && ( p[n] == ' ' || p[n] == '\0' ) )
			return true;
	}
	return false;
}

bool Fail( Egl &egl, const std::string &why ) {
	egl.failure = why;
	return false;
}

// Needs the context to be current. The direct-state-access calls fill the objects without binding
// them.
void CreateSharedObjects( Egl &egl ) {
	static const uint8_t zeros[16] = {};
	glCreateTextures( GL_TEXTURE_2D, 1, &egl.nullTex2D );
	glTextureStorage2D( egl.nullTex2D, 1, GL_RGBA8, 1, 1 );
	glTextureSubImage2D( egl.nullTex2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, zeros );
	glCreateTextures( GL_TEXTURE_2D_MULTISAMPLE, 1, &egl.nullTexMS );
	glTextureStorage2DMultisample( egl.nullTexMS, 1, GL_RGBA8, 1, 1, GL_TRUE );
	const float clear[4] = { 0, 0, 0, 0 };
	// Multisample textures cannot be uploaded to, so this one is cleared instead.
	glClearTexImage( egl.nullTexMS, 0, GL_RGBA, GL_FLOAT, clear );

	std::vector<uint8_t> zeroBlock( 65536, 0 );
	glCreateBuffers( 1, &egl.zeroUbo );
	// With flags of 0 the contents can't be changed later through buffer updates or mapping, which
	// keeps the shared block zero. GL copies the data, so the vector may go.
	glNamedBufferStorage( egl.zeroUbo, static_cast<GLsizeiptr>( zeroBlock.size() ), zeroBlock.data(), 0 );
	glCreateVertexArrays( 1, &egl.emptyVao );

	// D3D's default sampler: trilinear, clamp, border white, all LODs.
	glCreateSamplers( 1, &egl.defaultSampler );
	glSamplerParameteri( egl.defaultSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR );
	glSamplerParameteri( egl.defaultSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR );
	glSamplerParameteri( egl.defaultSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE );
	glSamplerParameteri( egl.defaultSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE );
	glSamplerParameteri( egl.defaultSampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE );
	const float white[4] = { 1, 1, 1, 1 };
	glSamplerParameterfv( egl.defaultSampler, GL_TEXTURE_BORDER_COLOR, white );
}

// Xlib's default handler ends the process on any error, e.g. a stale window id; the layer
// reports such failures through its own results instead.
int IgnoreXError( Display *, XErrorEvent * ) {
	return 0;
}

bool Initialise( Egl &egl ) {
	auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>( eglGetProcAddress( "eglGetPlatformDisplayEXT" ) );
	if ( !getPlatformDisplay )
		return Fail( egl, "EGL has no eglGetPlatformDisplayEXT" );

	const char *displayName = std::getenv( "DISPLAY" );
	if ( displayName && *displayName ) {
		egl.x11 = XOpenDisplay( nullptr );
		// The handler applies to the whole process, including other Xlib connections.
		if ( egl.x11 )
			XSetErrorHandler( IgnoreXError );
		if ( egl.x11 )
			egl.display = getPlatformDisplay( EGL_PLATFORM_X11_KHR, egl.x11, nullptr );
	}
	EGLint major = 0, minor = 0;
	if ( egl.display != EGL_NO_DISPLAY && !eglInitialize( egl.display, &major, &minor ) ) {
		egl.display = EGL_NO_DISPLAY;
	}
	// Reached when DISPLAY is unset or the X server or its EGL display failed. `x11` must be null
	// from here on, so that later window calls fail cleanly rather than use a closed connection.
	if ( egl.display == EGL_NO_DISPLAY ) {
		if ( egl.x11 ) {
			XCloseDisplay( egl.x11 );
			egl.x11 = nullptr;
		}
		egl.display = getPlatformDisplay( EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr );
		if ( egl.display == EGL_NO_DISPLAY || !eglInitialize( egl.display, &major, &minor ) )
			return Fail( egl, "no EGL display (neither X11 nor surfaceless)" );
	}
	if ( !eglBindAPI( EGL_OPENGL_API ) )
		return Fail( egl, "EGL cannot bind the OpenGL API" );
	const char *extensions = eglQueryString( egl.display, EGL_EXTENSIONS );
	// Required because the context is made current below without any surface.
	if ( !HasExtension( extensions, "EGL_KHR_surfaceless_context" ) )
		return Fail( egl, "EGL lacks EGL_KHR_surfaceless_context" );

	EGLConfig config = nullptr;
	if ( egl.x11 ) {
		const EGLint windowAttribs[] = { EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
			EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE };
		EGLint count = 0;
		if ( eglChooseConfig( egl.display, windowAttribs, &config, 1, &count ) && count > 0 )
			egl.windowConfig = config;
	}
	// A context made without a config can be used with surfaces of differing configs, which lets
	// CreateWindowSurface pick one per window. Otherwise the context is tied to the config chosen
	// here.
	const bool noConfig = HasExtension( extensions, "EGL_KHR_no_config_context" );
	if ( !noConfig && !config ) {
		// A surface type of 0 accepts configs that support no window; leaving the attribute out
		// would ask for window support.
		const EGLint anyAttribs[] = { EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE };
		EGLint count = 0;
		if ( !eglChooseConfig( egl.display, anyAttribs, &config, 1, &count ) || count == 0 )
			return Fail( egl, "no EGL config for OpenGL" );
	}
	const EGLint contextAttribs[] = { EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
		EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE };
	egl.context = eglCreateContext( egl.display, noConfig ? EGL_NO_CONFIG_KHR : config, EGL_NO_CONTEXT, contextAttribs );
	if ( egl.context == EGL_NO_CONTEXT )
		return Fail( egl, "EGL cannot create a GL 4.5 core context" );
	if ( !eglMakeCurrent( egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl.context ) )
		return Fail( egl, "EGL cannot make the context current" );
	// epoxy reports the version as major * 10 + minor, so 4.5 is 45.
	if ( epoxy_gl_version() < 45 )
		return Fail( egl, "the GL context is older than 4.5" );

	egl.mainThread = std::this_thread::get_id();
	// Gives clip space D3D's conventions: an upper-left origin and depth from 0 to 1.
	glClipControl( GL_UPPER_LEFT, GL_ZERO_TO_ONE );
	// Rows are tightly packed, as RowBytes computes them. At GL's default alignment of 4, a 3-byte
	// row of R8 pixels would be read as 4 bytes and the following rows would shift.
	glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
	glPixelStorei( GL_PACK_ALIGNMENT, 1 );
	CreateSharedObjects( egl );
	InvalidateState();
	// Set last, so `ready` implies that the context, the main thread id and the shared objects all
	// exist.
	egl.ready = true;
	return true;
}

} // namespace

bool EnsureGl( std::string *error ) {
	Egl &egl = TheEgl();
	static std::once_flag once;
	// Runs once per process, and a failure is final: later calls return false with the same stored
	// reason instead of trying again.
	std::call_once( once, [&egl] { Initialise( egl ); } );
	if ( !egl.ready && error )
		*error = egl.failure;
	if ( egl.ready )
		AssertMainThread();
	return egl.ready;
}

bool GlReady() {
	return TheEgl().ready;
}

GlState &State() {
	return TheState();
}

void InvalidateState() {
	GlState &s = TheState();
	// The defaults leave object names at 0, which is a real binding in GL, so the names are
	// overwritten below with a value that stands for unknown.
	s = GlState{};
	InvalidateFixedFunction();
	// Values nobody sets on purpose, so the first comparison always differs.
	s.program = s.vao = s.drawFbo = 0xFFFFFFFFu;
	for ( auto &t : s.texture )
		t = 0xFFFFFFFFu;
	for ( auto &t : s.sampler )
		t = 0xFFFFFFFFu;
	for ( auto &u : s.ubo )
		u = 0xFFFFFFFFu;
}

void InvalidateFixedFunction() {
	GlState &s = TheState();
	// Serial 0 stands for D3D's default state and NextSerial counts up from 1, so all ones can
	// mark the state as unknown.
	s.rasterizer = s.blend = s.depthStencil = ~0ull;
	s.stencilRef = 0xFFFFFFFFu;
	s.sampleMask = 0;
	for ( float &f : s.blendFactor )
		f = -1;
	for ( float &f : s.viewport )
		f = -1;
	for ( int &i : s.scissor )
		i = -1;
}

uint64_t NextSerial() {
	static std::atomic<uint64_t> next{ 1 };
	// Relaxed order is enough: the atomic increment alone makes the numbers unique, and nothing
	// else is published through them.
	return next.fetch_add( 1, std::memory_order_relaxed );
}

// GL may hand a deleted name out again. If texture 7 were deleted and a new one also became 7, a
// stale entry would make the new texture look bound and its bind would be skipped. All slots are
// searched because one texture can sit in several units.
void ForgetTexture( GLuint name ) {
	for ( GLuint &t : TheState().texture )
		if ( t == name )
			t = 0xFFFFFFFFu;
}
void ForgetBuffer( GLuint name ) {
	for ( GLuint &u : TheState().ubo )
		if ( u == name )
			u = 0xFFFFFFFFu;
}
void ForgetSampler( GLuint name ) {
	for ( GLuint &t : TheState().sampler )
		if ( t == name )
			t = 0xFFFFFFFFu;
}
void ForgetProgram( GLuint name ) {
	if ( TheState().program == name )
		TheState().program = 0xFFFFFFFFu;
}
void ForgetVertexArray( GLuint name ) {
	if ( TheState().vao == name )
		TheState().vao = 0xFFFFFFFFu;
}
void ForgetFramebuffer( GLuint name ) {
	if ( TheState().drawFbo == name )
		TheState().drawFbo = 0xFFFFFFFFu;
}

void AssertMainThread() {
#ifndef NDEBUG
	const Egl &egl = TheEgl();
	// Before initialisation has succeeded there is no main thread to compare with, so the check
	// passes on any thread.
	if ( egl.ready && std::this_thread::get_id() != egl.mainThread ) {
		std::fprintf( stderr, "d3d11: device or context call off the main thread\n" );
		std::abort();
	}
#endif
}

GLuint NullTexture2D() {
	return TheEgl().nullTex2D;
}
GLuint NullTextureMS() {
	return TheEgl().nullTexMS;
}
GLuint ZeroUniformBuffer() {
	return TheEgl().zeroUbo;
}
GLuint EmptyVertexArray() {
	return TheEgl().emptyVao;
}
GLuint DefaultSampler() {
	return TheEgl().defaultSampler;
}

// Returns the EGLSurface as a plain pointer, or null with a reason in `error`, which may itself be
// null. The surface is not made current here.
void *CreateWindowSurface( unsigned long window, std::string *error ) {
	Egl &egl = TheEgl();
	if ( !egl.ready || !egl.x11 ) {
		if ( error )
			*error = "the layer runs without an X11 display";
		return nullptr;
	}
	auto createSurface =
		reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>( eglGetProcAddress( "eglCreatePlatformWindowSurfaceEXT" ) );
	if ( !createSurface ) {
		if ( error )
			*error = "EGL has no eglCreatePlatformWindowSurfaceEXT";
		return nullptr;
	}
	// Prefer the config whose visual is the window's own.
	EGLConfig config = egl.windowConfig;
	XWindowAttributes attributes;
	// A stale window id shows up here as a return of 0; this relies on IgnoreXError, as Xlib's
	// default handler would end the process.
	if ( XGetWindowAttributes( egl.x11, static_cast<Window>( window ), &attributes ) == 0 ) {
		if ( error )
			*error = "not an X11 window";
		return nullptr;
	}
	const VisualID visual = XVisualIDFromVisual( attributes.visual );
	const EGLint windowAttribs[] = { EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE };
	EGLint count = 0;
	// The first call only counts the matching configs, and the second fetches them into a vector
	// of that size.
	eglChooseConfig( egl.display, windowAttribs, nullptr, 0, &count );
	std::vector<EGLConfig> configs( static_cast<size_t>( count > 0 ? count : 0 ) );
	if ( count > 0 && eglChooseConfig( egl.display, windowAttribs, configs.data(), count, &count ) ) {
		for ( EGLint i = 0; i < count; ++i ) {
			EGLint id = 0;
			if ( eglGetConfigAttrib( egl.display, configs[i], EGL_NATIVE_VISUAL_ID, &id ) && static_cast<VisualID>( id ) == visual ) {
				config = configs[i];
				break;
			}
		}
	}
	// Still null only if no visual matched and Initialise found no window config either.
	if ( !config ) {
		if ( error )
			*error = "no EGL config for the window";
		return nullptr;
	}
	Window native = static_cast<Window>( window );
	// The platform form of this call takes a pointer to the window id, where the older
	// eglCreateWindowSurface takes the id itself.
	EGLSurface surface = createSurface( egl.display, config, &native, nullptr );
	if ( surface == EGL_NO_SURFACE ) {
		if ( error )
			*error = "EGL cannot create a window surface (error " + std::to_string( eglGetError() ) + ")";
		return nullptr;
	}
	return surface;
}

void DestroyWindowSurface( void *surface ) {
	Egl &egl = TheEgl();
	if ( !surface || !egl.ready )
		return;
	// EGL postpones destroying a surface while it is current, so it is unbound first. That also
	// clears `current`, so a later surface with the same handle is not mistaken for one already
	// bound.
	if ( egl.current == surface )
		MakeCurrent( nullptr );
	eglDestroySurface( egl.display, static_cast<EGLSurface>( surface ) );
}

bool MakeCurrent( void *surface ) {
	Egl &egl = TheEgl();
	EGLSurface s = surface ? static_cast<EGLSurface>( surface ) : EGL_NO_SURFACE;
	if ( egl.current == s )
		return true;
	// On failure `current` keeps its old value, so the next call for this surface tries again.
	if ( !eglMakeCurrent( egl.display, s, s, egl.context ) )
		return false;
	egl.current = s;
	// The swap interval belongs to the surface, so the value remembered for the previous one no
	// longer applies.
	egl.swapInterval = -1;
	return true;
}

bool SwapBuffers( void *surface, int interval ) {
	Egl &egl = TheEgl();
	// Both the interval and the swap act on the current surface, so this has to come first.
	if ( !MakeCurrent( surface ) )
		return false;
	if ( egl.swapInterval != interval ) {
		eglSwapInterval( egl.display, interval );
		egl.swapInterval = interval;
	}
	// The result is kept because XSync must still run; that is an Xlib call and leaves the EGL
	// error for FailureLostContext to read.
	const bool ok = eglSwapBuffers( egl.display, static_cast<EGLSurface>( surface ) ) == EGL_TRUE;
	// The frame reaches the server on the layer's own connection; make it visible to other
	// clients (screenshots, the compositor) before Present returns.
	if ( egl.x11 )
		XSync( egl.x11, False );
	return ok;
}

bool FailureLostContext() {
	// eglGetError describes the latest EGL call and resets the error as it is read, so another EGL
	// call in between, or asking twice, loses the answer.
	return eglGetError() == EGL_CONTEXT_LOST;
}

bool WindowSize( unsigned long window, unsigned *width, unsigned *height ) {
	Egl &egl = TheEgl();
	if ( !egl.x11 )
		return false;
	XWindowAttributes attributes;
	// On failure the two outputs are left untouched, so callers must check the result before using
	// them.
	if ( XGetWindowAttributes( egl.x11, static_cast<Window>( window ), &attributes ) == 0 )
		return false;
	*width = static_cast<unsigned>( attributes.width );
	*height = static_cast<unsigned>( attributes.height );
	return true;
}

} // namespace d3dgl
