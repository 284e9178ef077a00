#include "engine/resource/vshaderobjfile.h"

#include <new>
#include <utility>

#include "engine/resource/vshaderobj.h"

namespace VGE {

// The pack reference given here is only the node's first owner; the pack base sets the node's
// own pack when it links it into the tree.
VShaderObjFile::VShaderObjFile( VWeakRef<VWorld> world, VWeakRef<VATDataPack> owner ) : world( std::move( world ) ) {
	pack = std::move( owner );
}

VStrongRef<VATDataPackVFile> VShaderObjFile::CreateObject() {
	return VStrongRef<VATDataPackVFile>( new ( std::nothrow ) VShaderObj( world, GetPackRef(), VStrongRef<VATDataPackFile>( LockSelf() ) ) );
}

} // namespace VGE
