#pragma once
// A path on a tool's command line is a shell path: UTF-8, and below the current folder unless it
// begins with '/'. An engine object joins its path to its world's root, so a tool hands it the
// absolute path. Header only: each tool is one program.
#include <filesystem>
#include <system_error>

#include "vcore/strings/vstring.h"

namespace VGE::Tools {

inline VString CommandLinePath( const char *argument ) {
	std::error_code error;
	const std::filesystem::path absolute = std::filesystem::absolute( argument, error );
	return VString::FromUtf8( error ? argument : absolute.c_str() );
}

} // namespace VGE::Tools
