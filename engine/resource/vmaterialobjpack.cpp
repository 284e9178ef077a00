/*
 * Instantiates the shared data pack template for material packs and supplies the signature their
 * files carry.
 */
#include "engine/resource/vmaterialobjpack.h"

#include "engine/resource/vworld_datapack_impl.h"

namespace VGE {

template class VWorld_DataPack<VMaterialObjPack, VMaterialObjFile>;

namespace {

// Listed as single characters, not a string literal, so sizeof gives 5 with no terminating zero
// counted.
const uint8_t kSignature[5] = { 'V', 'L', '.', 'M', 'P' };

} // namespace

VMaterialObjPack::VMaterialObjPack( VWeakRef<VWorld> world, const VString &path ) : VWorld_DataPack( std::move( world ), path ) {
}

const uint8_t *VMaterialObjPack::GetSignature() const {
	return kSignature;
}

uint32_t VMaterialObjPack::GetSignatureLength() const {
	return sizeof( kSignature );
}

} // namespace VGE
