#include "engine/scene/vobjtreewriter.h"

#include <utility>

#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

const uint8_t MarkerEnd = 0x00;
const uint8_t MarkerMore = 0x01;

// A record's lines are asked for one sibling ahead: a sibling's writing outlasts their arrival.
constexpr size_t kRecordLookAhead = 1;
// The bytes of an object that its record reads (about the first ten lines of a transform
// object), asked for a cache line at a time.
constexpr size_t kRecordSpanBytes = 640;
constexpr size_t kCacheLineBytes = 64;

uint64_t RefObjClassId() {
	static const uint64_t id = MakeClassId( "VRefObj" );
	return id;
}

} // namespace

VObjTreeWriter::VObjTreeWriter( VStrongRef<VBasicObj> root, Filter childFilter, Filter descentFilter )
	: root( std::move( root ) ), childFilter( childFilter ), descentFilter( descentFilter ) {
}

bool VObjTreeWriter::IsSavedChild( const VStrongRef<VBasicObj> &child ) {
	return ( child->GetFlags() & VBasicObj::Transient ) == 0;
}

bool VObjTreeWriter::IsDescended( const VStrongRef<VBasicObj> &object ) {
	return object->GetClassId() != RefObjClassId();
}

bool VObjTreeWriter::Write( VDataBlock &block ) {
	return WriteNode( block, root, 0 );
}

// The lines of an object that its record reads (the lock, the name and flags, the matrices, the
// physics data): asked for ahead, so that they arrive while an earlier sibling is written.
void VObjTreeWriter::PrefetchRecord( const VBasicObj *object ) {
	const char *bytes = reinterpret_cast<const char *>( object );
	for ( size_t offset = 0; offset < kRecordSpanBytes; offset += kCacheLineBytes ) {
		__builtin_prefetch( bytes + offset );
	}
}

// A tree deeper than the reader accepts is refused here, so no file is written that cannot be
// read back.
//
// The object is held for its whole node: the filter's test, its record and the walk of its
// child list, which is read in place (parent before child is the lock order, so no other
// thread changes the list meanwhile).
bool VObjTreeWriter::WriteNode( VDataBlock &block, const VStrongRef<VBasicObj> &object, uint32_t depth ) {
	if ( !object.IsValid() || !block.IsOk() ) {
		return block.IsOk();
	}
	if ( depth > MaxDepth ) {
		VLOG( 3, "Object tree of %s is deeper than %d levels.", root->GetName(), static_cast<int>( MaxDepth ) );
		block.Fail();
		return false;
	}
	VMutexLock hold( object->GetLock() );
	if ( depth == 0 ) {
		block.Write( MarkerEnd );
	} else if ( block.Write( MarkerMore ) ) {
		object->VDataBlock_Obj<VBasicObj>::SaveNested( block, true );
	}
	if ( !descentFilter || descentFilter( object ) ) {
		const VSelfTree<VBasicObj>::ChildList &children = object->GetChildren();
		for ( size_t index = 0; index < children.size(); ++index ) {
			if ( !block.IsOk() ) {
				break;
			}
			if ( index + kRecordLookAhead < children.size() ) {
				PrefetchRecord( children[index + kRecordLookAhead].Get() );
			}
			const VStrongRef<VBasicObj> &child = children[index];
			VMutexLock holdChild( child->GetLock() );
			if ( childFilter && !childFilter( child ) ) {
				continue;
			}
			if ( !block.Write( MarkerMore ) || !WriteNode( block, child, depth + 1 ) ) {
				block.Fail();
				break;
			}
		}
	}
	if ( block.IsOk() ) {
		block.Write( MarkerEnd );
	}
	return block.IsOk();
}

} // namespace VGE
