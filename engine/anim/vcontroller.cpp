/*
 * Keeps the key range and time scale that controllers share, and carries them between objects and
 * a data block. LoadBlock and SaveBlocks handle the same four fields in the same order, so a
 * change to one needs the same change in the other. The inverse scale is not written; loading
 * derives it again.
 */
#include "engine/anim/vcontroller.h"

#include <utility>

namespace VGE {

VController::VController( VWeakRef<VWorld> world ) : world( std::move( world ) ) {
}

VController::~VController() = default;

bool VController::CopyFrom( VStrongRef<VController> source ) {
	if ( !source.IsValid() ) {
		return false;
	}
	startTime = source->startTime;
	endTime = source->endTime;
	thirdTime = source->thirdTime;
	// Scale and inverse are copied as a pair so that they keep matching; the world reference stays
	// the target's own.
	timeScale = source->timeScale;
	invTimeScale = source->invTimeScale;
	return true;
}

void VController::SetTimes( uint32_t start, uint32_t end, uint32_t third ) {
	startTime = start;
	endTime = end;
	thirdTime = third;
}

void VController::SetTimeScale( float scale ) {
	timeScale = scale;
	invTimeScale = 1.0f / scale;
}

// A short block keeps what was read before it ended; the inverse always follows TimeScale,
// a scale of 0 giving an infinite inverse.
void VController::LoadBlock( uint64_t id, VDataBlock &block ) {
	if ( id != BlockBase || !block.IsOk() ) {
		return;
	}
	// Each check guards the read after it, and the chain stops at the first failure. With 10 bytes
	// left, start and end are read, then 2 < 4 fails the block, and thirdTime and timeScale keep
	// their old values.
	ChunkHolds( block, 4 ) && block.ReadU32( startTime ) && ChunkHolds( block, 4 ) && block.ReadU32( endTime ) && ChunkHolds( block, 4 ) &&
		block.ReadU32( thirdTime ) && ChunkHolds( block, 4 ) && block.ReadF32( timeScale );
	invTimeScale = 1.0f / timeScale;
}

bool VController::ChunkHolds( VDataBlock &block, uint64_t bytes ) {
	if ( ChunkBytesLeft( block ) >= bytes ) {
		return true;
	}
	block.Fail( VDataBlockFault::ShortRead );
	return false;
}

void VController::SaveBlocks( VDataBlock &block ) {
	// BeginChunk comes last so that no chunk is opened for a block that is not to be saved.
	if ( !block.IsOk() || !ShouldSaveBlock( BlockBase ) || !block.BeginChunk( BlockBase ) ) {
		return;
	}
	block.WriteU32( startTime );
	block.WriteU32( endTime );
	block.WriteU32( thirdTime );
	block.WriteF32( timeScale );
	block.EndChunk();
}

bool VController::WriteClassId( VDataBlock &block ) {
	return block.WriteU64( GetClassId() );
}

} // namespace VGE
