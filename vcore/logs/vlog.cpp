#include "vcore/logs/vlog.h"

#include <cstring>

#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"

namespace VGE {

namespace {

// This file's own path tells where the project's sources begin.
size_t ProjectPrefixLength() {
	static const size_t length = [] {
		const char *self = __FILE__;
		const char *tail = strstr( self, "vcore/logs/vlog.cpp" );
		return tail != nullptr ? static_cast<size_t>( tail - self ) : 0;
	}();
	return length;
}

} // namespace

const char *LogSourceName( const char *file ) {
	if ( file == nullptr ) {
		return "";
	}
	const size_t prefix = ProjectPrefixLength();
	if ( prefix > 0 && strncmp( file, __FILE__, prefix ) == 0 ) {
		return file + prefix;
	}
	// A path the compiler was given relative to the build folder (ccache's base_dir makes them
	// so) while this file's path is absolute (a unity build includes it by its absolute path):
	// the steps up to the source root are left out.
	while ( strncmp( file, "../", 3 ) == 0 ) {
		file += 3;
	}
	return file;
}

// The name is the token before the parameter list at bracket depth 0, so return types,
// parameters and template argument lists such as "[with int N = 4]" are left out.
VLogFunctionName LogFunctionName( const char *signature ) {
	VLogFunctionName result = {};
	if ( signature == nullptr ) {
		return result;
	}
	const size_t length = strlen( signature );
	int depth = 0;
	size_t open = length;
	for ( size_t i = 0; i < length; ++i ) {
		const char c = signature[i];
		if ( c == '<' ) {
			++depth;
		} else if ( c == '>' && depth > 0 ) {
			--depth;
		} else if ( c == '(' && depth == 0 ) {
			// "operator()" names its own parentheses
			if ( i >= 8 && strncmp( signature + i - 8, "operator", 8 ) == 0 && signature[i + 1] == ')' ) {
				i += 1;
				continue;
			}
			open = i;
			break;
		}
	}
	size_t start = 0;
	depth = 0;
	for ( size_t i = open; i > 0; --i ) {
		const char c = signature[i - 1];
		if ( c == '>' ) {
			++depth;
		} else if ( c == '<' && depth > 0 ) {
			--depth;
		} else if ( c == ' ' && depth == 0 ) {
			start = i;
			break;
		}
	}
	size_t count = open - start;
	if ( count >= sizeof( result.text ) ) {
		count = sizeof( result.text ) - 1;
	}
	memcpy( result.text, signature + start, count );
	result.text[count] = '\0';
	return result;
}

void LogWrite( uint8_t level, const VString &text ) {
	VLogManager *manager = GetLogManager();
	if ( manager != nullptr ) {
		manager->Write( level, text );
	}
}

} // namespace VGE
