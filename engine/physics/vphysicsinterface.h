#pragma once
// The physics back end the application selected. The world keeps it and hands it out to the
// physics data of world maps and transform objects, which make their scene implementations and
// bodies through it. It keeps every implementation it made in a registration list and releases
// them all before it goes, so a back end can free its SDK while engine data still holds them.
#include "vcore/containers/vgeneralobj.h"
#include "vcore/containers/vlist.h"
#include "vcore/locks/vmutex.h"
#include "vcore/refs/vstrongref.h"

namespace VGE {

class VIPhysicsScene;
class VIPhysicsObj;
class VPhysicsScene;
class VPhysicsObj;

// clang-format off
class VPhysicsInterface : public virtual VGeneralObj {
public:
							~VPhysicsInterface() override;   // ReleaseAll, then the lists go

	// What a back end builds; the base builds nothing (a back end whose SDK could not start).
	virtual VStrongRef<VIPhysicsScene> &CreateScene( VStrongRef<VIPhysicsScene> &out, VPhysicsScene *scene );
	virtual VStrongRef<VIPhysicsObj> &CreatePhysicsObj( VStrongRef<VIPhysicsObj> &out, VPhysicsObj *physics );

	VStrongRef<VIPhysicsScene> &CreateAndRegisterScene( VStrongRef<VIPhysicsScene> &out, VPhysicsScene *scene ); // kept when made
	void					UnregisterScene( VStrongRef<VIPhysicsScene> scene );  // leaves the list, then Release
	VStrongRef<VIPhysicsObj> &CreateAndRegisterObj( VStrongRef<VIPhysicsObj> &out, VPhysicsObj *physics );
	void					UnregisterObj( VStrongRef<VIPhysicsObj> body );       // leaves the list, then Release
	void					ReleaseAll();                                         // every scene, then every body

	uint64_t				GetSceneCount();
	uint64_t				GetBodyCount();

protected:
							VPhysicsInterface();             // only back ends are made; out of line, where the lists' types are complete

private:
	VMutex					sceneLock;
	VList<VStrongRef<VIPhysicsScene>> scenes;
	VMutex					bodyLock;
	VList<VStrongRef<VIPhysicsObj>> bodies;
};
// clang-format on

} // namespace VGE
