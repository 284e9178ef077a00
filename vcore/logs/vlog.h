#pragma once
// Building and writing log lines. Every message begins with the source file, the line and the
// function ("%s:%d %s " in the wide format), followed by the message's own values:
//
//     VLOG( 3, "Failed to load %s.", path );   // a VString argument is passed as its text
//
// FormatLogLine is the same without the write, for callers that keep the text.
#include <cstdint>
#include <type_traits>

#include "vcore/strings/vstring.h"

namespace VGE {

// The source path relative to the project (the compiler gives the full path).
// clang-format off
const char *				LogSourceName( const char *file );

// The qualified function name taken from the compiler's full signature
// ("void VGE::VWorld::Update(float)" gives "VGE::VWorld::Update").
struct VLogFunctionName {
	char					text[256];
};
VLogFunctionName			LogFunctionName( const char *signature );

void						LogWrite( uint8_t level, const VString &text ); // to the core's log manager, when the core runs
// clang-format on

namespace LogDetail {
// A string argument goes into the line whole and readable (a name read from a file may hold a
// NUL, which would end it, or a lone surrogate); Arg takes the text of that temporary, which
// lives until the line is formatted.
inline VString Shown( const VString &value ) {
	return value.ToDisplayText();
}
template <typename T>
inline T Shown( T value ) requires( !std::is_class_v<T> ) {
	return value;
}
inline const char16_t *Arg( const VString &value ) {
	return value.GetData();
}
template <typename T>
inline T Arg( T value ) requires( !std::is_class_v<T> ) {
	return value;
}
} // namespace LogDetail

template <typename... Args>
VString FormatLogLine( const char16_t *format, const char *file, uint32_t line, const char *function, const Args &...args ) {
	const VString fileName( file );
	const VString functionName( function );
	VString text;
	text.FormatWide(
		format, fileName.GetData(), static_cast<int>( line ), functionName.GetData(), LogDetail::Arg( LogDetail::Shown( args ) )... );
	return text;
}

} // namespace VGE

#define VLOG_TEXT( format, ... ) \
	::VGE::FormatLogLine( u"%s:%d %s " format, ::VGE::LogSourceName( __FILE__ ), __LINE__, \
		::VGE::LogFunctionName( __PRETTY_FUNCTION__ ).text __VA_OPT__(, ) __VA_ARGS__ )
#define VLOG( level, format, ... ) ::VGE::LogWrite( ( level ), VLOG_TEXT( format __VA_OPT__(, ) __VA_ARGS__ ) )
