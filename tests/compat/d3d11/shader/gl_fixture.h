// A headless GL 4.5 core context (EGL, surfaceless Mesa) and helpers to build programs from
// HLSL through the layer's translation, draw into small targets and read them back.
#pragma once

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shader/translate.h"

class GlShaderTest : public ::testing::Test {
protected:
	void SetUp() override;

	struct Stage {
		std::string hlsl;
		const char *profile;
	};
	// Compiles each stage with D3DCompile, translates it (a domain stage with the hull stage's
	// modes) and links one GL program. Fails the test and returns 0 on any error.
	GLuint BuildProgram( const std::vector<Stage> &stages, std::vector<d3dgl::TranslatedShader> *infos = nullptr );

	// A w x h colour target of `internalFormat`, bound for drawing with viewport and D3D clip
	// conventions set.
	GLuint MakeTarget( int w, int h, GLenum internalFormat );
	std::vector<uint32_t> ReadUint4( int w, int h );
	std::vector<float> ReadFloat4( int w, int h );

	GLuint vao_ = 0;
};
