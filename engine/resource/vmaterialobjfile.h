#pragma once
// A node of a material pack's tree; its object, made on demand, is the entry's material.
#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vworld_datapackfile.h"

namespace VGE {

class VMaterialObjFile : public VWorld_DataPackFile<VMaterialObj> {
public:
	using VWorld_DataPackFile::VWorld_DataPackFile;
};

} // namespace VGE
