/*
 * Brings up one headless OpenGL context for the whole test process and gives each test the steps
 * from HLSL text to pixels. SetUp needs the shared context and fails the test with the stored
 * reason when there is none. A test then builds a program, makes a target, draws, and reads the
 * result back. Drawing and reading both act on the framebuffer that the last MakeTarget call left
 * bound, so the target must come before them.
 */
#include "gl_fixture.h"

#include "shader_helpers.h"

namespace {

struct Egl {
	EGLDisplay display = EGL_NO_DISPLAY;
	EGLContext context = EGL_NO_CONTEXT;
	std::string error;
};

// The static is filled on the first call and reused by later tests. A failed attempt is kept too:
// the context stays EGL_NO_CONTEXT and error says which step stopped it, so later tests fail alike
// without a retry.
Egl &Context() {
	static Egl egl = [] {
		Egl e;
		auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>( eglGetProcAddress( "eglGetPlatformDisplayEXT" ) );
		if ( !getDisplay ) {
			e.error = "no eglGetPlatformDisplayEXT";
			return e;
		}
		e.display = getDisplay( EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr );
		EGLint major = 0, minor = 0;
		if ( e.display == EGL_NO_DISPLAY || !eglInitialize( e.display, &major, &minor ) || !eglBindAPI( EGL_OPENGL_API ) ) {
			e.error = "no surfaceless EGL display";
			return e;
		}
		// A surface type mask of 0 asks for no surface support. The default is EGL_WINDOW_BIT,
		// which a display without surfaces may not be able to satisfy.
		const EGLint configAttribs[] = { EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE };
		EGLConfig config = nullptr;
		EGLint count = 0;
		if ( !eglChooseConfig( e.display, configAttribs, &config, 1, &count ) || count < 1 ) {
			e.error = "no EGL config for OpenGL";
			return e;
		}
		const EGLint contextAttribs[] = { EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
			EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE };
		e.context = eglCreateContext( e.display, config, EGL_NO_CONTEXT, contextAttribs );
		if ( e.context == EGL_NO_CONTEXT || !eglMakeCurrent( e.display, EGL_NO_SURFACE, EGL_NO_SURFACE, e.context ) ) {
			e.error = "no GL 4.5 core context";
			// The context may exist and still fail to become current. Clearing the handle lets
			// SetUp's one comparison cover both failures.
			e.context = EGL_NO_CONTEXT;
		}
		return e;
	}();
	return egl;
}

GLenum GlStage( d3dgl::Stage s ) {
	switch ( s ) {
	case d3dgl::Stage::Vertex:
		return GL_VERTEX_SHADER;
	case d3dgl::Stage::Hull:
		return GL_TESS_CONTROL_SHADER;
	case d3dgl::Stage::Domain:
		return GL_TESS_EVALUATION_SHADER;
	case d3dgl::Stage::Geometry:
		return GL_GEOMETRY_SHADER;
	case d3dgl::Stage::Pixel:
		return GL_FRAGMENT_SHADER;
	}
	return GL_VERTEX_SHADER;
}

} // namespace

void GlShaderTest::SetUp() {
	Egl &egl = Context();
	ASSERT_NE( egl.context, EGL_NO_CONTEXT ) << egl.error;
	// A core profile refuses to draw without a bound vertex array object, even when the shaders
	// use no attributes.
	if ( !vao_ )
		glCreateVertexArrays( 1, &vao_ );
	glBindVertexArray( vao_ );
	glClipControl( GL_UPPER_LEFT, GL_ZERO_TO_ONE );
}

GLuint GlShaderTest::BuildProgram( const std::vector<Stage> &stages, std::vector<d3dgl::TranslatedShader> *infos ) {
	std::vector<d3dgl::TranslatedShader> translated;
	for ( const Stage &s : stages ) {
		CompileResult r = CompileHlslText( s.hlsl, s.profile );
		EXPECT_EQ( r.hr, S_OK ) << s.profile << ":\n" << r.messages;
		if ( FAILED( r.hr ) )
			return 0;
		d3dgl::TranslatedShader t;
		std::string error;
		const d3dgl::TranslatedShader *hull = nullptr;
		// The pointer refers into translated, whose elements may move at the next push_back, so it
		// is used for this iteration only. A hull stage must therefore precede its domain stage in
		// the list.
		for ( const auto &other : translated )
			if ( other.stage == d3dgl::Stage::Hull )
				hull = &other;
		bool ok = d3dgl::TranslateToGlsl( r.code.data(), r.code.size(), t, error, hull );
		EXPECT_TRUE( ok ) << s.profile << ": " << error;
		if ( !ok )
			return 0;
		translated.push_back( std::move( t ) );
	}
	GLuint program = glCreateProgram();
	for ( const auto &t : translated ) {
		GLuint sh = glCreateShader( GlStage( t.stage ) );
		const char *text = t.glsl.c_str();
		glShaderSource( sh, 1, &text, nullptr );
		glCompileShader( sh );
		GLint ok = 0;
		glGetShaderiv( sh, GL_COMPILE_STATUS, &ok );
		if ( !ok ) {
			char log[4096] = {};
			glGetShaderInfoLog( sh, sizeof log, nullptr, log );
			ADD_FAILURE() << "GLSL does not compile: " << log << "\n" << t.glsl;
			return 0;
		}
		glAttachShader( program, sh );
		// The attached shader is only marked for deletion here and lives on until the program lets
		// go of it.
		glDeleteShader( sh );
	}
	glLinkProgram( program );
	GLint linked = 0;
	glGetProgramiv( program, GL_LINK_STATUS, &linked );
	if ( !linked ) {
		char log[4096] = {};
		glGetProgramInfoLog( program, sizeof log, nullptr, log );
		std::string all;
		for ( const auto &t : translated )
			all += t.glsl + "\n----\n";
		ADD_FAILURE() << "program does not link: " << log << "\n" << all;
		return 0;
	}
	if ( infos )
		*infos = std::move( translated );
	return program;
}

GLuint GlShaderTest::MakeTarget( int w, int h, GLenum internalFormat ) {
	GLuint tex = 0, fbo = 0;
	glCreateTextures( GL_TEXTURE_2D, 1, &tex );
	glTextureStorage2D( tex, 1, internalFormat, w, h );
	glCreateFramebuffers( 1, &fbo );
	glNamedFramebufferTexture( fbo, GL_COLOR_ATTACHMENT0, tex, 0 );
	EXPECT_EQ( glCheckNamedFramebufferStatus( fbo, GL_FRAMEBUFFER ), static_cast<GLenum>( GL_FRAMEBUFFER_COMPLETE ) );
	glBindFramebuffer( GL_FRAMEBUFFER, fbo );
	glViewport( 0, 0, w, h );
	// An integer target has to be cleared with the unsigned integer call, as the float one does
	// not apply to it.
	if ( internalFormat == GL_RGBA32UI ) {
		const GLuint zero[4] = { 0, 0, 0, 0 };
		glClearBufferuiv( GL_COLOR, 0, zero );
	} else {
		const GLfloat zero[4] = { 0, 0, 0, 0 };
		glClearBufferfv( GL_COLOR, 0, zero );
	}
	return fbo;
}

std::vector<uint32_t> GlShaderTest::ReadUint4( int w, int h ) {
	// Four components per pixel, rows packed: component c of pixel (x, y) is at (y * w + x) * 4 +
	// c.
	std::vector<uint32_t> px( static_cast<size_t>( w ) * h * 4 );
	glReadPixels( 0, 0, w, h, GL_RGBA_INTEGER, GL_UNSIGNED_INT, px.data() );
	return px;
}

std::vector<float> GlShaderTest::ReadFloat4( int w, int h ) {
	std::vector<float> px( static_cast<size_t>( w ) * h * 4 );
	glReadPixels( 0, 0, w, h, GL_RGBA, GL_FLOAT, px.data() );
	return px;
}
