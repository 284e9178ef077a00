#pragma once
// A node of a world's pack file (shader packs, material packs); its object, made on demand,
// is a new O of the node's world, pack and the node itself.
#include <new>
#include <utility>

#include "vcore/files/vatdatapackfile.h"
#include "vcore/refs/vweakref.h"

namespace VGE {

class VWorld;

template <typename O>
class VWorld_DataPackFile : public VATDataPackFile {
public:
	// The node has no pack until the pack base links it into the tree and sets itself as the
	// node's pack.
	explicit VWorld_DataPackFile( VWeakRef<VWorld> world ) : world( std::move( world ) ) {}
	~VWorld_DataPackFile() override = default;

	VStrongRef<VATDataPackVFile> CreateObject() override {
		return VStrongRef<VATDataPackVFile>( new ( std::nothrow ) O( world, GetPackRef(), LockSelfAs<VATDataPackFile>( this ) ) );
	}

private:
	VWeakRef<VWorld> world;
};

} // namespace VGE
