#pragma once
// The renderer the application selected. The world keeps it and hands it out to the objects
// that draw; it calls nothing on it. A renderer back end derives from this class.
#include "vcore/vgeneralobj.h"

namespace VGE {

class VRenderer : public virtual VGeneralObj {
public:
							~VRenderer() override;

	// The value of a layout key that stands for no layout; layout keys are made by the
	// renderer from a vertex layout's components and only compared by their users.
	static constexpr uint64_t kNoLayoutKey = 0xFFFFFFFFFFFFFFFFull;

protected:
							VRenderer() = default;     // only back ends are made
};

} // namespace VGE
