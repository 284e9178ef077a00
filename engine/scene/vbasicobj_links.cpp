// The scene object's persistent blocks (name, flags, controllers), the controller links it
// builds from its controllers, and the named animations that bind links to the objects of a
// subtree and advance them every frame.
#include <unordered_map>
#include <vector>

#include "engine/anim/vanimation.h"
#include "engine/anim/vcontroller.h"
#include "engine/anim/vcontrollerlink.h"
#include "engine/base/vwellknownnames.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/world/vworld_object.h"
#include "engine/world/vworld_services.h"
#include "vcore/logs/vlog.h"
#include "vcore/refs/vmadeonwrite.h"

namespace VGE {

namespace {

using LinkTree = VObjBTree<uint64_t, VStrongRef<VControllerLink>, 8>;

VStrongRef<VControllerLink> FindLink( LinkTree &tree, uint64_t type ) {
	VStrongRef<VControllerLink> &found = tree.Find( type );
	return found;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// blocks

thread_local VString VBasicObj::lastLoadedName;
std::atomic<uint32_t> VBasicObj::keyedObjects{ 0 };
std::atomic<uint32_t> VBasicObj::pendingClocks{ 0 };
std::atomic<uint32_t> VBasicObj::movedClocks{ 0 };

void VBasicObj::LoadBasicBlock( uint64_t id, VDataBlock &block ) {
	if ( !block.IsOk() ) {
		return;
	}
	switch ( id ) {
	case ChunkName:
		// siblings loaded one after another mostly share a name, and so its text
		block.ReadString( name, lastLoadedName );
		lastLoadedName = name;
		break;
	case ChunkFlags:
		block.ReadU32( flags );
		break;
	case ChunkControllers:
		LoadControllers( block );
		ResolveLinks();
		break;
	default:
		break;
	}
}

void VBasicObj::SaveBasicBlocks( VDataBlock &block ) {
	SaveChunk( block, ChunkName, [&] { block.WriteString( name ); } );
	SaveValueChunk( block, ChunkFlags, flags );
	// Most objects have no controller: their chunk is the count 0 alone.
	if ( !animation || animation->controllers.CountEntries() == 0 ) {
		SaveValueChunk( block, ChunkControllers, uint64_t( 0 ) );
	} else {
		SaveChunk( block, ChunkControllers, [&] { SaveControllers( block ); } );
	}
}

// Each entry: the link type, the controller's class id and its own chunk sequence. An entry
// that cannot be made or read fails the stream and ends the block; entries read before it stay.
// The entries end where the chunk ends.
void VBasicObj::LoadControllers( VDataBlock &block ) {
	uint64_t count = 0;
	if ( !block.ReadU64( count ) ) {
		return;
	}
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	block.BeginRecords();
	for ( uint64_t i = 0; i < count && block.IsOk(); ++i ) {
		uint64_t linkType = 0;
		uint64_t classId = 0;
		if ( !block.ReadU64( linkType ) || !block.ReadU64( classId ) ) {
			return;
		}
		// No link drives a channel for any other type, so its controller would be dropped unseen.
		if ( !VControllerLink::IsLinkType( linkType ) ) {
			VLOG( 3, "Controller link type %llu in file %s is out of range!", static_cast<unsigned long long>( linkType ),
				block.GetFileName() );
			block.Fail();
			return;
		}
		if ( !world.IsValid() ) {
			VLOG( 3, "Cannot make controllers of file %s without a world!", block.GetFileName() );
			block.Fail();
			return;
		}
		const VStrongRef<VController> controller( world->CreateController( classId ) );
		if ( !controller.IsValid() ) {
			VLOG( 3, "Unknown controller class %llu in file %s!", static_cast<unsigned long long>( classId ), block.GetFileName() );
			block.Fail();
			return;
		}
		if ( !controller->Load( block.GetFile(), false ) ) {
			block.Fail();
			return;
		}
		AnimationData *data = WritableAnimation();
		if ( data == nullptr || !data->controllers.Insert( linkType, controller ) ) {
			block.Fail();
			return;
		}
	}
	block.EndRecords();
}

void VBasicObj::SaveControllers( VDataBlock &block ) {
	const uint64_t count = animation ? animation->controllers.CountEntries() : 0;
	if ( !block.WriteU64( count ) || count == 0 ) {
		return;
	}
	animation->controllers.ForEach( [&block]( const uint64_t &linkType, VStrongRef<VController> &controller ) {
		if ( !block.IsOk() ) {
			return;
		}
		block.WriteU64( linkType );
		if ( block.IsOk() && !controller->Save( block.GetFile(), true ) ) {
			block.Fail();
		}
	} );
}

void VBasicObj::ResetAnimationData() {
	animation.reset();
	selfAnimationPending = 0;
	RecountAnimations();
}

VBasicObj::AnimationData *VBasicObj::WritableAnimation() {
	AnimationData *data = MakeOnFirstWrite( animation );
	if ( data == nullptr ) {
		VLOG( 3, "Out of memory for the animation data of an object." );
	}
	return data;
}

// Controllers and links are shared with the source, not copied; animations are not taken.
void VBasicObj::CopyAnimationData( VBasicObj &source ) {
	if ( &source != this ) {
		VMutexLock holdSource( source.GetLock() );
		if ( !source.animation ) {
			animation.reset();
		} else if ( AnimationData *data = WritableAnimation() ) {
			data->controllers = source.animation->controllers;
			data->links = source.animation->links;
		}
	}
	if ( animation ) {
		animation->animations.Clear();
	}
	selfAnimationPending = 0;
	RecountAnimations();
}

// ---------------------------------------------------------------------------------------------
// links

void VBasicObj::SetController( uint64_t linkType, VStrongRef<VController> controller ) {
	{
		VMutexLock hold( GetLock() );
		if ( controller.IsValid() ) {
			if ( AnimationData *data = WritableAnimation() ) {
				data->controllers.Insert( linkType, std::move( controller ) );
			}
		} else if ( animation ) {
			animation->controllers.Remove( linkType );
		}
		ResolveLinks();
	}
	NotifyChanged();
}

VStrongRef<VController> VBasicObj::GetController( uint64_t linkType ) {
	VMutexLock hold( GetLock() );
	return animation ? animation->controllers.Find( linkType ) : VStrongRef<VController>();
}

VStrongRef<VControllerLink> VBasicObj::GetLink( uint64_t linkType ) {
	VMutexLock hold( GetLock() );
	return animation ? animation->links.Find( linkType ) : VStrongRef<VControllerLink>();
}

// One link per controller; each is hung under its parent type, which is made without a
// controller (and its own parent in turn) when no controller drives it.
void VBasicObj::ResolveLinks() {
	VMutexLock hold( GetLock() );
	if ( !animation ) {
		return; // no controllers: no links
	}
	LinkTree &links = animation->links;
	links.Clear();
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	if ( !world.IsValid() ) {
		return;
	}
	LinkTree made;
	animation->controllers.ForEach( [&]( const uint64_t &linkType, VStrongRef<VController> &controller ) {
		const VStrongRef<VControllerLink> link( world->CreateControllerLink( linkType, controller ) );
		if ( link.IsValid() ) {
			made.Insert( linkType, link );
		}
	} );
	const uint64_t topLevel = VControllerLink::ClassId();
	made.ForEach( [&]( const uint64_t &linkType, VStrongRef<VControllerLink> &link ) {
		uint64_t parentType = link->GetParentTypeId();
		if ( parentType == topLevel ) {
			links.Insert( linkType, link );
			return;
		}
		VStrongRef<VControllerLink> parent = FindLink( made, parentType );
		if ( !parent.IsValid() ) {
			parent = FindLink( links, parentType );
		}
		if ( parent.IsValid() ) {
			parent->AddChildLink( VWeakRef<VControllerLink>( link ) );
			links.Insert( linkType, link );
			return;
		}
		links.Insert( linkType, link );
		VStrongRef<VControllerLink> current = link;
		for ( ;; ) {
			const VStrongRef<VControllerLink> holder( world->CreateControllerLink( parentType, VStrongRef<VController>() ) );
			if ( !holder.IsValid() ) {
				break;
			}
			holder->AddChildLink( VWeakRef<VControllerLink>( current ) );
			links.Insert( parentType, holder );
			const uint64_t nextType = holder->GetParentTypeId();
			if ( nextType == topLevel ) {
				break;
			}
			VStrongRef<VControllerLink> found = FindLink( made, nextType );
			if ( !found.IsValid() ) {
				found = FindLink( links, nextType );
			}
			if ( found.IsValid() ) {
				found->AddChildLink( VWeakRef<VControllerLink>( holder ) );
				break;
			}
			current = holder;
			parentType = nextType;
		}
	} );
}

// ---------------------------------------------------------------------------------------------
// named animations

// A complex object's animation keeps the model alive, so every object playing it shares one
// registered model instead of loading the file again; not when this object lies inside the
// model's own tree, where the record would keep its own owner alive. The model is fetched and
// the tree walked before this object's lock is taken: the walk takes the ancestors' locks.
bool VBasicObj::AddAnimation( const VString &animationName ) {
	const bool own = animationName == Animation_Local || animationName == Animation_Self || animationName == Animation_Children;
	VStrongRef<VComplexObj> model;
	bool keepModel = false;
	if ( !own ) {
		if ( GetAnimation( animationName ).IsValid() ) {
			return true;
		}
		model = VComplexObj::LoadFromWorld( GetWorldServices(), animationName, LoadFlag_KeepPresent );
		if ( !model.IsValid() || model->HasLoadFailed() ) {
			VLOG( 3, "Animation %s: no complex object could be loaded from it.", animationName );
			return false;
		}
		keepModel = !IsThisOrAncestor( model.Get() );
	}
	VMutexLock hold( GetLock() );
	MakePendingSelfAnimation();
	if ( animation && animation->animations.Contains( animationName ) ) {
		return true;
	}
	const VStrongRef<VAnimation> record( new ( std::nothrow ) VAnimation );
	const VStrongRef<VBasicObj> self = Self();
	if ( !record.IsValid() || !self.IsValid() ) {
		return false;
	}
	record->SetSelf( VWeakRef<VAnimation>( record ) );
	if ( animationName == Animation_Local ) {
		BindLinks( *record, self, self );
	} else if ( animationName == Animation_Self ) {
		BindTree( *record, self, self );
	} else if ( animationName == Animation_Children ) {
		BindChildren( *record, self, self );
	} else {
		// Any other name is a complex object's path: this object plays the complex object's
		// links, each descendant those of the complex object's descendant at its name path.
		BindTree( *record, self, VStrongRef<VBasicObj>( model ) );
		if ( keepModel ) {
			record->SetSource( VStrongRef<VGeneralObj>( model ) );
		}
	}
	AnimationData *data = WritableAnimation();
	const bool inserted = data != nullptr && data->animations.Insert( animationName, record );
	RecountAnimations();
	return inserted;
}

bool VBasicObj::RemoveAnimation( const VString &animationName ) {
	VMutexLock hold( GetLock() );
	MakePendingSelfAnimation();
	const bool removed = animation && animation->animations.Remove( animationName );
	RecountAnimations();
	return removed;
}

VStrongRef<VAnimation> VBasicObj::GetAnimation( const VString &animationName ) {
	VMutexLock hold( GetLock() );
	MakePendingSelfAnimation();
	return FindAnimationHeld( animationName );
}

// A playing record only takes the new speed; a stopped one restarts, endless, at its start.
void VBasicObj::PlayAnimation( const VString &animationName, float speed ) {
	VMutexLock hold( GetLock() );
	MakePendingSelfAnimation();
	const VStrongRef<VAnimation> record = FindAnimationHeld( animationName );
	if ( record.IsValid() ) {
		record->Play( speed );
	}
}

void VBasicObj::StopAnimation( const VString &animationName ) {
	VMutexLock hold( GetLock() );
	MakePendingSelfAnimation();
	const VStrongRef<VAnimation> record = FindAnimationHeld( animationName );
	if ( record.IsValid() ) {
		record->Stop();
	}
}

void VBasicObj::StopChildrenAnimation() {
	StopAnimation( Animation_Children );
}

// A pending self animation binds nothing, so its place among the records does not matter: only
// its clock moves.
void VBasicObj::AdvanceAnimations( float seconds ) {
	VMutexLock hold( GetLock() );
	if ( selfAnimationPending != 0 ) {
		VAnimationClock clock;
		clock.loops = -1;
		clock.time = pendingSelfTime;
		clock.Advance( seconds, 1.0f );
		pendingSelfTime = clock.time;
		RecountAnimations();
	}
	if ( animation ) {
		animation->animations.ForEach( [seconds]( const VStrongRef<VAnimation> &record ) { record->Advance( seconds ); } );
	}
}

// Every object a map loads plays its self animation. One that binds no link (no links of its
// own, no children yet) would get a record that only moves a clock: that clock is kept in the
// object instead, and the record, its count block and its table entry are made the first time
// anything but the frame's advance asks for the object's animations.
void VBasicObj::StartSelfAnimation() {
	VMutexLock hold( GetLock() );
	const bool bindsNothing = ( !animation || animation->links.CountEntries() == 0 ) && GetChildren().empty();
	const bool playsSelf = animation && animation->animations.Contains( Animation_Self );
	if ( selfAnimationPending == 0 && bindsNothing && !playsSelf && Self().IsValid() ) {
		selfAnimationPending = 1;
		pendingSelfTime = 0.0f;
		RecountAnimations();
		return;
	}
	if ( AddAnimation( Animation_Self ) ) {
		PlayAnimation( Animation_Self, 1.0f );
	}
}

// The record as AddAnimation and PlayAnimation made it, with the time the clock reached.
void VBasicObj::MakePendingSelfAnimation() {
	if ( selfAnimationPending == 0 ) {
		return;
	}
	selfAnimationPending = 0;
	const VStrongRef<VAnimation> record( new ( std::nothrow ) VAnimation );
	if ( record.IsValid() ) {
		record->SetSelf( VWeakRef<VAnimation>( record ) );
		record->Play( 1.0f );
		record->GetClock().time = pendingSelfTime;
		if ( AnimationData *data = WritableAnimation() ) {
			data->animations.Insert( Animation_Self, record );
		}
	}
	RecountAnimations();
}

VStrongRef<VAnimation> VBasicObj::FindAnimationHeld( const VString &animationName ) {
	return animation ? animation->animations.Find( animationName ) : VStrongRef<VAnimation>();
}

// Each count holds an object once, from the change that gives it the state until the change
// (or the destructor) that takes it away.
void VBasicObj::RecountAnimations() {
	enum : uint8_t {
		Keyed = 1,
		Pending = 2,
		Moved = 4
	};
	uint8_t now = animation && !animation->animations.IsEmpty() ? Keyed : 0;
	if ( selfAnimationPending != 0 ) {
		now |= Pending;
		if ( pendingSelfTime != 0.0f ) {
			now |= Moved;
		}
	}
	const uint8_t was = animationCounts;
	animationCounts = now;
	const auto adjust = [was, now]( std::atomic<uint32_t> &count, uint8_t bit ) {
		if ( ( now & bit ) != ( was & bit ) ) {
			( now & bit ) != 0 ? count.fetch_add( 1 ) : count.fetch_sub( 1 );
		}
	};
	adjust( keyedObjects, Keyed );
	adjust( pendingClocks, Pending );
	adjust( movedClocks, Moved );
}

// The source's links that nothing of the source holds: a link whose parent type the source
// also has is driven by that parent.
void VBasicObj::BindLinks( VAnimation &record, const VStrongRef<VBasicObj> &target, const VStrongRef<VBasicObj> &source ) {
	if ( IsOwnInstance( target ) ) {
		return;
	}
	const uint64_t topLevel = VControllerLink::ClassId();
	VMutexLock holdSource( source->GetLock() );
	if ( !source->animation ) {
		return;
	}
	LinkTree &links = source->animation->links;
	links.ForEach( [&]( const uint64_t &, VStrongRef<VControllerLink> &link ) {
		const uint64_t parentType = link->GetParentTypeId();
		if ( parentType != topLevel && links.Search( parentType ) != nullptr ) {
			return;
		}
		record.AddLink( VWeakRef<VGeneralObj>( VStrongRef<VGeneralObj>( target ) ), link );
	} );
}

// Each child of the target is bound to the first child of the source with its name.
void VBasicObj::BindChildren( VAnimation &record, const VStrongRef<VBasicObj> &target, const VStrongRef<VBasicObj> &source ) {
	ChildList targetChildren;
	{
		VMutexLock holdTarget( target->GetLock() );
		targetChildren = target->GetChildren();
	}
	ChildList sourceChildren;
	if ( source.Get() == target.Get() ) {
		sourceChildren = targetChildren;
	} else {
		VMutexLock holdSource( source->GetLock() );
		sourceChildren = source->GetChildren();
	}
	// Names compare by length and hash, as strings do; each name is read once, so a wide level
	// costs its length rather than its square.
	struct NameKey {
		uint64_t hash;
		uint32_t length;
		bool operator==( const NameKey &o ) const { return hash == o.hash && length == o.length; }
	};
	struct NameKeyHash {
		size_t operator()( const NameKey &key ) const { return size_t( key.hash ^ key.length ); }
	};
	const auto keyOf = []( const VStrongRef<VBasicObj> &object ) {
		const VString name = object->GetName();
		return NameKey{ name.GetHash(), name.GetLength() };
	};
	std::unordered_map<NameKey, const VStrongRef<VBasicObj> *, NameKeyHash> firstByName;
	std::vector<NameKey> sourceKeys;
	for ( const VStrongRef<VBasicObj> &match : sourceChildren ) {
		sourceKeys.push_back( keyOf( match ) );
		firstByName.emplace( sourceKeys.back(), &match ); // keeps the first of a name
	}
	// bound to itself, a level's names are already known
	const bool sameLevel = source.Get() == target.Get();
	size_t index = 0;
	for ( const VStrongRef<VBasicObj> &child : targetChildren ) {
		const auto found = firstByName.find( sameLevel ? sourceKeys[index] : keyOf( child ) );
		if ( found != firstByName.end() ) {
			BindTree( record, child, *found->second );
		}
		++index;
	}
}

void VBasicObj::BindTree( VAnimation &record, const VStrongRef<VBasicObj> &target, const VStrongRef<VBasicObj> &source ) {
	BindLinks( record, target, source );
	BindChildren( record, target, source );
}

} // namespace VGE
