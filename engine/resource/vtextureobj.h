#pragma once
// The world resource of one texture picture: an image decoded from the data folder by its
// file's extension, handed to every rendering context of the renderer after each load. Names
// ending ".t##" are textures the renderer makes itself (render targets): they load nothing and
// are handed over just the same.
//
// The world's texture registry makes one per path and runs Load as its load step, on a worker
// or on the calling thread; Load holds the texture's lock throughout, including the walk over
// the renderer's contexts (lock order: texture, then the renderer's list).
#include <cstdint>

#include "engine/base/veventids.h"
#include "engine/image/vimage.h"
#include "engine/render/vrenderinginterface.h"
#include "engine/world/vworld_object.h"
#include "vcore/locks/vmutex.h"
#include "vcore/strings/vstring.h"

namespace VGE {

class VWorld;

class VTextureObj : public VImage, public VRenderingInterface<VTextureObj> {
public:
	static constexpr const uint64_t &EventWorldAdd = EventId_TextureObjAdded;
	static constexpr const uint64_t &EventWorldRemove = EventId_TextureObjRemoved;

	VTextureObj( VWeakRef<VWorld> world, const VString &name ); // empty; loads nothing
	~VTextureObj() override;									// announces its end, then drops the GPU objects

	VString GetName() const { return name; } // the registry key, as given

	// clang-format off
	bool					Load();                                // true for ".t##" names and decoded files
	void					RefreshRenderingObjs();                // every context makes or refreshes its GPU texture

	// clang-format on
	VMutex &GetLock() { return lock; }

	// clang-format off
private:
	VMutex					lock;
	VString					name;
};
// clang-format on

// The registry's load step; a texture that did not decode is kept (its users get it whatever
// the decoding gave, and its line is in the log).
template <>
struct VWorld_ObjectFileLoader<VTextureObj> {
	static bool Load( VStrongRef<VTextureObj> texture ) {
		texture->Load();
		return true;
	}
};

} // namespace VGE
