#include "engine/scene/vrefobj.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "engine/base/vwellknownnames.h"
#include "engine/scene/vevent_obj.h"
#include "engine/scene/vscenegeometry.h"
#include "engine/world/vworld_services.h"
#include "vcore/files/vdatablock.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

// The models whose instances this thread is building, innermost last. Cloning a model copies
// the reference objects inside it, and each copy rebuilds its own instance within the clone.
thread_local std::vector<const VComplexObj *> modelsBeingInstanced;

class InstancingScope {
public:
	explicit InstancingScope( const VComplexObj *model ) { modelsBeingInstanced.push_back( model ); }
	~InstancingScope() { modelsBeingInstanced.pop_back(); }
	InstancingScope( const InstancingScope & ) = delete;
	InstancingScope &operator=( const InstancingScope & ) = delete;

	static bool IsRunning( const VComplexObj *model ) {
		return std::find( modelsBeingInstanced.begin(), modelsBeingInstanced.end(), model ) != modelsBeingInstanced.end();
	}
};

// The objects a clone of the model's tree holds that its instance accounts for: all but those
// below the reference objects in it, whose own instances account for them.
uint64_t CountOwnObjects( const VStrongRef<VBasicObj> &object ) {
	uint64_t count = 1;
	if ( object->GetClassId() == VRefObj::ClassId() ) {
		return count;
	}
	VBasicObj::ChildList children;
	{
		VMutexLock hold( object->GetLock() );
		children = object->GetChildren();
	}
	for ( const VStrongRef<VBasicObj> &child : children ) {
		count += CountOwnObjects( child );
	}
	return count;
}

} // namespace

VRefObj::VRefObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VLayerObj( world ) {
}

VRefObj::~VRefObj() {
	ReturnInstancedObjects();
}

void VRefObj::ReturnInstancedObjects() {
	if ( instancedObjects == 0 ) {
		return;
	}
	if ( const VStrongRef<VWorld_Services> world = GetWorldServices(); world.IsValid() ) {
		world->ReturnInstancedObjects( instancedObjects );
	}
	instancedObjects = 0;
}

VString VRefObj::GetComplexObjName() {
	return GetLocked( complexObjName );
}

VString VRefObj::GetSubObjName() {
	return GetLocked( subObjName );
}

// Read under the lock: loader threads replace the reference.
VStrongRef<VComplexObj> VRefObj::GetComplexObj() {
	return GetLocked( complexObj );
}

VStrongRef<VBasicObj> VRefObj::GetInstanceRoot() {
	return GetLocked( instanceRoot );
}

bool VRefObj::IsOwnInstance( const VStrongRef<VBasicObj> &object ) {
	VMutexLock hold( GetLock() );
	return object.GetCounts() == instanceRoot.GetCounts();
}

VStrongRef<VComplexObj> VRefObj::SetComplexObj( VStrongRef<VComplexObj> newComplexObj ) {
	VStrongRef<VComplexObj> previous;
	ReplaceComplexObj( std::move( newComplexObj ), nullptr, previous );
	return previous;
}

bool VRefObj::ReplaceComplexObj( VStrongRef<VComplexObj> model, const VString *onlyFor, VStrongRef<VComplexObj> &previous ) {
	{
		VMutexLock hold( GetLock() );
		if ( onlyFor != nullptr && complexObjName != *onlyFor ) {
			return false;
		}
		previous = std::move( complexObj );
		complexObj = std::move( model );
		complexObjName = complexObj.IsValid() ? complexObj->GetComplexPath() : VString();
	}
	Rebuild();
	UpdateWorldMatrices();
	return true;
}

// Nothing is rebuilt here: the old children stay until the registry answers.
VStrongRef<VComplexObj> VRefObj::SetComplexObjName( const VString &newComplexObjName ) {
	VMutexLock hold( GetLock() );
	VStrongRef<VComplexObj> previous = std::move( complexObj );
	instanceRoot.Release();
	complexObjName = newComplexObjName;
	RequestComplexObj();
	return previous;
}

// The answer runs on the thread that completes the request (at once, on this thread, for a
// model already loaded). An answer for a name this object no longer carries, or for a model
// that could not be made, changes nothing: the name is what gets saved.
void VRefObj::RequestComplexObj() {
	if ( complexObjName.IsEmpty() ) {
		return;
	}
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	if ( !world.IsValid() ) {
		return;
	}
	const VWeakRef<VRefObj> weakSelf( Self() );
	const VString requested = complexObjName;
	world->LoadComplexObjAsync(
		requested, LoadFlag_KeepPresent, VWorld_Services::ComplexCompletion( [weakSelf, requested]( VStrongRef<VComplexObj> loaded ) {
			const VStrongRef<VRefObj> self = weakSelf.Lock();
			if ( self.IsValid() && loaded.IsValid() ) {
				VStrongRef<VComplexObj> previous;
				self->ReplaceComplexObj( std::move( loaded ), &requested, previous );
			}
		} ) );
}

void VRefObj::OnComplexObjChanged( const VStrongRef<VComplexObj> &changed ) {
	bool same = false;
	{
		VMutexLock hold( GetLock() );
		same = changed.IsValid() && changed.GetCounts() == complexObj.GetCounts();
	}
	if ( same ) {
		Rebuild();
	}
}

// The previous clone leaves the tree as a whole. A model whose instance this thread is already
// building is not cloned again, so the instance stays empty, but the animation and the event
// follow as after any rebuild.
void VRefObj::Rebuild() {
	VStrongRef<VComplexObj> model;
	VString part;
	uint64_t started = 0;
	{
		VMutexLock hold( GetLock() );
		instanceRoot.Release();
		RemoveAllChildren();
		ReturnInstancedObjects();
		StopAnimation( Animation_Children );
		RemoveAnimation( Animation_Children );
		if ( !complexObj.IsValid() ) {
			return;
		}
		model = complexObj;
		part = subObjName;
		started = ++rebuildCount;
	}
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	uint64_t taken = 0;
	const VStrongRef<VBasicObj> clone = CloneComplexObj( model, world, taken );
	const VStrongRef<VBasicObj> root = clone.IsValid() ? KeepSubObj( clone, part ) : VStrongRef<VBasicObj>();
	VMutexLock hold( GetLock() );
	if ( started != rebuildCount ) {
		if ( taken != 0 ) {
			world->ReturnInstancedObjects( taken );
		}
		return;
	}
	instancedObjects = taken;
	instanceRoot = root;
	if ( clone.IsValid() ) {
		// a new clone cannot be above this object: no walk up the tree, whose locks a thread
		// that holds the map and waits for this object would hold
		AttachChild( clone );
		PostChildAdded( clone );
		clone->ForEachDescendant( []( const VStrongRef<VBasicObj> &object ) {
			if ( VSceneGeometry *geometry = object->GetSceneGeometry() ) {
				geometry->BindInstanceBones();
			}
		} );
	}
	if ( AddAnimation( Animation_Children ) ) {
		PlayAnimation( Animation_Children, 1.0f );
	}
	PostEvent( EventRebuild, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_Obj<VRefObj>( VWeakRef<VRefObj>( Self() ) ) ) );
}

// The model's own objects are taken before it is cloned, so that a refusal wastes no work: the
// references inside the clone then take theirs, each refused at once where the limit is reached
// and left empty, while what was made stays.
VStrongRef<VBasicObj> VRefObj::CloneComplexObj(
	const VStrongRef<VComplexObj> &model, const VStrongRef<VWorld_Services> &world, uint64_t &taken ) {
	taken = 0;
	if ( InstancingScope::IsRunning( model.Get() ) ) {
		VLOG( 3, "Complex object %s contains a reference to itself; the reference is left empty.", model->GetComplexPath() );
		return VStrongRef<VBasicObj>();
	}
	if ( world.IsValid() ) {
		const uint64_t count = CountOwnObjects( VStrongRef<VBasicObj>( model ) );
		if ( !world->TakeInstancedObjects( count ) ) {
			if ( model->TakeInstanceLimitNotice() ) {
				VLOG( 3,
					"Complex object %s is not instanced: the instances of this world's models would hold more objects than a world may; the reference is left empty.",
					model->GetComplexPath() );
			}
			return VStrongRef<VBasicObj>();
		}
		taken = count;
	}
	VStrongRef<VBasicObj> clone;
	{
		InstancingScope scope( model.Get() );
		clone = model->CloneTree( 0 );
	}
	if ( !clone.IsValid() && taken != 0 ) {
		world->ReturnInstancedObjects( taken );
		taken = 0;
	}
	return clone;
}

// The clone keeps only the top-level children of the part's name (taken out of its list without
// events: nothing has seen them yet); the first of them is the instance root, placed at the
// reference object itself. Without a part the whole clone is the instance and there is no root.
VStrongRef<VBasicObj> VRefObj::KeepSubObj( const VStrongRef<VBasicObj> &clone, const VString &part ) {
	VStrongRef<VBasicObj> root;
	if ( part.IsEmpty() ) {
		return root;
	}
	{
		VMutexLock holdClone( clone->GetLock() );
		ChildList others;
		for ( const VStrongRef<VBasicObj> &child : clone->GetChildren() ) {
			if ( child->HasOtherName( part ) ) {
				others.push_back( child );
			} else if ( !root.IsValid() ) {
				root = child;
			}
		}
		for ( const VStrongRef<VBasicObj> &other : others ) {
			VMutexLock holdChild( other->GetLock() );
			other->Detach();
		}
	}
	const VStrongRef<VTransformObj> placed( root );
	if ( placed.IsValid() ) {
		placed->ResetTransformMatrix();
	}
	return root;
}

// ---------------------------------------------------------------------------------------------
// persistence steps

bool VRefObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	if ( !VLayerObj::CopyFrom( options, source ) ) {
		return false;
	}
	const bool sameClass = CopyLevel<VRefObj>( source, [this]( VRefObj &other ) {
		if ( &other != this ) {
			subObjName = other.subObjName;
			complexObjName = other.complexObjName;
			complexObj = other.complexObj;
		}
	} );
	if ( !sameClass ) {
		return false;
	}
	Rebuild();
	// a source whose model is still being loaded: the copy asks for it as the source did
	if ( !complexObj.IsValid() ) {
		RequestComplexObj();
	}
	return true;
}

bool VRefObj::Reset() {
	VLayerObj::Reset();
	subObjName.Clear();
	complexObjName.Clear();
	complexObj.Release();
	Rebuild();
	return true;
}

void VRefObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VLayerObj::LoadBlock( id, block );
	if ( !block.IsOk() || id != ChunkRef ) {
		return;
	}
	if ( !GetWorldServices().IsValid() ) {
		block.Fail();
		return;
	}
	VString readSubObjName, readComplexObjName;
	block.ReadString( readSubObjName );
	block.ReadString( readComplexObjName );
	if ( block.IsOk() ) {
		subObjName = readSubObjName;
		SetComplexObjName( readComplexObjName ).Release();
	}
}

void VRefObj::SaveBlocks( VDataBlock &block ) {
	VLayerObj::SaveBlocks( block );
	SaveChunk( block, ChunkRef, [&] {
		block.WriteString( subObjName );
		block.WriteString( complexObjName );
	} );
}

} // namespace VGE
