#pragma once
// An animation curve: values of one kind placed on a time axis of whole key units, and the
// rule that gives the value at any time. Controllers are made by class id through the world's
// controller factory, loaded and saved nested in their owner's file, and evaluated every frame
// by the controller links, which turn the clock's seconds into key units with TimeScale.
//
// VController carries the base values every controller shares (block 1); the three abstract
// family bases add Evaluate for their kind of value. None of the four is evaluated directly.
#include <cstdint>

#include "vcore/containers/vgeneralobj.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/maths/vmathquaternion.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"

namespace VGE {

class VWorld;

// Bytes between the file position and the end of the chunk being read.
inline uint64_t ChunkBytesLeft( VDataBlock &block ) {
	const uint64_t position = block.GetFile()->Tell();
	const uint64_t end = block.GetChunkEnd();
	return end > position ? end - position : 0;
}

class VController : public VGeneralObj, public VDataBlock_Obj<VController> {
public:
	VGE_CLASS_ID( VController )

	enum : uint64_t {
		BlockBase = 1
	};

	// clang-format off
	explicit				VController( VWeakRef<VWorld> world );
							~VController() override;

	using VDataBlock_Obj<VController>::CopyFrom;
	virtual bool			CopyFrom( VStrongRef<VController> source );       // base values; false for an empty source

	// clang-format on
	uint32_t GetStartTime() const { return startTime; }
	uint32_t GetEndTime() const { return endTime; }
	uint32_t GetThirdTime() const { return thirdTime; }
	float GetTimeScale() const { return timeScale; } // key units per second
	float GetInvTimeScale() const { return invTimeScale; }
	// clang-format off
	void					SetTimes( uint32_t start, uint32_t end, uint32_t third );
	void					SetTimeScale( float scale );                      // and its inverse

	// persistence steps: no signature, no file of its own, block 1
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;
	bool					WriteClassId( VDataBlock &block ) override;

protected:
	// True when the chunk being read still holds bytes; otherwise the block fails as a short
	// read, so that a block shorter than its fields never reads into the chunk after it.
	static bool				ChunkHolds( VDataBlock &block, uint64_t bytes );

	VWeakRef<VWorld>		world;
	uint32_t				startTime = 0;
	uint32_t				endTime = 0;
	uint32_t				thirdTime = 0;
	float					timeScale = 1.0f;
	float					invTimeScale = 1.0f;
};

// Family bases: each only adds the evaluation of its kind of value.
class VControllernrf : public VController {
public:
	VGE_CLASS_ID( VControllernrf )
	using VController::VController;
	virtual float			Evaluate( float time ) const = 0;                 // time in key units
};

class VControllerVector3nrf : public VController {
public:
	VGE_CLASS_ID( VControllerVector3nrf )
	using VController::VController;
	virtual VVector3nrf		Evaluate( float time ) const = 0;
};

class VControllerRotation : public VController {
public:
	VGE_CLASS_ID( VControllerRotation )
	using VController::VController;
	virtual VQuaternionnrf	Evaluate( float time ) const = 0;
};
// clang-format on

} // namespace VGE

// A class that differs from its family only in its name, hence in its class id: the factory
// key, the id written in front of it in a file, and GetClassId.
#define VGE_SUFFIXED_CONTROLLER( Name, Family ) \
	class Name : public Family { \
	public: \
		VGE_CLASS_ID( Name ) \
		using Family::Family; \
	}
