#include "engine/scene/vobjtreewriter.h"

#include <utility>
#include <vector>

#include "vcore/vlog.h"
#include "vcore/vmutexlock.h"

namespace VGE {

namespace {

const uint8_t MarkerEnd = 0x00;
const uint8_t MarkerMore = 0x01;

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

// A tree deeper than the reader accepts is refused here, so no file is written that cannot be
// read back.
bool VObjTreeWriter::WriteNode( VDataBlock &block, const VStrongRef<VBasicObj> &object, uint32_t depth ) {
	if ( !object.IsValid() || !block.IsOk() ) {
		return block.IsOk();
	}
	if ( depth > MaxDepth ) {
		VLOG( 3, "Object tree of %s is deeper than %d levels.", root->GetName(), static_cast<int>( MaxDepth ) );
		block.Fail();
		return false;
	}
	if ( depth == 0 ) {
		block.Write( MarkerEnd );
	} else if ( block.Write( MarkerMore ) ) {
		object->VDataBlock_Obj<VBasicObj>::Save( block.GetFile(), true );
	}
	if ( !descentFilter || descentFilter( object ) ) {
		// One array per level rather than a list node per child: a layer may hold thousands.
		std::vector<VStrongRef<VBasicObj>> children;
		{
			VMutexLock hold( object->GetLock() );
			children = object->GetChildren();
		}
		for ( const VStrongRef<VBasicObj> &child : children ) {
			if ( !block.IsOk() ) {
				break;
			}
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
