/*
 * Compiles the pack template for shaders and supplies the signature through two overrides.
 */
#include "engine/resource/vshaderobjpack.h"

#include "engine/resource/vworld_datapack_impl.h"

namespace VGE {

template class VWorld_DataPack<VShaderObjPack, VShaderObjFile>;

namespace {

const uint8_t kShaderPackSignature[5] = { 'V', 'L', '.', 'S', 'P' };

} // namespace

VShaderObjPack::VShaderObjPack( VWeakRef<VWorld> world, const VString &path ) : VWorld_DataPack( std::move( world ), path ) {
}

const uint8_t *VShaderObjPack::GetSignature() const {
	return kShaderPackSignature;
}

// The array has no terminating zero, so sizeof gives exactly the 5 signature bytes.
uint32_t VShaderObjPack::GetSignatureLength() const {
	return sizeof( kShaderPackSignature );
}

} // namespace VGE
