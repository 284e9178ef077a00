#pragma once
// A node of a shader pack's tree; its object, made on demand, is the entry's shader.
#include "engine/resource/vshaderobj.h"
#include "engine/resource/vworld_datapackfile.h"

namespace VGE {

class VShaderObjFile : public VWorld_DataPackFile<VShaderObj> {
public:
	using VWorld_DataPackFile::VWorld_DataPackFile;
};

} // namespace VGE
