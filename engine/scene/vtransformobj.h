#pragma once
// The scene object that can be placed: a stored local matrix (its child matrix as well) and the
// physics data through which it takes part in the simulation. Whatever moves it writes the
// whole matrix: the editor, the physics back end syncing a pose, the controller links.
#include "engine/base/veventids.h"
#include "engine/physics/vphysicsobj.h"
#include "engine/scene/vbasicobj.h"

namespace VGE {

class VObjChangeBatch;

// clang-format off
class VTransformObj : public VBasicObj, public VPhysicsObj {
public:
	VGE_CLASS_ID( VTransformObj )
	static constexpr const uint64_t &EventPhysicsRemove = EventId_TransformPhysicsRemove;

	enum : uint64_t { ChunkLocalMatrix = 20, ChunkPhysics = 21 };

	explicit				VTransformObj( VWeakRef<VWorld> world );

	const VMatrixT4nrf &	GetLocalMatrix() override;
	VMatrixT4nrf			GetTransformMatrix();
	void					SetTransformMatrix( const VMatrixT4nrf &matrix );  // marks dirty, posts the change
	void					ResetTransformMatrix();                            // the identity; marks dirty, posts the change
	void					ResetTransformMatrixOnce();                        // once per world-matrix update; posts nothing
	void					SyncPose( VObjChangeBatch &changes ) override;     // SyncBody; a pose written back notifies through changes
	void					PrefetchPose( int stage ) override;                // the matrix and physics lines, then the body's

	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					OnLoadEnd( bool ok ) override;
	void					SaveBlocks( VDataBlock &block ) override;

protected:
	VMatrixT4nrf			localMatrix;

private:
	VObjChangeBatch *		poseChanges = nullptr;   // set while SyncPose holds the lock
};
// clang-format on

} // namespace VGE
