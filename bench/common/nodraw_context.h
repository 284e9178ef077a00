#pragma once
// A rendering context that makes no rendering objects and draws nothing: for benchmarks whose
// tools only ask whether a message is their own, or pick with the engine's own code.
#include "engine/render/vrenderingcontext.h"

namespace VGE::Bench {

class NoDrawContext : public VRenderingContext {
public:
	explicit NoDrawContext( VWeakRef<VWorld> world ) : VRenderingContext( false, std::move( world ) ) {}
	VStrongRef<VRenderingObj> CreateRenderingObj( uint32_t, VGeneralObj * ) override { return VStrongRef<VRenderingObj>(); }
	uint64_t GetFeatureValue() override { return 0; }
	ID3D11Device *GetDevice() override { return nullptr; }
	ID3D11DeviceContext *GetDeviceContext() override { return nullptr; }
};

} // namespace VGE::Bench
