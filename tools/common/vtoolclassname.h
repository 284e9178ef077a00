#pragma once
// The name of a scene object class from its class id, for the tools that list scene files: the
// classes the engine writes into them, else the id in hexadecimal. Header only: each tool is one
// program.
#include <cstdint>
#include <cstdio>
#include <string>

#include "vcore/containers/vgeneralobj.h"

namespace VGE::Tools {

inline std::string ClassName( uint64_t classId ) {
	static const char *const names[] = { "VBasicObj", "VTransformObj", "VBoneObj", "VLayerObj", "VLightObj", "VAmbientLightObj",
		"VDirectionalLightObj", "VOmniLightObj", "VSpotLightObj", "VCameraObj", "VComplexObj", "VWorldMap", "VRefObj", "VGeometryObj",
		"VMGeometryObj", "VParticleGeometryObj", "VPathfindingGeometryObj" };
	for ( const char *name : names ) {
		if ( MakeClassId( name ) == classId ) {
			return name;
		}
	}
	char text[32];
	snprintf( text, sizeof( text ), "class %016llx", static_cast<unsigned long long>( classId ) );
	return text;
}

} // namespace VGE::Tools
