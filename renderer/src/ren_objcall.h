#pragma once
// The call records a Direct3D 11 rendering context hands to the scene and to the world's
// workers: the set-material call, applied to a cloned helper subtree so that its geometry
// objects draw with a helper material, and the shader-variant task, queued on a worker for a
// layout variant the draw has just made so that its shaders are composed off the main thread.
//
// A set-material call names its material by constant 8-bit text (the callers' names are
// literals) and widens it at each call, or by a text made at run time; copies share the texts.
#include <cstdint>

#include "ren_build.h"
#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"

namespace VGE {
class VBasicObj;
class VMaterialObj;
class VLayoutObj;
} // namespace VGE

namespace REN_NAMESPACE {

// clang-format off
struct DX11_ObjCall {
	using Invoker = void ( * )( VGE::VStrongRef<VGE::VBasicObj> target, VGE::VString packPath, VGE::VString materialName );

	Invoker					invoker = nullptr;
	VGE::VString			packPath;
	const char *			materialName = nullptr;     // when null, materialText names the material
	VGE::VString			materialText;
};

// A call that gives every geometry object it reaches the material of that name in the material
// pack at packPath (loaded and waited for); other scene objects are passed over. A pack or name
// that cannot be found leaves the names set and the material empty.
DX11_ObjCall				MakeSetMaterialCall( const VGE::VString &packPath, const char *materialName );
DX11_ObjCall				MakeSetMaterialCall( const VGE::VString &packPath, const VGE::VString &materialName );

// The call on the root first, then on every other node of its subtree after all of that node's
// descendants (children in list order), all under the root's lock.
void						ApplyObjCall( const VGE::VStrongRef<VGE::VBasicObj> &root, const DX11_ObjCall &call );

// The worker task of a layout variant: the invoker (the renderer's variant composition) gets
// the material, the draw flag word and the variant's layout, all held weakly, so a queued task
// keeps neither object alive; the invoker does nothing once either is gone.
struct DX11_ShaderVariantTask {
	using Invoker = void ( * )( VGE::VWeakRef<VGE::VMaterialObj> material, const uint32_t *drawFlags, VGE::VWeakRef<VGE::VLayoutObj> layout );

	Invoker					invoker = nullptr;
	VGE::VWeakRef<VGE::VMaterialObj> material;
	uint32_t				drawFlags = 0;
	VGE::VWeakRef<VGE::VLayoutObj> layout;

	void					operator()() const;                  // the invoker with the record's fields; nothing without one
};

// The record; a VTask made from it (VTask( task )) carries a copy to the worker.
DX11_ShaderVariantTask		MakeShaderVariantTask( DX11_ShaderVariantTask::Invoker invoker, VGE::VWeakRef<VGE::VMaterialObj> material,
												   uint32_t drawFlags, VGE::VWeakRef<VGE::VLayoutObj> layout );
// clang-format on

} // namespace REN_NAMESPACE
