#pragma once
// Log lines of the back end. Its lines name the back end's own source names ("physics_scene",
// ...) rather than file paths, so a log reads the same whatever the build's folder layout.
#include "vcore/logs/vlog.h"

#define VPHYSX_LOG( level, source, format, ... ) \
	::VGE::LogWrite( ( level ), ::VGE::FormatLogLine( u"%s:%d %s " format, ( source ), __LINE__, \
									::VGE::LogFunctionName( __PRETTY_FUNCTION__ ).text __VA_OPT__(, ) __VA_ARGS__ ) )
