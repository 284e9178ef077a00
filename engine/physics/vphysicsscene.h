#pragma once
// The physics data of a world map (every VWorldMap is also a VPhysicsScene): the gravity of
// its scene and the scene implementation the back end made for it at construction.
//
// As with VPhysicsObj, the persistence part is a member: the world map already derives from its
// scene object's persistence base, whose steps have the same signatures.
#include "engine/physics/viphysicsscene.h"
#include "engine/world/vworld_keeper.h"
#include "vcore/containers/vgeneralobj.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/maths/vmathvector.h"

namespace VGE {

// clang-format off
class VPhysicsScene : public virtual VGeneralObj, public virtual VWorld_Keeper {
public:
	VGE_CLASS_ID( VPhysicsScene )

	// Chunk 1 carries the gravity (12 bytes); nested in the owner's chunk.
	class Blocks : public VDataBlock_Obj<VPhysicsScene> {
	public:
		explicit			Blocks( VPhysicsScene &owner ) : owner( owner ) {}
		bool				CopyFrom( uint32_t *options, const VStrongRef<VPhysicsScene> &source ) override;
		bool				Reset() override;
		void				OnChanged( bool ok ) override;
		void				LoadBlock( uint64_t id, VDataBlock &block ) override;
		void				OnLoadEnd( bool ok ) override;
		bool				WriteClassId( VDataBlock &block ) override;
		void				SaveBlocks( VDataBlock &block ) override;
	private:
		VPhysicsScene &		owner;
	};

	explicit				VPhysicsScene( VWeakRef<VWorld> world );   // asks the world's back end for a scene
							~VPhysicsScene() override;                 // unregisters it again

	VVector3nrf				GetPhysicsGravity();
	void					SetPhysicsGravity( const VVector3nrf &gravity );  // passed on to the scene at once
	VStrongRef<VIPhysicsScene> GetSceneImpl();
	bool					Simulate( float seconds );                         // false without a scene

	// clang-format on
	VDataBlock_Obj<VPhysicsScene> &GetSceneBlocks() { return blocks; }
	VMutex &GetSceneLock() { return blocks.GetLock(); }

	// clang-format off
private:
	void					ApplyGravity( bool ok );

	Blocks					blocks;
	VStrongRef<VIPhysicsScene> impl;
	VVector3nrf				gravity{ 0.0f, 0.0f, 0.0f };
};
// clang-format on

} // namespace VGE
