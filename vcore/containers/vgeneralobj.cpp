/*
 * Makes 64-bit class ids by hashing class names, and gives the root class its own id, computed
 * once and then kept.
 */
#include "vcore/containers/vgeneralobj.h"

#include "vcore/strings/vstring.h"

namespace VGE {

uint64_t MakeClassId( const char *className ) {
	const VString name( className );
	return name.GetHash();
}

uint64_t VGeneralObj::ClassId() {
	static const uint64_t id = MakeClassId( "VGeneralObj" );
	return id;
}

uint64_t VGeneralObj::GetClassId() const {
	return ClassId();
}

VGeneralObj::~VGeneralObj() = default;

} // namespace VGE
