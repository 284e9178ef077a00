#pragma once
// A controller link binds one controller to one channel of a scene object's local transform.
// Links form a small tree: the transform link (type 1) is the root and writes the local matrix
// of a transform object from five accumulators its children fill; the Euler rotation link
// (type 12) is one of those children and has children of its own that add Euler angles.
//
// The class id of a final link class is its type number (1-19), the key of the world's link
// factory; the abstract classes answer the class id of VControllerLink. Children are held
// weakly (the owning scene object keeps every link alive), at most one per type number.
#include <cstdint>

#include "engine/anim/vanimationclock.h"
#include "engine/anim/vcontroller.h"
#include "vcore/containers/vgeneralobj.h"
#include "vcore/containers/vlist.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/maths/vmathquaternion.h"

namespace VGE {

class VWorld;

class VControllerLink : public VGeneralObj, public VDataBlock_Obj<VControllerLink>, public VList<VWeakRef<VControllerLink>> {
public:
	VGE_CLASS_ID( VControllerLink )

	enum : uint64_t {
		TypeTransform = 1,
		TypeStaticPos,
		TypeStaticDetSign,
		TypeStaticRot,
		TypeStaticScaleRot,
		TypeStaticScale,
		TypePos,
		TypePosX,
		TypePosY,
		TypePosZ,
		TypeRotation,
		TypeEulerRotation,
		TypeEulerRotationX,
		TypeEulerRotationY,
		TypeEulerRotationZ,
		TypeScale,
		TypeScaleX,
		TypeScaleY,
		TypeScaleZ,
		TypeCount = 19
	};

	VControllerLink( VWeakRef<VWorld> world, VStrongRef<VController> controller );
	~VControllerLink() override;

	uint64_t GetTypeId() const { return GetClassId(); }
	static constexpr bool IsLinkType( uint64_t type ) { return type >= TypeTransform && type <= TypeCount; } // 1-19
	// clang-format off
	virtual uint64_t		GetParentTypeId() const;                                  // ClassId() for a top-level link
	virtual void			Update( VStrongRef<VGeneralObj> target, float time );    // time in seconds
	virtual bool			AcceptsTarget( VStrongRef<VGeneralObj> target );          // non-empty

	void					AddChildLink( VWeakRef<VControllerLink> child );          // replaces a child of the same type
	void					ExtendClock( VAnimationClock &clock );                     // widens it to the controllers' key ranges

	// clang-format on
	VStrongRef<VController> GetController() const { return controller; }

	// clang-format off
	// persistence steps: a link saves as its type number and the end chunk
	bool					Reset() override;                                          // releases the controller
	bool					WriteClassId( VDataBlock &block ) override;
	// clang-format on

protected:
	// The controller as the class a channel expects, for the length of one step; empty when
	// there is none or it is of another class.
	template <typename C>
	VStrongRef<C> ControllerAs() const {
		return VStrongRef<C>( controller );
	}

	// clang-format off
	static constexpr float	TwoPi = 6.2831855f;     // the float the Euler sums were made with

	// The channel bodies the link families share.
	static void				MultiplyComponents( VVector3nrf &into, const VVector3nrf &factors ); // x, y, z in turn
	bool					AddToAxis( float time, VVector3nrf &into, int axis ) const;           // += a scalar controller's value
	bool					MultiplyAxis( float time, VVector3nrf &into, int axis ) const;        // *= a scalar controller's value

	VWeakRef<VWorld>		world;
	VStrongRef<VController>	controller;
};

// The children of the transform link: each adds its channel to the accumulators.
class VControllerLink_TransformChild : public VControllerLink {
public:
	using VControllerLink::VControllerLink;
	virtual void			ApplyChannel( float time, VVector3nrf &position, VVector3nrf &mirrorScale, VQuaternionnrf &rotation,
										  VQuaternionnrf &scaleAxisRotation, VVector3nrf &scale ) = 0;
};

// The children of the Euler rotation link: each adds to the Euler angles it is given.
class VControllerLink_EulerRotationChild : public VControllerLink {
public:
	using VControllerLink::VControllerLink;
	virtual void			ApplyChannel( float time, VVector3nrf &eulerAngles ) = 0;
};
// clang-format on

} // namespace VGE
