#pragma once
// The physics data of a transform object (every VTransformObj is also a VPhysicsObj): body
// type, material values, initial velocities and collision models, plus the body the back end
// made for it. Only the type setter rebuilds the body; the other values take effect the next
// time it is built (change notice, load end, copy or a type change).
//
// The persistence part is a member rather than a base: a transform object already derives
// from its scene object's persistence base, whose steps have the same signatures, and one
// class cannot override two same-named steps of two bases separately. Its lock is the data's
// recursive lock, which every accessor takes.
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/physics/viphysicsobj.h"
#include "engine/physics/vphysicsmodel.h"
#include "engine/world/vworld_keeper.h"
#include "vcore/containers/vgeneralobj.h"
#include "vcore/containers/vlist.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/maths/vmathvector.h"

namespace VGE {

class VPhysicsScene;
class VTransformObj;

enum PhysicsType : uint32_t {
	PhysicsType_None = 0,
	PhysicsType_Kinematic = 1,
	PhysicsType_Dynamic = 2,
	PhysicsType_Static = 3
};

class VPhysicsObj : public virtual VGeneralObj, public virtual VWorld_Keeper {
public:
	VGE_CLASS_ID( VPhysicsObj )

	using ModelVisitor = VDelegate<void( uint64_t, const VPhysicsModel & )>;

	// clang-format off
	// Chunk 1 carries the scalar data (49 bytes), chunk 2 the models; nested in the owner's chunk.
	class Blocks : public VDataBlock_Obj<VPhysicsObj> {
	public:
		explicit			Blocks( VPhysicsObj &owner ) : owner( owner ) {}
		bool				CopyFrom( uint32_t *options, const VStrongRef<VPhysicsObj> &source ) override;
		bool				Reset() override;
		void				OnChanged( bool ok ) override;
		void				LoadBlock( uint64_t id, VDataBlock &block ) override;
		void				OnLoadEnd( bool ok ) override;
		bool				WriteClassId( VDataBlock &block ) override;
		void				SaveBlocks( VDataBlock &block ) override;
	private:
		VPhysicsObj &		owner;
	};

	explicit				VPhysicsObj( VWeakRef<VWorld> world );
							~VPhysicsObj() override;            // unregisters the body with the back end

	uint32_t				GetPhysicsType();
	void					SetPhysicsType( uint32_t type );   // rebuilds an existing body
	uint8_t					GetPhysicsIsConvex();
	void					SetPhysicsIsConvex( uint8_t isConvex );
	float					GetPhysicsVolume();
	void					SetPhysicsVolume( float volume );
	float					GetPhysicsMass();
	void					SetPhysicsMass( float mass );
	float					GetPhysicsStaticFriction();
	void					SetPhysicsStaticFriction( float friction );
	float					GetPhysicsDynamicFriction();
	void					SetPhysicsDynamicFriction( float friction );
	float					GetPhysicsRestitution();
	void					SetPhysicsRestitution( float restitution );
	VVector3nrf				GetPhysicsLinearVelocity();
	void					SetPhysicsLinearVelocity( const VVector3nrf &velocity );
	VVector3nrf				GetPhysicsAngularVelocity();
	void					SetPhysicsAngularVelocity( const VVector3nrf &velocity );

	void					AddPhysicsModel( const VPhysicsModel &model );    // appended; takes effect at the next build
	void					ClearPhysicsModels();
	uint64_t				GetPhysicsModelCount();
	void					ForEachModel( ModelVisitor visitor );             // (index from 0, model) in list order

	VStrongRef<VIPhysicsObj> GetBody();
	void					AddBodyToScene( VStrongRef<VPhysicsScene> scene ); // a subtree joined a world map
	void					SyncBody();                                       // once per frame
	void					PrefetchPhysicsLines();                           // asks for the lines SyncBody reads of this data
	void					PrefetchBody();                                   // asks for the body's lines that its Sync reads first

	void					OnPhysicsChanged( bool ok );                      // builds or rebuilds the body
	bool					CopyPhysicsFrom( VPhysicsObj &other );            // data and models, then OnPhysicsChanged
	bool					ResetPhysics();                                   // defaults; the body is kept

	// clang-format on
	VDataBlock_Obj<VPhysicsObj> &GetPhysicsBlocks() { return blocks; }
	VMutex &GetPhysicsLock() { return blocks.GetLock(); }
	// clang-format off
	bool					LoadPhysicsData( VStrongRef<VFile> file );        // the nested chunks; the notice after the hold
	bool					ResetPhysicsData();                               // defaults, then the notice after the hold

protected:
	VTransformObj *			transform = nullptr;                // set by the transform object that this data belongs to

private:
	void					LoadChunk( uint64_t id, VDataBlock &block );
	void					SaveChunks( VDataBlock &block );
	void					OnBlocksChanged( bool ok );                       // the persistence steps' notice
	template <typename Step>
	bool					WithNoticeAfterHold( Step step );

	enum Notice : uint8_t { Notice_None, Notice_Failed, Notice_Ok };

	// What a body is built from. Most transform objects of a map never get a body, so their
	// values are the defaults and no block is kept: the block is made by the first write.
	struct Settings {
		uint32_t			type = PhysicsType_None;
		uint8_t				isConvex = 0;
		float				volume = 0.0f;
		float				mass = 0.0f;
		float				staticFriction = 0.0f;
		float				dynamicFriction = 0.0f;
		float				restitution = 0.0f;
		VVector3nrf			linearVelocity{ 0.0f, 0.0f, 0.0f };
		VVector3nrf			angularVelocity{ 0.0f, 0.0f, 0.0f };
		VList<VPhysicsModel> models;
	};

	const Settings &		Values() const;                                   // the defaults without a block; under the data's lock
	Settings *				Writable();                                       // made on demand; null when out of memory
	template <typename T>
	T						ReadValue( T Settings::*field );
	template <typename T>
	void					WriteValue( T Settings::*field, const T &value );

	Blocks					blocks;
	bool					holdingNotice = false;              // under the data's lock
	Notice					heldNotice = Notice_None;
	VStrongRef<VIPhysicsObj> body;
	std::atomic<VIPhysicsObj *> madeBody{ nullptr };            // body's object, stored with it; the frame reads it without the lock
	std::unique_ptr<Settings> settings;                         // null: every value at its default
};
// clang-format on

} // namespace VGE
