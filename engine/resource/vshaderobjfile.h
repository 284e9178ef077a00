#pragma once
// A node of a shader pack's tree; its object, made on demand, is the entry's shader.
#include "vcore/vatdatapackfile.h"
#include "vcore/vweakref.h"

namespace VGE {

class VWorld;

class VShaderObjFile : public VATDataPackFile {
public:
							VShaderObjFile( VWeakRef<VWorld> world, VWeakRef<VATDataPack> pack );
							~VShaderObjFile() override = default;

	VStrongRef<VATDataPackVFile> CreateObject() override;              // a new VShaderObj of this node

private:
	VWeakRef<VWorld>		world;
};

} // namespace VGE
