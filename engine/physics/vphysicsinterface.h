#pragma once
// The physics back end the application selected. The world keeps it and hands it out to the
// physics data of world maps and transform objects; it calls nothing on it. A back end derives
// from this class.
#include "vcore/vgeneralobj.h"

namespace VGE {

class VPhysicsInterface : public virtual VGeneralObj {
public:
							~VPhysicsInterface() override;

protected:
							VPhysicsInterface() = default;   // only back ends are made
};

} // namespace VGE
