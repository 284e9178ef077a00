#pragma once
// What a world offers the objects that belong to it: its task processor, its event queue, its
// message handler, its factories, the registries its objects load through, its root folder,
// renderer and physics back end. The aggregate (engine/world/vworld.h) implements it and
// includes every engine folder; the folders below it reach their world through this interface,
// from a keeper (VWorld_Keeper::GetWorldServices) or a rendering context.
//
// The interface holds no state of its own. A strong reference to it keeps the world alive as a strong
// reference to the aggregate does, and may be the last one: the aggregate is destroyed through
// the interface's virtual destructor.
#include <cstdint>
#include <utility>

#include "engine/base/vdeferredevent.h"
#include "engine/world/vworld_factory.h"
#include "engine/world/vworld_object.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/events/veventdata.h"
#include "vcore/events/veventhandler.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"
#include "vcore/strings/vstring.h"
#include "vcore/tasks/vtaskprocessor.h"

namespace VGE {

class VBasicObj;
class VComplexObj;
class VController;
class VControllerLink;
class VInputObj;
class VMaterialObjPack;
class VPhysicsInterface;
class VRenderer;
class VShaderObjPack;
class VTextureObj;
class VWorld;
class VWorldMap;

class VWorld_Services : public virtual VTaskProcessor<4> {
public:
	// The registries' own step and completion types, spelled without their classes.
	using MapStep = VDelegate<void( VWeakRef<VWorldMap> )>;
	using ComplexCompletion = VDelegate<void( VStrongRef<VComplexObj> )>;
	using ShaderPackCompletion = VDelegate<void( VStrongRef<VShaderObjPack> )>;
	using MaterialPackCompletion = VDelegate<void( VStrongRef<VMaterialObjPack> )>;

	~VWorld_Services() override = default;

	// The services of the world a weak reference names; empty once it is gone. Defined with the
	// aggregate, the only place that knows it is built from them.
	static VStrongRef<VWorld_Services> Of( const VWeakRef<VWorld> &world );

	// clang-format off
	// The objects the reference objects of this world hold as the instances of their models, in
	// every map and model together: a few small models that reference each other several times
	// would otherwise come to millions. Take fails, taking nothing, where the count would pass
	// the world's limit (kMaxInstancedObjects: a quarter of a gigabyte of objects, some seconds of
	// cloning, where a real map's models come to a few thousand); what was taken is given back
	// when the instance goes.
	static constexpr uint64_t kMaxInstancedObjects = 250000;
	virtual bool			TakeInstancedObjects( uint64_t count ) = 0;       // any thread
	virtual void			ReturnInstancedObjects( uint64_t count ) = 0;     // any thread
	virtual uint64_t		GetInstancedObjectRoom() const = 0;                // what Take may still take
	// The particles of every emitter of this world together: a pool may hold 16,777,215 of them
	// (over a gigabyte with its mesh and its GPU copy, and a frame spent walking and uploading
	// them), and a small map of many emitters would otherwise ask for that many times over. Take
	// fails, taking nothing, past kMaxParticles (some 40 MB in all, a few milliseconds a frame);
	// an emitter gives back what it took when its pool goes.
	static constexpr uint64_t kMaxParticles = 1048576;
	virtual bool			TakeParticles( uint64_t count ) = 0;              // any thread
	virtual void			ReturnParticles( uint64_t count ) = 0;            // any thread
	virtual const VString &	GetRootDirectory() const = 0;
	virtual VStrongRef<VRenderer> GetRenderer() const = 0;                     // empty when the world has none
	virtual VStrongRef<VPhysicsInterface> GetPhysicsInterface() const = 0;    // empty when the world has none
	// A resource's change notice: walk runs on the world's renderer with the resource. Nothing
	// runs without a world or a renderer, or for a resource that no strong reference owns yet
	// (being built) or any more (dying): it has nothing to draw.
	template <typename T>
	static void				RunRendererWalk( const VStrongRef<VWorld_Services> &world, const VStrongRef<T> &resource,
											 void ( VRenderer::*walk )( const VStrongRef<T> & ) );

	// events and messages
	virtual VEventHandler &	GetWorldHandler() = 0;                             // the handler whose events the world queues
	virtual VInputObj &		GetInput() = 0;                                    // the handler the render windows send to
	virtual void			QueueEvent( VWeakRef<VEventHandler> source, uint64_t eventId, VStrongRef<VEventData> payload ) = 0; // any thread
	virtual void			QueueDelivery( VWeakRef<VEventHandler> source, VDeferredEvent::Delivery delivery ) = 0;            // any thread
	// An object's changed or child-added event (child empty for the former) whose payload is made
	// when it is delivered; events queued back to back this way share one entry and are
	// delivered in one step, each climbing to the root as a queued event would.
	virtual void			QueueObjectEvent( uint64_t eventId, VWeakRef<VBasicObj> object, VWeakRef<VBasicObj> child ) = 0; // any thread

	// clang-format on
	// factories
	template <typename T>
	VWorld_Factory<T> &GetFactory() {
		return Factory( static_cast<T *>( nullptr ) );
	}
	// clang-format off
	virtual VController *	CreateController( uint64_t classId ) = 0;          // null for an unknown class
	template <typename C = VController>
	VControllerLink *		CreateControllerLink( uint64_t key, VStrongRef<C> controller ); // null for an unknown key

	// clang-format on
	// registries
	template <typename T>
	VWorld_Object<T> &GetRegistry() {
		return Registry( static_cast<T *>( nullptr ) );
	}
	// clang-format off
	virtual void			LoadComplexObjAsync( const VString &path, uint32_t flags, ComplexCompletion completion ) = 0;
	virtual VStrongRef<VComplexObj> LoadComplexObj( const VString &path, uint32_t flags, ComplexCompletion completion ) = 0;
	virtual void			RequestShaderPack( const VString &path, uint32_t flags, ShaderPackCompletion completion ) = 0;
	virtual VStrongRef<VMaterialObjPack> LoadMaterialObjPack( const VString &path, uint32_t flags, MaterialPackCompletion completion ) = 0; // waits

	// clang-format on
protected:
	// One overload per factory and registry the engine's folders use; the pointer only picks it.
	virtual VWorld_Factory<VBasicObj> &Factory( VBasicObj * ) = 0;
	virtual VWorld_Factory<VController> &Factory( VController * ) = 0;
	virtual VWorld_Factory<VControllerLink> &Factory( VControllerLink * ) = 0;
	virtual VWorld_Object<VWorldMap> &Registry( VWorldMap * ) = 0;
	virtual VWorld_Object<VShaderObjPack> &Registry( VShaderObjPack * ) = 0;
	virtual VWorld_Object<VMaterialObjPack> &Registry( VMaterialObjPack * ) = 0;
	virtual VWorld_Object<VTextureObj> &Registry( VTextureObj * ) = 0;
};

// ---------------------------------------------------------------------------------------------

template <typename C>
VControllerLink *VWorld_Services::CreateControllerLink( uint64_t key, VStrongRef<C> controller ) {
	return GetFactory<VControllerLink>().Create( key, VStrongRef<VController>( std::move( controller ) ) );
}

template <typename T>
void VWorld_Services::RunRendererWalk(
	const VStrongRef<VWorld_Services> &world, const VStrongRef<T> &resource, void ( VRenderer::*walk )( const VStrongRef<T> & ) ) {
	if ( !world.IsValid() || !resource.IsValid() ) {
		return;
	}
	const VStrongRef<VRenderer> renderer = world->GetRenderer();
	if ( renderer.IsValid() ) {
		( renderer.Get()->*walk )( resource );
	}
}

} // namespace VGE
