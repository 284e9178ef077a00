#pragma once
// Places a complex object (a model from the world's complex-object registry) in a scene: a
// layer object that names the model and builds its own children as a clone of the model's
// tree, or of the model's top-level children of one name. Only the two names are saved; the
// clone is rebuilt whenever the reference is set, reset, copied or loaded, and in the editor
// whenever the model changes. After each rebuild the clone's animation plays and the object
// posts its rebuilt event.
//
// A model that contains a reference to itself, directly or through other models, would clone
// itself without end: a rebuild that would instance a model whose instance this thread is
// already building is refused with a log line, and that reference stays empty. Models that
// reference each other several times over, without a cycle, multiply: ten small models of four
// references each make a million instances. Each instance's objects (its references' own
// instances apart, which they count themselves) are taken from its world's allowance of
// instanced objects and given back when the instance goes; a rebuild the allowance cannot take
// leaves that reference empty, and the first such refusal of a model names it in a log line.
//
// The model is cloned without the reference object's lock (a model may hold references too, and
// two threads could otherwise instance two models in opposite orders); the clone is attached
// under the lock, unless a later rebuild started meanwhile.
#include "engine/base/veventids.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vlayerobj.h"

namespace VGE {

// clang-format off
class VRefObj : public VLayerObj {
public:
	VGE_CLASS_ID( VRefObj )

	static constexpr const uint64_t &EventRebuild = EventId_RefObjRebuilt;

	enum : uint64_t { ChunkRef = 80 };

	explicit				VRefObj( VWeakRef<VWorld> world );
							~VRefObj() override;

	VString					GetComplexObjName();                              // the model's registry key
	VString					GetSubObjName();                                  // empty: the whole model
	VStrongRef<VComplexObj>	GetComplexObj();                                  // empty until the model is known
	VStrongRef<VBasicObj>	GetInstanceRoot();                                // the instanced child of the sub-object name
	VStrongRef<VComplexObj>	SetComplexObj( VStrongRef<VComplexObj> complexObj ); // rebuilds; the previous model
	VStrongRef<VComplexObj>	SetComplexObjName( const VString &complexObjName ); // asks the registry; the previous model
	void					OnComplexObjChanged( const VStrongRef<VComplexObj> &changed ); // rebuilds when it is this model
	void					Rebuild();

	bool					IsOwnInstance( const VStrongRef<VBasicObj> &object ) override; // the instance root, or both empty

	// persistence steps
	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;

private:
	// Stores the model and rebuilds; with onlyFor set, only while the name is still that one.
	bool					ReplaceComplexObj( VStrongRef<VComplexObj> model, const VString *onlyFor, VStrongRef<VComplexObj> &previous );
	void					RequestComplexObj();                              // under the lock
	// The model's clone, its objects taken from the world's allowance (taken); empty when refused or not made.
	static VStrongRef<VBasicObj> CloneComplexObj( const VStrongRef<VComplexObj> &model, const VStrongRef<VWorld_Services> &world, uint64_t &taken );
	void					ReturnInstancedObjects();                          // under the lock: the instance's count back to the world
	static VStrongRef<VBasicObj> KeepSubObj( const VStrongRef<VBasicObj> &clone, const VString &part ); // the instance root

	VString					subObjName;
	VStrongRef<VBasicObj>	instanceRoot;
	VString					complexObjName;
	VStrongRef<VComplexObj>	complexObj;
	uint64_t				rebuildCount = 0;   // the rebuild whose clone may be attached is the last one started
	uint64_t				instancedObjects = 0; // what the instance took from the world's allowance
};
// clang-format on

} // namespace VGE
