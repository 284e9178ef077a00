#pragma once
// The node of the scene tree and the base of every scene object. It owns its children (strong
// references; a child knows its parent weakly), has a name that paths are built from, a flag
// word, a world matrix and a child matrix recomputed from its parent, three boxes (its own, its
// children's and the world box around both), its own recursive lock (the persistence base's),
// and an event handler whose events the owning world queues and delivers at its next update.
//
// Lock order: a parent before its child, then each sibling in turn. Events are never delivered
// inside an operation, so listeners run without any object's lock.
//
// Persistence: the basic object's steps are the base of every scene class's steps. Its own
// chunks (name, flags, controllers) and its controller links and named animations are read,
// written and kept by LoadBlock, SaveBlocks, Reset and CopyFrom; derived classes call the basic
// steps first and add their chunks after them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/anim/vanimation.h"
#include "engine/anim/vanimationtable.h"
#include "engine/base/veventids.h"
#include "engine/world/vworld_keeper.h"
#include "vcore/containers/vselftree.h"
#include "vcore/events/veventconnector.h"
#include "vcore/events/veventhandler.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/geometry/vboundingbox.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/maths/vmathmatrix.h"
#include "vcore/strings/vstring.h"
#include "vcore/strings/vstringbuffer.h"

namespace VGE {

class VFile;
class VObjChangeBatch;
class VRefObj;
class VSceneGeometry;
class VWorld;

class VBasicObj : public VSelfTree<VBasicObj>,
				  public virtual VWorld_Keeper,
				  public VDataBlock_Obj<VBasicObj>,
				  public VEventHandler,
				  public VEventConnector {
public:
	VGE_CLASS_ID( VBasicObj )

	// The object events under the names the object's own handler knows them by.
	static constexpr const uint64_t &EventChildAdd = EventId_ObjChildAdded;
	static constexpr const uint64_t &EventRename = EventId_ObjNameChanged;
	static constexpr const uint64_t &EventFlags = EventId_ObjFlagsChanged;
	static constexpr const uint64_t &EventChange = EventId_ObjChanged;
	static constexpr const uint64_t &EventRemove = EventId_ObjRemoved;

	enum : uint32_t {
		Orthographic = 0x1,			  // drawn only in the orthographic overlay
		Unpickable = 0x2,			  // the editor's pick filter skips it (its helpers)
		Transient = 0x4,			  // never cloned, never written with the scene tree
		EditorOnly = 0x8,			  // left out of the parent's child bounds
		DiscardParentPosition = 0x10, // any of the three discard bits ignores the parent's whole transform
		DiscardParentRotation = 0x20,
		DiscardParentScale = 0x40,
		DiscardParentMask = 0x70,
		Hidden = 0x100,	   // never drawn
		HiddenTree = 0x200 // never drawn, nor anything below it
	};

	enum : uint64_t {
		ChunkName = 1,
		ChunkFlags = 2,
		ChunkControllers = 3
	};

	// clang-format off
	// A walk's visitor held by value: a plain function and a data pointer.
	struct Visitor {
		void				( *function )( void *data, VStrongRef<VBasicObj> object ) = nullptr;
		void *				data = nullptr;
		// clang-format on
		void operator()( const VStrongRef<VBasicObj> &object ) const { function( data, object ); }
	};

	// clang-format off
	explicit				VBasicObj( VWeakRef<VWorld> world );
							~VBasicObj() override;

	using VEventHandler::Connect;
	using VEventConnector::Connect;

	// scene-node slots
	virtual void			MarkTransformDirty();                             // under the lock
	virtual void			UpdateWorldMatrix( const VMatrixT4nrf &parentMatrix ); // world = local x parent, child = childLocal x parent
	virtual const VMatrixT4nrf &GetLocalMatrix();                             // the identity, shared
	virtual const VMatrixT4nrf &GetChildMatrix();                             // GetLocalMatrix
	virtual void			UpdateBounds();                                   // drawable classes refresh their content here
	virtual void			ResetBounds();                                    // recomputes localBounds; empty here
	virtual bool			IsOwnInstance( const VStrongRef<VBasicObj> &object ); // false; a reference object knows its instance
	virtual VSceneGeometry *GetSceneGeometry();                               // null; a geometry object answers with itself
	virtual const VMatrixT4nrf &GetChildWorldMatrix();                        // handed to the children: the world matrix
	virtual void			SyncPose( VObjChangeBatch &changes );             // nothing; a transform object exchanges its body's pose
	virtual void			PrefetchPose( int stage );                        // nothing; asks for what SyncPose reads (stage 0 its own lines, 1 what they point to)

	// identity and name
	VString					GetName();
	void					SetName( const VString &newName );                // unique among the siblings; posts the rename
	bool					HasName( const VString &other );
	bool					HasOtherName( const VString &other );
	VStringBuffer			GetPath();                                        // "Root/Child/", every path ends with '/'

	// tree
	VStrongRef<VBasicObj>	GetParentObj();
	// clang-format on
	VStrongRef<VBasicObj> GetParentObjUnlocked() const { return GetParent(); }
	// clang-format off
	void					RemoveFromParent();
	VStrongRef<VBasicObj>	CreateChildObj( const VString &name, uint64_t classId );
	VStrongRef<VBasicObj>	CreateChildObjByClass( uint64_t classId );        // keeps its class's default name
	VStrongRef<VBasicObj>	LoadChildObj( VStrongRef<VFile> file );           // class id, then the object's chunks
	bool					AddChildObj( VStrongRef<VBasicObj> child );       // refuses this object and its ancestors
	bool					InsertChildObj( VStrongRef<VBasicObj> child, uint64_t at ); // AddChildObj to place at of the list (its end past the last)
	uint64_t				GetChildIndex( const VStrongRef<VBasicObj> &child ); // the child's place in the list; the count when not a child
	void					RemoveChildObj( VStrongRef<VBasicObj> child );
	void					RemoveAllChildren();
	VStrongRef<VBasicObj>	FindObjByPath( const VString &path );             // first element is this object's name
	VStrongRef<VBasicObj>	FindChildByPath( const VString &path );           // first element is a child's name
	VStrongRef<VBasicObj>	FindInComplexOwner( const VString &path );        // relative to the nearest reference or complex object
	VStrongRef<VBasicObj>	FindFirstObjOfClass( uint64_t classId );          // exact class; descendants before their parent
	VStrongRef<VBasicObj>	CreateObjectByClass( uint64_t classId );          // unattached, through the world's factory
	uint64_t				GetChildCount();
	template <typename F>
	void					ForEachDescendant( F visitor );                   // children's subtrees before the child; not this object
	template <typename F>
	void					ForEachInTree( F visitor );                       // this object first, then ForEachDescendant's order
	bool					CollectAnimated( std::vector<VStrongRef<VBasicObj>> &out, float seconds ); // descendants whose animations a frame of seconds moves, in ForEachDescendant's order; true for this one
	static bool				AnyAnimationMoves( float seconds );               // false when a frame of seconds would list no object of the process
	template <typename R = VRefObj, typename F>
	void					ForEachRefObj( F visitor );                       // ForEachInTree's order, reference objects only

	// flags and change notices
	uint32_t				GetFlags();
	void					SetFlags( uint32_t bits );
	void					ClearFlags( uint32_t bits );
	void					NotifyFlagsChanged();
	void					NotifyChanged();                                   // every property setter ends with it

	// While one is alive on a thread, the changed and child-added events that thread posts are
	// queued as compact records that share a queue entry (VWorld_Services::QueueObjectEvent):
	// a tree read announces every object it makes.
	class GatherEvents {
	public:
							GatherEvents();
							~GatherEvents();
							GatherEvents( const GatherEvents & ) = delete;
		GatherEvents &		operator=( const GatherEvents & ) = delete;
	};

	// A frame's matrix walk hands every object to its visitor after the object's own matrices and
	// before its children's, under the object's lock. While it walks a child, the walk tells the
	// visitor (ahead, when set) of the next two: stage 0 for the one after next, 1 for the next,
	// without their locks, so that the visitor can ask for what its visits will read.
	struct MatrixVisitor {
		void				( *function )( void *data, VBasicObj &object ) = nullptr;
		void *				data = nullptr;
		void				( *ahead )( void *data, VBasicObj &object, int stage ) = nullptr;
	};

	// transforms and bounds
	void					UpdateWorldMatrices();                             // matrices along dirty paths, boxes where dirty
	bool					UpdateWorldMatrices( const MatrixVisitor &visitor ); // every object visited; false: the boxes, and the matrices below a written transform, wait for UpdateWorldMatrices()
	VMatrixT4nrf			GetWorldMatrix();
	uint32_t				GetWorldMatrixVersion();                           // changes whenever an update recomputes the world matrix
	VMatrixT4nrf			GetParentMatrix();                                 // the parent's child matrix, or the identity
	VBoundingBox			GetBoundingBox();                                  // world box of the object and its subtree
	VBoundingBox			GetLocalBounds();
	VBoundingBox			GetChildBounds();
	void					RecomputeLocalBounds();
	void					RecomputeChildBounds();
	void					UpdateWorldBounds();

	// copies
	VStrongRef<VBasicObj>	CloneTree( int32_t copyContext );                 // unattached copy without transient subtrees

	// controllers by link type, the links built from them, and named animations (vbasicobj_links.cpp)
	void					SetController( uint64_t linkType, VStrongRef<VController> controller ); // empty removes; links rebuilt
	VStrongRef<VController>	GetController( uint64_t linkType );
	VStrongRef<VControllerLink> GetLink( uint64_t linkType );
	void					ResolveLinks();                                    // links rebuilt from the controllers
	bool					AddAnimation( const VString &animationName );      // true when present or made
	bool					RemoveAnimation( const VString &animationName );   // false when absent
	VStrongRef<VAnimation>	GetAnimation( const VString &animationName );
	void					PlayAnimation( const VString &animationName, float speed );
	void					StopAnimation( const VString &animationName );
	void					StopChildrenAnimation();
	void					AdvanceAnimations( float seconds );               // every record, in name order
	void					StartSelfAnimation();                              // AddAnimation and PlayAnimation of the self animation

	// event handler
	VStrongRef<VEventHandler> GetParentHandler() override;                     // the parent's handler
	bool					OnEvent( VWeakRef<VEventHandler> target, uint64_t eventId, VStrongRef<VEventData> data ) override; // queues on the world

	// persistence steps
	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	void					OnChanged( bool ok ) override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					OnLoadEnd( bool ok ) override;
	bool					WriteClassId( VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;

	static const VMatrixT4nrf &Identity();

protected:
	void					PostEvent( uint64_t eventId, VStrongRef<VEventData> payload );
	VStrongRef<VBasicObj>	Self();                                            // empty before the first owner and while dying
	template <typename T>
	T						GetLocked( const T &field );                       // a copy read under the lock
	template <typename T>
	void					SetAndNotify( T &field, const T &value );          // stored under the lock, then NotifyChanged
	template <typename F>
	void					SaveChunk( VDataBlock &block, uint64_t id, F writePayload ); // while ok and allowed
	template <typename T>
	void					SaveValueChunk( VDataBlock &block, uint64_t id, const T &value ); // SaveChunk of one fixed-size value
	template <typename C, typename F>
	static bool				CopyLevel( const VStrongRef<VBasicObj> &source, F copyFields ); // false unless the source is a C
	void					AttachChild( const VStrongRef<VBasicObj> &child, uint64_t at = UINT64_MAX ); // leaves a former parent first; no check, no event
	void					PostChildAdded( const VStrongRef<VBasicObj> &child );
	void					LoadBasicBlock( uint64_t id, VDataBlock &block );  // chunks 1-3
	void					SaveBasicBlocks( VDataBlock &block );
	void					ResetAnimationData();
	void					CopyAnimationData( VBasicObj &source );             // shares controllers and links
	void					BindLinks( VAnimation &record, const VStrongRef<VBasicObj> &target, const VStrongRef<VBasicObj> &source );
	void					BindTree( VAnimation &record, const VStrongRef<VBasicObj> &target, const VStrongRef<VBasicObj> &source );
	void					BindChildren( VAnimation &record, const VStrongRef<VBasicObj> &target, const VStrongRef<VBasicObj> &source );

	// the small fields side by side, so that every scene object carries no padding between them
	VString					name;
	uint32_t				flags = 0;
	uint32_t				worldMatrixVersion = 0;
	uint8_t					localMatrixValid = 0;     // set by classes that cache their local matrix; cleared by every world-matrix update
	uint8_t					transformDirty = 1;
	uint8_t					worldBoundsDirty = 1;
	uint8_t					localBoundsDirty = 1;
	uint8_t					childBoundsDirty = 1;
	uint8_t					selfAnimationPending = 0; // the self animation plays as pendingSelfTime alone (StartSelfAnimation)
	uint8_t					animationCounts = 0;      // which of the process's animation counts hold this object
	float					pendingSelfTime = 0.0f;
	VMatrixT4nrf			worldMatrix;              // also the children's parent matrix, unless GetChildWorldMatrix says otherwise
	VBoundingBox			worldBounds;
	VBoundingBox			ownWorldBounds;           // localBounds through worldMatrix, as the last world-box update found them
	VBoundingBox			localBounds;
	VBoundingBox			childBounds;

	// What animates the object. Most objects of a map have no controller and play no record of
	// their own (a pending self animation is a clock in the object), so the block is made by the
	// first write: null holds no controllers, no links and no animations.
	struct AnimationData {
		VObjBTree<uint64_t, VStrongRef<VController>, 8> controllers;      // by link type: the persistent part
		VObjBTree<uint64_t, VStrongRef<VControllerLink>, 8> links;        // by link type, parents made for them included
		VAnimationTable		animations;                                     // by name
	};
	std::unique_ptr<AnimationData> animation;

private:
	void					MakePendingSelfAnimation();                        // the record the pending clock stands for
	AnimationData *			WritableAnimation();                               // made on demand; null when out of memory
	VStrongRef<VAnimation>	FindAnimationHeld( const VString &animationName ); // the named record, or null; under the lock
	void					RecountAnimations();                               // after the records or the pending clock changed; under the lock
	void					LoadControllers( VDataBlock &block );
	void					SaveControllers( VDataBlock &block );
	bool					UpdateTransformTree( uint8_t parentDirty, bool &changed, const VMatrixT4nrf &parentMatrix, const MatrixVisitor *visitor,
												 VBoundingBox *parentGather );
	bool					WalkWorldMatrices( const MatrixVisitor *visitor ); // both UpdateWorldMatrices; null: no visits
	void					RecomputeWorldMatrixHeld( const VMatrixT4nrf &parentMatrix ); // a step of UpdateTransformTree
	void					PrefetchWalkLines();                               // asks for what UpdateTransformTree reads first
	void					RecomputeLocalBoundsHeld();                        // the caller holds this object's lock
	void					RecomputeChildBoundsHeld();
	void					UpdateWorldBoundsHeld();
	VStrongRef<VBasicObj>	SearchDescendantsOfClass( uint64_t classId );
	bool					IsThisOrAncestor( const VBasicObj *candidate );
	template <typename F>
	void					VisitDescendants( F &visitor );
	void					SnapshotChildren( ChildList &out );
	void					PostObjectEvent( uint64_t eventId, const VStrongRef<VBasicObj> &child ); // changed or child-added

	// clang-format on
	static thread_local uint32_t gathering; // GatherEvents alive on this thread
	// Objects alive with animation records, with a pending self clock, and with a pending
	// clock away from its start: while a frame would list none of them, the map skips its walk.
	static std::atomic<uint32_t> keyedObjects;
	static std::atomic<uint32_t> pendingClocks;
	static std::atomic<uint32_t> movedClocks;
	static thread_local VString lastLoadedName; // the name chunk this thread read last
};

// ---------------------------------------------------------------------------------------------

template <typename T>
T VBasicObj::GetLocked( const T &field ) {
	VMutexLock hold( GetLock() );
	return field;
}

template <typename T>
void VBasicObj::SetAndNotify( T &field, const T &value ) {
	VMutexLock hold( GetLock() );
	field = value;
	NotifyChanged();
}

template <typename F>
void VBasicObj::SaveChunk( VDataBlock &block, uint64_t id, F writePayload ) {
	if ( block.IsOk() && ShouldSaveBlock( id ) && block.BeginChunk( id ) ) {
		writePayload();
		block.EndChunk();
	}
}

template <typename T>
void VBasicObj::SaveValueChunk( VDataBlock &block, uint64_t id, const T &value ) {
	if ( block.IsOk() && ShouldSaveBlock( id ) ) {
		block.WriteChunk( id, value );
	}
}

// A copying class's own level: its fields are read under the source's lock.
template <typename C, typename F>
bool VBasicObj::CopyLevel( const VStrongRef<VBasicObj> &source, F copyFields ) {
	const VStrongRef<C> other( source );
	if ( !other.IsValid() ) {
		return false;
	}
	VMutexLock holdSource( other->GetLock() );
	copyFields( *other );
	return true;
}

template <typename F>
void VBasicObj::VisitDescendants( F &visitor ) {
	ChildList snapshot;
	SnapshotChildren( snapshot );
	for ( const VStrongRef<VBasicObj> &child : snapshot ) {
		child->VisitDescendants( visitor );
		visitor( child );
	}
}

// Each level's children are copied under that object's lock, so a visitor may change the tree.
template <typename F>
void VBasicObj::ForEachDescendant( F visitor ) {
	VMutexLock hold( GetLock() );
	VisitDescendants( visitor );
}

template <typename F>
void VBasicObj::ForEachInTree( F visitor ) {
	VMutexLock hold( GetLock() );
	const VStrongRef<VBasicObj> self = Self();
	if ( self.IsValid() ) {
		visitor( self );
	}
	VisitDescendants( visitor );
}

// The visitor gets each reference object as a VStrongRef<VRefObj>; the caller includes its
// header (the class is only declared here).
template <typename R, typename F>
void VBasicObj::ForEachRefObj( F visitor ) {
	ForEachInTree( [&visitor]( const VStrongRef<VBasicObj> &object ) {
		const VStrongRef<R> reference( object );
		if ( reference.IsValid() ) {
			visitor( reference );
		}
	} );
}

} // namespace VGE
