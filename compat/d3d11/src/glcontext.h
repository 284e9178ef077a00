// The layer's one GL 4.5 core context (EGL, shared by every device) and the GL state the
// layer last set on it, so that draws change only what differs.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>

namespace d3dgl {

constexpr uint32_t kMaxTextureUnits = 192;
constexpr uint32_t kMaxUboBindings = 30;
constexpr uint32_t kMaxRenderTargets = 8;

// Every layer object gets a serial number that is never reused, so that a cache entry can never
// match a new object that happens to get a freed address or GL name.
uint64_t NextSerial();

// What the layer believes is bound in GL. State objects are identified by serial (0: D3D's
// default for NULL); `owner` is the device context whose draw applied them (a draw from another
// device context re-applies everything).
struct GlState {
	const void *owner = nullptr;
	GLuint program = 0;
	GLuint vao = 0;
	GLuint drawFbo = 0;
	GLuint texture[kMaxTextureUnits] = {};
	GLuint sampler[kMaxTextureUnits] = {};
	GLuint ubo[kMaxUboBindings] = {};
	uint64_t rasterizer = ~0ull;
	uint64_t blend = ~0ull;
	float blendFactor[4] = { -1, -1, -1, -1 };
	uint32_t sampleMask = 0;
	uint64_t depthStencil = ~0ull;
	uint32_t stencilRef = 0xFFFFFFFFu;
	float viewport[6] = { -1, -1, -1, -1, -1, -1 };
	int scissor[4] = { -1, -1, -1, -1 };
	int patchVertices = 0;
	uint32_t drawsSinceFlush = 0;
};

// Draws submitted to GL between two glFlush calls at most.
constexpr uint32_t kDrawsPerFlush = 64;

// Makes the context exist and current on this thread (the first call defines the main thread).
// False, with a reason, when EGL or GL 4.5 core is not available.
bool EnsureGl( std::string *error = nullptr );
// True once EnsureGl succeeded.
bool GlReady();
GlState &State();
// Forgets everything in State() (after another GL user drew).
void InvalidateState();
// Forgets the fixed-function state only (after a clear or blit forced masks and scissor).
void InvalidateFixedFunction();
// Drops every cache entry that names a GL object about to be deleted.
void ForgetTexture( GLuint name );
void ForgetBuffer( GLuint name );
void ForgetSampler( GLuint name );
void ForgetProgram( GLuint name );
void ForgetVertexArray( GLuint name );
void ForgetFramebuffer( GLuint name );
// Debug builds: aborts when called off the thread that created the context.
void AssertMainThread();

// Objects the layer binds in place of NULL: zero-filled textures (2D float, 2D multisample, 2D
// unsigned), a zero-filled uniform buffer of 64 KiB, a VAO without attributes, a sampler with
// D3D's default description.
GLuint NullTexture2D();
GLuint NullTextureMS();
GLuint ZeroUniformBuffer();
GLuint EmptyVertexArray();
GLuint DefaultSampler();

// Window surfaces (one per swap chain); `window` is an X11 window id. 0 when the layer runs on
// a display without X11 or the surface cannot be made.
void *CreateWindowSurface( unsigned long window, std::string *error );
void DestroyWindowSurface( void *surface );
// Makes `surface` (nullptr: none) current with the shared context; returns false on failure.
bool MakeCurrent( void *surface );
bool SwapBuffers( void *surface, int interval );
// Right after MakeCurrent or SwapBuffers failed: true when EGL reported the context itself lost
// (rather than the surface or its window).
bool FailureLostContext();
// The window's size in pixels (false when it cannot be queried).
bool WindowSize( unsigned long window, unsigned *width, unsigned *height );

} // namespace d3dgl
