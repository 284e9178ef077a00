#include "engine/scene/vobjtreereader.h"

#include <utility>

#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

// The levels the readers further up this thread hold while an object of theirs is read: a complex
// object's record holds a tree of its own, whose levels are frames on the same stack, so every
// tree counts from where the tree around it stands, and MaxDepth bounds them all together.
thread_local uint32_t tLevelsAbove = 0;

class LevelsHeld {
public:
	explicit LevelsHeld( uint32_t levels ) : saved( tLevelsAbove ) { tLevelsAbove = levels; }
	~LevelsHeld() { tLevelsAbove = saved; }
	LevelsHeld( const LevelsHeld & ) = delete;
	LevelsHeld &operator=( const LevelsHeld & ) = delete;

private:
	uint32_t saved;
};

} // namespace

VObjTreeReader::VObjTreeReader( ChildMaker childMaker ) : childMaker( std::move( childMaker ) ) {
}

VStrongRef<VBasicObj> VObjTreeReader::LoadChild( VStrongRef<VFile> file, VStrongRef<VBasicObj> parent ) {
	return parent.IsValid() ? parent->LoadChildObj( std::move( file ) ) : VStrongRef<VBasicObj>();
}

bool VObjTreeReader::Read( VDataBlock &block, VStrongRef<VBasicObj> root ) {
	const VBasicObj::GatherEvents gather;
	// each record's sequence ends at its own end chunk, and the tree where its chunk ends
	block.BeginRecords();
	ReadNode( block, root, tLevelsAbove, false );
	return block.EndRecords();
}

// A node is a marker (0x01: an object record follows; 0x00: the root itself), then its entries,
// each 0x01 and a node, then 0x00.
//
// No save writes an object marked Transient, so one read from a file comes from damage (a flag
// bit set): it is kept as read, and its record, with everything below it, is noted as passed
// over, so that a save over the file asks first. Below one so marked, nothing is noted again.
void VObjTreeReader::ReadNode( VDataBlock &block, const VStrongRef<VBasicObj> &parent, uint32_t depth, bool inDropped ) {
	if ( !block.IsOk() ) {
		return;
	}
	// Every level costs a stack frame whatever its marker, and two bytes of file are a level.
	if ( depth > MaxDepth ) {
		VLOG( 3, "Object tree in file %s is nested deeper than %d levels.", block.GetFileName(), static_cast<int>( MaxDepth ) );
		block.Fail();
		return;
	}
	uint8_t marker = 0;
	if ( !block.Read( marker ) ) {
		VLOG( 3, "Object tree in file %s ends early.", block.GetFileName() );
		return;
	}
	const uint64_t record = block.GetFile()->Tell();
	VStrongRef<VBasicObj> current = parent;
	bool dropped = false;
	if ( marker == 1 ) {
		const LevelsHeld held( depth + 1 );
		current = childMaker.IsSet() ? childMaker( block.GetFile(), parent ) : VStrongRef<VBasicObj>();
		if ( !current.IsValid() ) {
			VLOG( 3, "Failed to read an object of the tree in file %s.", block.GetFileName() );
			block.Fail();
			return;
		}
		dropped = !inDropped && ( current->GetFlags() & VBasicObj::Transient ) != 0;
	}
	while ( block.IsOk() ) {
		uint8_t more = 0;
		if ( !block.Read( more ) ) {
			VLOG( 3, "Object tree in file %s ends early.", block.GetFileName() );
			return;
		}
		if ( more == 0 ) {
			break;
		}
		ReadNode( block, current, depth + 1, inDropped || dropped );
	}
	if ( dropped && block.IsOk() ) {
		VLOG( 3,
			"Object %s at offset %llu of file %s is marked Transient, which no save writes: a save over the file drops it and "
			"everything below it.",
			current->GetName(), static_cast<unsigned long long>( record ), block.GetFileName() );
		block.NotePassedOver( { record, current->GetClassId(), block.GetFile()->Tell() - record, 0, VUnreadWhy::Transient } );
	}
}

} // namespace VGE
