/*
 * Fills two factories with pairs of a key and a maker function, so that a number alone is enough
 * to choose the controller or link to build. Variadic helpers expand a list of types into one
 * Register call per type, and the class itself supplies its key, so a new class needs only its
 * name in the right list. The two tables differ in the maker: that of a link also takes the
 * controller the link will hold.
 */
#include "engine/anim/vanimclasses.h"

#include "engine/anim/vcontrollerlink_channels.h"
#include "engine/anim/vcontrollerlink_eulerrotation.h"
#include "engine/anim/vcontrollerlink_static.h"
#include "engine/anim/vcontrollernrfbezier.h"
#include "engine/anim/vcontrollernrflinear.h"
#include "engine/anim/vcontrollernrftcb.h"
#include "engine/anim/vcontrollerrotationbezier.h"
#include "engine/anim/vcontrollerrotationlinear.h"
#include "engine/anim/vcontrollerrotationtcb.h"
#include "engine/anim/vcontrollerstatictransform.h"
#include "engine/anim/vcontrollervector3nrfbezier.h"
#include "engine/anim/vcontrollervector3nrflinear.h"
#include "engine/anim/vcontrollervector3nrftcb.h"

namespace VGE {

namespace {

// The comma fold registers the types in list order. Since the key is the ClassId() of the class
// itself, a suffixed class such as VControllernrfLinear_PosX gets its own entry beside
// VControllernrfLinear.
template <typename... C>
void AddControllers( VWorld_Factory<VController> &factory ) {
	( factory.Register( C::ClassId(), &VWorld_Factory<VController>::Make<C> ), ... );
}

// Keyed by TypeId, where AddControllers uses ClassId(): VControllerLink_PosX goes in under 8, the
// value of TypePosX. Each C must be constructible with a VStrongRef<VController>.
template <typename... C>
void AddLinks( VWorld_Factory<VControllerLink> &factory ) {
	( factory.Register( C::TypeId, &VWorld_Factory<VControllerLink>::Make<C, VStrongRef<VController>> ), ... );
}

} // namespace

void RegisterControllerClasses( VWorld_Factory<VController> &controllers, VWorld_Factory<VControllerLink> &links ) {
	// The calls add 7 base and static classes, 30 scalar curves, 3 rotation curves and 9 vector
	// curves, 49 in all. VControllernrf, VControllerVector3nrf and VControllerRotation are left
	// out because their pure Evaluate makes them abstract, so Make could not construct them.
	AddControllers<VController, VControllerStaticTransform, VControllerPosStaticTransform, VControllerDetSignStaticTransform,
		VControllerRotStaticTransform, VControllerScaleRotStaticTransform, VControllerScaleStaticTransform>( controllers );
	AddControllers<VControllernrfLinear, VControllernrfLinear_PosX, VControllernrfLinear_PosY, VControllernrfLinear_PosZ,
		VControllernrfLinear_RotX, VControllernrfLinear_RotY, VControllernrfLinear_RotZ, VControllernrfLinear_ScaleX,
		VControllernrfLinear_ScaleY, VControllernrfLinear_ScaleZ>( controllers );
	AddControllers<VControllernrfBezier, VControllernrfBezier_PosX, VControllernrfBezier_PosY, VControllernrfBezier_PosZ,
		VControllernrfBezier_RotX, VControllernrfBezier_RotY, VControllernrfBezier_RotZ, VControllernrfBezier_ScaleX,
		VControllernrfBezier_ScaleY, VControllernrfBezier_ScaleZ>( controllers );
	AddControllers<VControllernrfTCB, VControllernrfTCB_PosX, VControllernrfTCB_PosY, VControllernrfTCB_PosZ, VControllernrfTCB_RotX,
		VControllernrfTCB_RotY, VControllernrfTCB_RotZ, VControllernrfTCB_ScaleX, VControllernrfTCB_ScaleY, VControllernrfTCB_ScaleZ>(
		controllers );
	AddControllers<VControllerRotationLinear, VControllerRotationBezier, VControllerRotationTCB>( controllers );
	AddControllers<VControllerVector3nrfLinear, VControllerVector3nrfLinear_Translate, VControllerVector3nrfLinear_Scale,
		VControllerVector3nrfBezier, VControllerVector3nrfBezier_Translate, VControllerVector3nrfBezier_Scale, VControllerVector3nrfTCB,
		VControllerVector3nrfTCB_Translate, VControllerVector3nrfTCB_Scale>( controllers );

	// The base link is keyed by its class id instead of a type number, so it cannot share the
	// AddLinks list.
	links.Register( VControllerLink::ClassId(), &VWorld_Factory<VControllerLink>::Make<VControllerLink, VStrongRef<VController>> );
	AddLinks<VControllerLink_StaticPosTranform, VControllerLink_StaticDetSignTranform, VControllerLink_StaticRotTranform,
		VControllerLink_StaticScaleRotTranform, VControllerLink_StaticScaleTranform, VControllerLink_Pos, VControllerLink_PosX,
		VControllerLink_PosY, VControllerLink_PosZ, VControllerLink_Rotation, VControllerLink_EulerRotation, VControllerLink_EulerRotationX,
		VControllerLink_EulerRotationY, VControllerLink_EulerRotationZ, VControllerLink_Scale, VControllerLink_ScaleX,
		VControllerLink_ScaleY, VControllerLink_ScaleZ>( links );
}

} // namespace VGE
