#pragma once
// A node of a world's pack file (shader packs, material packs); its object, made on demand,
// is a new O of the node's world, pack and the node itself.
#include <new>
#include <utility>

#include "vcore/vatdatapackfile.h"
#include "vcore/vweakref.h"

namespace VGE {

class VWorld;

template <typename O>
class VWorld_DataPackFile : public VATDataPackFile {
public:
	// The pack reference given here is only the node's first owner; the pack base sets the
	// node's own pack when it links it into the tree.
							VWorld_DataPackFile( VWeakRef<VWorld> world, VWeakRef<VATDataPack> owner ) : world( std::move( world ) ) {
								pack = std::move( owner );
							}
							~VWorld_DataPackFile() override = default;

	VStrongRef<VATDataPackVFile> CreateObject() override {
		return VStrongRef<VATDataPackVFile>( new ( std::nothrow ) O( world, GetPackRef(), VStrongRef<VATDataPackFile>( LockSelf() ) ) );
	}

private:
	VWeakRef<VWorld>		world;
};

} // namespace VGE
