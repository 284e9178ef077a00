#include "engine/scene/vbasicobj.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "engine/base/veventids.h"
#include "engine/scene/vevent_obj.h"
#include "engine/scene/vevent_objandchild.h"
#include "engine/scene/vevent_transformphysicsremove.h"
#include "engine/scene/vtransformobj.h"
#include "engine/world/vworld_services.h"
#include "vcore/containers/vuniquename.h"
#include "vcore/files/vdatablock.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

// How far ahead of the child being walked the matrix walk asks for lines, in siblings. A lock
// and matrix line take about three siblings' work to arrive; what the visit reads comes in two
// steps, the pointers (stage 0) before the lines they point to (stage 1), one sibling apart.
constexpr size_t kWalkLookAhead = 3;
constexpr size_t kPoseLinesLookAhead = 2;
constexpr size_t kPoseTargetsLookAhead = 1;

// The classes whose subtrees are a complex owner's own name space.
uint64_t RefObjClassId() {
	static const uint64_t id = MakeClassId( "VRefObj" );
	return id;
}

uint64_t ComplexObjClassId() {
	static const uint64_t id = MakeClassId( "VComplexObj" );
	return id;
}

// "first/rest": the path gets a final '/' when it lacks one; first is the text before the first
// '/', rest the text after it.
void SplitPath( const VString &path, VString &first, VString &rest ) {
	const VString full = ( path.IsEmpty() || path[path.GetLength() - 1] != u'/' ) ? path.AppendPathSeparator() : path;
	uint32_t slash = 0;
	while ( full[slash] != u'/' ) {
		++slash;
	}
	first = slash != 0 ? full.Mid( 0, static_cast<int32_t>( slash ) ) : VString();
	rest = slash + 1 < full.GetLength() ? full.Mid( slash + 1 ) : VString();
}

VStrongRef<VEventData> ObjPayload( const VStrongRef<VBasicObj> &object ) {
	return VStrongRef<VEventData>( new ( std::nothrow ) VEvent_Obj<VBasicObj>( VWeakRef<VBasicObj>( object ) ) );
}

} // namespace

VBasicObj::VBasicObj( VWeakRef<VWorld> world ) : VWorld_Keeper( std::move( world ) ) {
}

VBasicObj::~VBasicObj() {
	if ( animation ) {
		animation->animations.Clear();
	}
	selfAnimationPending = 0;
	RecountAnimations();
}

const VMatrixT4nrf &VBasicObj::Identity() {
	static const VMatrixT4nrf identity;
	return identity;
}

VStrongRef<VBasicObj> VBasicObj::Self() {
	return VStrongRef<VBasicObj>( LockSelf() );
}

void VBasicObj::PostEvent( uint64_t eventId, VStrongRef<VEventData> payload ) {
	if ( payload.IsValid() ) {
		DispatchEvent( eventId, std::move( payload ) );
	}
}

// ---------------------------------------------------------------------------------------------
// scene-node slots

void VBasicObj::MarkTransformDirty() {
	VMutexLock hold( GetLock() );
	transformDirty = 1;
}

// The child matrix of every class but the camera is its local matrix, so the children's parent
// matrix is the world matrix itself and no object keeps a copy of it. A class with a child
// matrix of its own (the camera) keeps the product and hands it out by GetChildWorldMatrix.
void VBasicObj::UpdateWorldMatrix( const VMatrixT4nrf &parentMatrix ) {
	parentMatrix.Multiply( worldMatrix, GetLocalMatrix() );
}

const VMatrixT4nrf &VBasicObj::GetChildWorldMatrix() {
	return worldMatrix;
}

void VBasicObj::SyncPose( VObjChangeBatch & ) {
}

void VBasicObj::PrefetchPose( int ) {
}

const VMatrixT4nrf &VBasicObj::GetLocalMatrix() {
	return Identity();
}

const VMatrixT4nrf &VBasicObj::GetChildMatrix() {
	return GetLocalMatrix();
}

void VBasicObj::UpdateBounds() {
}

void VBasicObj::ResetBounds() {
	localBounds = VBoundingBox();
}

bool VBasicObj::IsOwnInstance( const VStrongRef<VBasicObj> & ) {
	return false;
}

VSceneGeometry *VBasicObj::GetSceneGeometry() {
	return nullptr;
}

// ---------------------------------------------------------------------------------------------
// identity and name

VString VBasicObj::GetName() {
	VMutexLock hold( GetLock() );
	return name;
}

bool VBasicObj::HasName( const VString &other ) {
	VMutexLock hold( GetLock() );
	return name == other;
}

bool VBasicObj::HasOtherName( const VString &other ) {
	VMutexLock hold( GetLock() );
	return name != other;
}

namespace {

// The requested name, or the parent's own name for an empty request, made unique among the
// parent's children (each child's name read under its own lock). The caller holds the parent.
VString MakeUniqueChildName( VBasicObj &parent, const VSelfTree<VBasicObj>::ChildList &siblings, const VString &requested ) {
	const VString base = requested.IsEmpty() ? parent.GetName() : requested;
	return MakeUniqueName( base, VDelegate<bool( VString )>( [&siblings]( VString candidate ) {
		for ( const VStrongRef<VBasicObj> &sibling : siblings ) {
			if ( sibling.IsValid() && sibling->HasName( candidate ) ) {
				return true;
			}
		}
		return false;
	} ) );
}

} // namespace

// The parent is locked before this object, so renaming siblings on several threads cannot
// deadlock; the parent is read first and checked again once it is held.
void VBasicObj::SetName( const VString &newName ) {
	for ( ;; ) {
		VStrongRef<VBasicObj> owner;
		{
			VMutexLock hold( GetLock() );
			if ( name == newName ) {
				return;
			}
			owner = parent.Lock();
		}
		if ( owner.IsValid() ) {
			VMutexLock holdParent( owner->GetLock() );
			{
				VMutexLock hold( GetLock() );
				if ( name == newName ) {
					return;
				}
				if ( parent.GetCounts() != owner.GetCounts() ) {
					continue;
				}
			}
			// the siblings are read one at a time without this object's lock; the parent's lock
			// keeps every other rename among them out meanwhile
			const VString unique = MakeUniqueChildName( *owner, owner->GetChildren(), newName );
			VMutexLock hold( GetLock() );
			name = unique;
			PostEvent( EventId_ObjNameChanged, ObjPayload( Self() ) );
			return;
		}
		VMutexLock hold( GetLock() );
		if ( name == newName ) {
			return;
		}
		if ( parent.Lock().IsValid() ) {
			continue;
		}
		if ( !newName.IsEmpty() ) {
			name = newName;
		}
		PostEvent( EventId_ObjNameChanged, ObjPayload( Self() ) );
		return;
	}
}

// Each name is read under its own object's lock, which is released before the parent is asked.
VStringBuffer VBasicObj::GetPath() {
	std::vector<VString> names;
	VStrongRef<VBasicObj> next;
	{
		VMutexLock hold( GetLock() );
		names.push_back( name );
		next = parent.Lock();
	}
	while ( next.IsValid() ) {
		VStrongRef<VBasicObj> current = std::move( next );
		VMutexLock hold( current->GetLock() );
		names.push_back( current->name );
		next = current->parent.Lock();
	}
	VStringBuffer path;
	for ( auto it = names.rbegin(); it != names.rend(); ++it ) {
		path.Append( *it );
		path.AppendAscii( "/" );
	}
	return path;
}

// ---------------------------------------------------------------------------------------------
// tree

VStrongRef<VBasicObj> VBasicObj::GetParentObj() {
	VMutexLock hold( GetLock() );
	return parent.Lock();
}

void VBasicObj::RemoveFromParent() {
	const VStrongRef<VBasicObj> owner = GetParentObj();
	if ( owner.IsValid() ) {
		owner->RemoveChildObj( Self() );
	}
}

VStrongRef<VBasicObj> VBasicObj::CreateObjectByClass( uint64_t classId ) {
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	if ( !world.IsValid() ) {
		return VStrongRef<VBasicObj>();
	}
	return VStrongRef<VBasicObj>( world->GetFactory<VBasicObj>().Create( classId ) );
}

// A child that belongs to another object leaves it first, under that object's lock and its
// own (parent before child); then it is linked here under this lock and its own.
void VBasicObj::AttachChild( const VStrongRef<VBasicObj> &child, uint64_t at ) {
	const VStrongRef<VBasicObj> former = child->GetParentObj();
	if ( former.IsValid() && former.Get() != this ) {
		VMutexLock holdFormer( former->GetLock() );
		VMutexLock holdChild( child->GetLock() );
		child->Detach();
	}
	VMutexLock hold( GetLock() );
	VMutexLock holdChild( child->GetLock() );
	InsertChild( child, static_cast<size_t>( std::min<uint64_t>( at, SIZE_MAX ) ) );
}

void VBasicObj::PostChildAdded( const VStrongRef<VBasicObj> &child ) {
	PostObjectEvent( EventId_ObjChildAdded, child );
}

thread_local uint32_t VBasicObj::gathering = 0;

// The count is touched only here, where it is defined: an inline access from a test program's
// unoptimised code, through the thread-local wrapper, was reported by the undefined-behaviour
// sanitizer as a load through a null pointer.
VBasicObj::GatherEvents::GatherEvents() {
	++gathering;
}

VBasicObj::GatherEvents::~GatherEvents() {
	--gathering;
}

// Gathered or not, the event goes to the owning world's queue, or nowhere without a world.
void VBasicObj::PostObjectEvent( uint64_t eventId, const VStrongRef<VBasicObj> &child ) {
	if ( gathering != 0 ) {
		const VStrongRef<VWorld_Services> world = GetWorldServices();
		if ( world.IsValid() ) {
			world->QueueObjectEvent( eventId, VWeakRef<VBasicObj>( Self() ), VWeakRef<VBasicObj>( child ) );
		}
		return;
	}
	PostEvent(
		eventId, MakeObjEventPayload( eventId == EventId_ObjChildAdded, VWeakRef<VBasicObj>( Self() ), VWeakRef<VBasicObj>( child ) ) );
}

VStrongRef<VBasicObj> VBasicObj::CreateChildObj( const VString &newName, uint64_t classId ) {
	const VStrongRef<VBasicObj> child = CreateObjectByClass( classId );
	if ( !child.IsValid() ) {
		return child;
	}
	VMutexLock hold( GetLock() );
	AttachChild( child );
	child->SetName( newName );
	PostChildAdded( child );
	return child;
}

VStrongRef<VBasicObj> VBasicObj::CreateChildObjByClass( uint64_t classId ) {
	const VStrongRef<VBasicObj> child = CreateObjectByClass( classId );
	if ( !child.IsValid() ) {
		return child;
	}
	VMutexLock hold( GetLock() );
	AttachChild( child );
	PostChildAdded( child );
	return child;
}

VStrongRef<VBasicObj> VBasicObj::LoadChildObj( VStrongRef<VFile> file ) {
	if ( !file.IsValid() ) {
		return VStrongRef<VBasicObj>();
	}
	uint64_t classId = 0;
	{
		VDataBlock block( file );
		if ( !block.ReadU64( classId ) ) {
			VLOG( 3, "Failed to read the class of an object from file %s.", file->GetPath() );
			return VStrongRef<VBasicObj>();
		}
	}
	const VStrongRef<VBasicObj> child = CreateObjectByClass( classId );
	if ( !child.IsValid() ) {
		VLOG( 3, "No scene object class %llu to load from file %s.", static_cast<unsigned long long>( classId ), file->GetPath() );
		return child;
	}
	if ( !child->VDataBlock_Obj<VBasicObj>::Load( file, false ) ) {
		return VStrongRef<VBasicObj>();
	}
	VMutexLock hold( GetLock() );
	AttachChild( child );
	PostChildAdded( child );
	return child;
}

// Walks up one object at a time, never holding two locks.
bool VBasicObj::IsThisOrAncestor( const VBasicObj *candidate ) {
	VStrongRef<VBasicObj> current = Self();
	const VBasicObj *node = current.Get();
	while ( node != nullptr ) {
		if ( node == candidate ) {
			return true;
		}
		current = current->GetParentObj();
		node = current.Get();
	}
	return false;
}

// An object that is this one or above it would close a cycle, and every walk of the tree
// would then recurse without end.
bool VBasicObj::AddChildObj( VStrongRef<VBasicObj> child ) {
	return InsertChildObj( std::move( child ), UINT64_MAX );
}

bool VBasicObj::InsertChildObj( VStrongRef<VBasicObj> child, uint64_t at ) {
	if ( !child.IsValid() ) {
		VLOG( 3, "Can't add empty object to the list." );
		return false;
	}
	if ( IsThisOrAncestor( child.Get() ) ) {
		VLOG( 3, "Failed to add object to the list." );
		return false;
	}
	AttachChild( child, at );
	VMutexLock hold( GetLock() );
	PostChildAdded( child );
	return true;
}

uint64_t VBasicObj::GetChildIndex( const VStrongRef<VBasicObj> &child ) {
	VMutexLock hold( GetLock() );
	return ChildIndex( child );
}

// The events go on the object's real parent, where the map's relays and the physics listen,
// whichever object was asked; an object without a parent has nothing to leave.
void VBasicObj::RemoveChildObj( VStrongRef<VBasicObj> child ) {
	if ( !child.IsValid() ) {
		return;
	}
	for ( ;; ) {
		const VStrongRef<VBasicObj> owner = child->GetParentObj();
		if ( !owner.IsValid() ) {
			return;
		}
		VMutexLock holdOwner( owner->GetLock() );
		VMutexLock holdChild( child->GetLock() );
		if ( child->parent.GetCounts() != owner.GetCounts() ) {
			continue;
		}
		owner->PostEvent( EventId_ObjRemoved, ObjPayload( child ) );
		child->Detach();
		const VStrongRef<VTransformObj> transform( child );
		if ( transform.IsValid() ) {
			owner->PostEvent( EventId_TransformPhysicsRemove,
				VStrongRef<VEventData>( new ( std::nothrow ) VEvent_TransformPhysicsRemove( VWeakRef<VTransformObj>( transform ) ) ) );
		}
		return;
	}
}

// Front to back; the children leave the array at once, so each removal finds its child
// detached from the list already and only clears its parent.
void VBasicObj::RemoveAllChildren() {
	VMutexLock hold( GetLock() );
	while ( !children.empty() ) {
		ChildList leaving;
		leaving.swap( children );
		for ( const VStrongRef<VBasicObj> &child : leaving ) {
			RemoveChildObj( child );
		}
	}
}

uint64_t VBasicObj::GetChildCount() {
	VMutexLock hold( GetLock() );
	return children.size();
}

// The whole subtree at once, each level read under its object's lock (parent before child):
// for a walk that changes no tree and should not copy every level's list to do so. Most
// objects of a map hold no animation and are not listed. Nor is one whose self animation plays
// as its own clock (StartSelfAnimation) while that clock stands at its start and the frame runs
// forward: a clock without keys wraps every forward step back to its start, so advancing it
// would leave it as it is.
bool VBasicObj::AnyAnimationMoves( float seconds ) {
	return keyedObjects.load() != 0 || movedClocks.load() != 0 || ( !( seconds >= 0.0f ) && pendingClocks.load() != 0 );
}

bool VBasicObj::CollectAnimated( std::vector<VStrongRef<VBasicObj>> &out, float seconds ) {
	VMutexLock hold( GetLock() );
	for ( const VStrongRef<VBasicObj> &child : children ) {
		if ( child->CollectAnimated( out, seconds ) ) {
			out.push_back( child );
		}
	}
	const bool pendingClockMoves = selfAnimationPending != 0 && !( pendingSelfTime == 0.0f && seconds >= 0.0f );
	return ( animation && !animation->animations.IsEmpty() ) || pendingClockMoves;
}

void VBasicObj::SnapshotChildren( ChildList &out ) {
	VMutexLock hold( GetLock() );
	out = children;
}

VStrongRef<VBasicObj> VBasicObj::FindObjByPath( const VString &path ) {
	VString first, rest;
	SplitPath( path, first, rest );
	if ( !HasName( first ) ) {
		return VStrongRef<VBasicObj>();
	}
	return rest.IsEmpty() ? Self() : FindChildByPath( rest );
}

// Only the first child of a name is tried.
VStrongRef<VBasicObj> VBasicObj::FindChildByPath( const VString &path ) {
	VString first, rest;
	SplitPath( path, first, rest );
	VStrongRef<VBasicObj> found;
	{
		VMutexLock hold( GetLock() );
		for ( const VStrongRef<VBasicObj> &child : children ) {
			if ( child.IsValid() && child->HasName( first ) ) {
				found = child;
				break;
			}
		}
	}
	if ( !found.IsValid() || rest.IsEmpty() ) {
		return found;
	}
	return found->FindChildByPath( rest );
}

// A reference object's paths start below it (at its instance's children), a complex object's
// and a root's with their own name.
VStrongRef<VBasicObj> VBasicObj::FindInComplexOwner( const VString &path ) {
	VStrongRef<VBasicObj> current = Self();
	if ( !current.IsValid() ) {
		return current;
	}
	for ( ;; ) {
		const uint64_t classId = current->GetClassId();
		if ( classId == RefObjClassId() ) {
			return current->FindChildByPath( path );
		}
		if ( classId == ComplexObjClassId() ) {
			return current->FindObjByPath( path );
		}
		VStrongRef<VBasicObj> owner = current->GetParentObj();
		if ( !owner.IsValid() ) {
			return current->FindObjByPath( path );
		}
		current = std::move( owner );
	}
}

VStrongRef<VBasicObj> VBasicObj::FindFirstObjOfClass( uint64_t classId ) {
	if ( GetClassId() == classId ) {
		return Self();
	}
	return SearchDescendantsOfClass( classId );
}

VStrongRef<VBasicObj> VBasicObj::SearchDescendantsOfClass( uint64_t classId ) {
	ChildList snapshot;
	SnapshotChildren( snapshot );
	for ( const VStrongRef<VBasicObj> &child : snapshot ) {
		VStrongRef<VBasicObj> found = child->SearchDescendantsOfClass( classId );
		if ( found.IsValid() ) {
			return found;
		}
		if ( child->GetClassId() == classId ) {
			return child;
		}
	}
	return VStrongRef<VBasicObj>();
}

// ---------------------------------------------------------------------------------------------
// flags and change notices

uint32_t VBasicObj::GetFlags() {
	VMutexLock hold( GetLock() );
	return flags;
}

void VBasicObj::SetFlags( uint32_t bits ) {
	VMutexLock hold( GetLock() );
	flags |= bits;
	NotifyFlagsChanged();
}

void VBasicObj::ClearFlags( uint32_t bits ) {
	VMutexLock hold( GetLock() );
	flags &= ~bits;
	NotifyFlagsChanged();
}

void VBasicObj::NotifyFlagsChanged() {
	PostEvent( EventId_ObjFlagsChanged, ObjPayload( Self() ) );
}

void VBasicObj::NotifyChanged() {
	PostObjectEvent( EventId_ObjChanged, VStrongRef<VBasicObj>() );
}

// ---------------------------------------------------------------------------------------------
// transforms and bounds

void VBasicObj::UpdateWorldMatrices() {
	WalkWorldMatrices( nullptr );
}

bool VBasicObj::UpdateWorldMatrices( const MatrixVisitor &visitor ) {
	return WalkWorldMatrices( &visitor );
}

// A finished walk gathered this object's child box on its way; an unfinished one leaves it to
// the walk that finishes the subtree. A walk without a visitor always finishes.
bool VBasicObj::WalkWorldMatrices( const MatrixVisitor *visitor ) {
	VMutexLock hold( GetLock() );
	bool changed = false;
	const bool finished = UpdateTransformTree( 0, changed, Identity(), visitor, nullptr );
	if ( changed && !finished ) {
		childBoundsDirty = 1;
	}
	return finished;
}

// A dirty byte passes down, so a clean object under a moved parent is recomputed; an object
// whose matrices stayed recomputes its boxes only when a child changed. Each object is held
// for its own step and its children's (parent before child), and each child adds its share of
// the parent's child box while it is held, so the parent's box needs no second walk over its
// children. The next child's first lines are asked for while one is walked: a map's objects
// lie apart in memory, and the walk would otherwise wait for each of them in turn.
//
// With a visitor, a transform the visit writes is recomputed from the matrix the visit saw
// only after the object's children were visited, since they are written against its matrix
// from before the frame. An object with children whose transform the visit wrote is left
// unfinished (its children are recomputed by the next walk without a visitor), and so is every
// ancestor of an unfinished object: their boxes wait for that walk. The result tells whether
// the object and its subtree are finished, its share of the parent's box included.
bool VBasicObj::UpdateTransformTree(
	uint8_t parentDirty, bool &changed, const VMatrixT4nrf &parentMatrix, const MatrixVisitor *visitor, VBoundingBox *parentGather ) {
	VMutexLock hold( GetLock() );
	transformDirty |= parentDirty;
	const uint8_t moved = transformDirty;
	if ( moved != 0 ) {
		changed = true;
		RecomputeWorldMatrixHeld( parentMatrix );
	}
	if ( visitor != nullptr ) {
		transformDirty = 0;
		visitor->function( visitor->data, *this );
	}
	bool childChanged = false;
	bool childrenFinished = true;
	VBoundingBox gathered;
	const size_t count = children.size();
	if ( count != 0 ) {
		const VMatrixT4nrf &forChildren = GetChildWorldMatrix();
		for ( size_t i = 0; i < count; ++i ) {
			if ( i + kWalkLookAhead < count ) {
				children[i + kWalkLookAhead]->PrefetchWalkLines();
			}
			if ( visitor != nullptr && visitor->ahead != nullptr ) {
				if ( i + kPoseLinesLookAhead < count ) {
					visitor->ahead( visitor->data, *children[i + kPoseLinesLookAhead], 0 );
				}
				if ( i + kPoseTargetsLookAhead < count ) {
					visitor->ahead( visitor->data, *children[i + kPoseTargetsLookAhead], 1 );
				}
			}
			if ( !children[i]->UpdateTransformTree( moved, childChanged, forChildren, visitor, &gathered ) ) {
				childrenFinished = false;
			}
		}
	}
	if ( childChanged ) {
		childBoundsDirty = 1;
	}
	localMatrixValid = 0;
	if ( transformDirty != 0 && visitor != nullptr ) {
		if ( count != 0 ) {
			return false;
		}
		changed = true;
		RecomputeWorldMatrixHeld( parentMatrix );
	}
	if ( !childrenFinished ) {
		return false;
	}
	if ( childBoundsDirty != 0 ) {
		childBounds = gathered;
		childBoundsDirty = 0;
		worldBoundsDirty = 1;
	}
	// boxes recomputed below an object that stayed change its share of the parent's box too
	if ( parentGather != nullptr && ( worldBoundsDirty != 0 || localBoundsDirty != 0 ) ) {
		changed = true;
	}
	UpdateWorldBoundsHeld();
	transformDirty = 0;
	// the share RecomputeChildBoundsHeld would take: every box of this object is up to date here
	if ( parentGather != nullptr && ( flags & EditorOnly ) == 0 ) {
		parentGather->Merge( ownWorldBounds );
		parentGather->Merge( childBounds );
	}
	return true;
}

// The world matrix from the parent's (or from none), a new version of it, and a stale world box.
void VBasicObj::RecomputeWorldMatrixHeld( const VMatrixT4nrf &parentMatrix ) {
	worldBoundsDirty = 1;
	UpdateWorldMatrix( ( flags & DiscardParentMask ) != 0 ? Identity() : parentMatrix );
	++worldMatrixVersion;
}

// The lines a matrix walk reads first: the table of the object's class, the lock, the flags
// beside the dirty bytes and the world matrix.
void VBasicObj::PrefetchWalkLines() {
	__builtin_prefetch( static_cast<const void *>( this ) );
	__builtin_prefetch( &GetLock(), 1 );
	__builtin_prefetch( &transformDirty, 1 );
	__builtin_prefetch( &worldMatrix, 1 );
	__builtin_prefetch( reinterpret_cast<const char *>( &worldMatrix ) + sizeof( worldMatrix ) - 1, 1 );
}

VMatrixT4nrf VBasicObj::GetWorldMatrix() {
	VMutexLock hold( GetLock() );
	return worldMatrix;
}

uint32_t VBasicObj::GetWorldMatrixVersion() {
	VMutexLock hold( GetLock() );
	return worldMatrixVersion;
}

VMatrixT4nrf VBasicObj::GetParentMatrix() {
	const VStrongRef<VBasicObj> owner = GetParentObj();
	if ( !owner.IsValid() ) {
		return Identity();
	}
	VMutexLock hold( owner->GetLock() );
	return owner->GetChildWorldMatrix();
}

VBoundingBox VBasicObj::GetBoundingBox() {
	VMutexLock hold( GetLock() );
	return worldBounds;
}

VBoundingBox VBasicObj::GetLocalBounds() {
	VMutexLock hold( GetLock() );
	return localBounds;
}

VBoundingBox VBasicObj::GetChildBounds() {
	VMutexLock hold( GetLock() );
	return childBounds;
}

void VBasicObj::RecomputeLocalBounds() {
	VMutexLock hold( GetLock() );
	RecomputeLocalBoundsHeld();
}

// The world box is made from the local one, so it is stale from here on.
void VBasicObj::RecomputeLocalBoundsHeld() {
	if ( localBoundsDirty != 0 ) {
		ResetBounds();
		localBoundsDirty = 0;
		worldBoundsDirty = 1;
	}
}

// The child bounds are kept in world space: each child contributes its own box through its
// world matrix and its children's box as it stands, so worldBounds needs no further transform.
void VBasicObj::RecomputeChildBounds() {
	VMutexLock hold( GetLock() );
	RecomputeChildBoundsHeld();
}

// Each child is held while it is read (parent before child).
void VBasicObj::RecomputeChildBoundsHeld() {
	if ( childBoundsDirty == 0 ) {
		return;
	}
	childBounds = VBoundingBox();
	for ( const VStrongRef<VBasicObj> &listed : children ) {
		VBasicObj &child = *listed;
		VMutexLock holdChild( child.GetLock() );
		if ( ( child.flags & EditorOnly ) != 0 ) {
			continue;
		}
		child.RecomputeLocalBoundsHeld();
		child.RecomputeChildBoundsHeld();
		VBoundingBox own = child.localBounds;
		if ( !own.IsEmpty() ) {
			own.Transform( child.worldMatrix );
			childBounds.Merge( own );
		}
		childBounds.Merge( child.childBounds );
	}
	childBoundsDirty = 0;
}

void VBasicObj::UpdateWorldBounds() {
	VMutexLock hold( GetLock() );
	UpdateWorldBoundsHeld();
}

void VBasicObj::UpdateWorldBoundsHeld() {
	if ( worldBoundsDirty == 0 && localBoundsDirty == 0 && childBoundsDirty == 0 ) {
		return;
	}
	RecomputeLocalBoundsHeld();
	RecomputeChildBoundsHeld();
	ownWorldBounds = localBounds;
	if ( !ownWorldBounds.IsEmpty() ) {
		ownWorldBounds.Transform( worldMatrix );
	}
	worldBounds = childBounds;
	worldBounds.Merge( ownWorldBounds );
	worldBoundsDirty = 0;
}

// ---------------------------------------------------------------------------------------------
// copies

// Each object is held only while it is read, never across the copies below it: the copy of a
// reference object builds its own instance from another model, and a lock held across that
// would order two models' locks against a thread that instances them the other way round. A
// reference object's children are its instance, which its copy builds itself.
VStrongRef<VBasicObj> VBasicObj::CloneTree( int32_t copyContext ) {
	ChildList snapshot;
	{
		VMutexLock hold( GetLock() );
		if ( ( flags & Transient ) != 0 ) {
			return VStrongRef<VBasicObj>();
		}
		if ( GetClassId() != RefObjClassId() ) {
			snapshot = children;
		}
	}
	const VStrongRef<VBasicObj> copy = CreateObjectByClass( GetClassId() );
	if ( !copy.IsValid() ) {
		return copy;
	}
	// Until it is returned the copy is in no tree, and so are the clones added below it: their
	// holds are unshared ones, which order nothing (a model that instances itself puts copies
	// below their own sources). The one way another thread reaches such a copy is the weak
	// reference a reference object's copy gives its model request, whose completion locks it
	// with no lock of the registry held.
	uint32_t context = static_cast<uint32_t>( copyContext );
	{
		VMutexLock holdCopy( copy->GetLock(), VMutexLock::Unshared );
		if ( !copy->CopyData( &context, Self() ) ) {
			return VStrongRef<VBasicObj>();
		}
	}
	for ( const VStrongRef<VBasicObj> &child : snapshot ) {
		const VStrongRef<VBasicObj> clone = child->CloneTree( copyContext );
		if ( clone.IsValid() ) {
			VMutexLock holdCopy( copy->GetLock(), VMutexLock::Unshared );
			copy->AddChild( clone );
		}
	}
	return copy;
}

// ---------------------------------------------------------------------------------------------
// event handler

VStrongRef<VEventHandler> VBasicObj::GetParentHandler() {
	VMutexLock hold( GetLock() );
	return VStrongRef<VEventHandler>( parent.Lock() );
}

// Nothing is delivered here: the world queues the event for its next update. Without a world
// the event is dropped.
bool VBasicObj::OnEvent( VWeakRef<VEventHandler> target, uint64_t eventId, VStrongRef<VEventData> data ) {
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	if ( world.IsValid() ) {
		world->QueueEvent( std::move( target ), eventId, std::move( data ) );
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// persistence steps

bool VBasicObj::CopyFrom( uint32_t *, const VStrongRef<VBasicObj> &source ) {
	if ( !source.IsValid() ) {
		return false;
	}
	if ( source.Get() != this ) {
		VMutexLock holdSource( source->GetLock() );
		name = source->name;
		flags = source->flags;
	}
	localMatrixValid = 0;
	transformDirty = 1;
	worldBoundsDirty = 1;
	localBoundsDirty = 1;
	CopyAnimationData( *source.Get() );
	return true;
}

// The name stays.
bool VBasicObj::Reset() {
	flags = 0;
	localMatrixValid = 0;
	transformDirty = 1;
	worldBoundsDirty = 1;
	localBoundsDirty = 1;
	ResetAnimationData();
	return true;
}

void VBasicObj::OnChanged( bool ) {
	NotifyChanged();
}

void VBasicObj::OnLoadEnd( bool ) {
	NotifyChanged();
}

void VBasicObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	LoadBasicBlock( id, block );
}

bool VBasicObj::WriteClassId( VDataBlock &block ) {
	return block.WriteU64( GetClassId() );
}

void VBasicObj::SaveBlocks( VDataBlock &block ) {
	SaveBasicBlocks( block );
}

} // namespace VGE
