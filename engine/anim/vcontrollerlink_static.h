#pragma once
// The links of the static transform parts (types 2-6): each reads the fixed vector of a
// VControllerStaticTransform and folds it into one accumulator. The class names keep their
// historical spelling "Tranform".
#include "engine/anim/vcontrollerlink.h"

namespace VGE {

#define VGE_TRANSFORM_CHILD_LINK( Name, Type ) \
	class Name : public VControllerLink_TransformChild { \
	public: \
		enum : uint64_t { \
			TypeId = Type \
		}; \
		using VControllerLink_TransformChild::VControllerLink_TransformChild; \
		uint64_t GetClassId() const override { return TypeId; } \
		uint64_t GetParentTypeId() const override { return TypeTransform; } \
		void ApplyChannel( float time, VVector3nrf &position, VVector3nrf &mirrorScale, VQuaternionnrf &rotation, \
			VQuaternionnrf &scaleAxisRotation, VVector3nrf &scale ) override; \
	}

#define VGE_EULER_CHILD_LINK( Name, Type ) \
	class Name : public VControllerLink_EulerRotationChild { \
	public: \
		enum : uint64_t { \
			TypeId = Type \
		}; \
		using VControllerLink_EulerRotationChild::VControllerLink_EulerRotationChild; \
		uint64_t GetClassId() const override { return TypeId; } \
		uint64_t GetParentTypeId() const override { return TypeEulerRotation; } \
		void ApplyChannel( float time, VVector3nrf &eulerAngles ) override; \
	}

// clang-format off
VGE_TRANSFORM_CHILD_LINK( VControllerLink_StaticPosTranform, TypeStaticPos );          // position += vector
VGE_TRANSFORM_CHILD_LINK( VControllerLink_StaticDetSignTranform, TypeStaticDetSign );  // mirror scale *= vector
VGE_EULER_CHILD_LINK( VControllerLink_StaticRotTranform, TypeStaticRot );              // Euler angles += vector
// clang-format on
VGE_TRANSFORM_CHILD_LINK( VControllerLink_StaticScaleRotTranform, TypeStaticScaleRot ); // axes = q(vector) (x) axes
// clang-format off
VGE_TRANSFORM_CHILD_LINK( VControllerLink_StaticScaleTranform, TypeStaticScale );      // scale *= vector
// clang-format on

} // namespace VGE
