#pragma once
// The client's view: the context window in which the game module draws the world. It adds
// nothing of its own; the client frame owns it as its only child and sizes it.
#include "app/vcontextwnd.h"

namespace VGE {

// clang-format off
class ClientViewWnd : public VContextWnd {
public:
							ClientViewWnd( wxWindow *parent, VStrongRef<VWorld> world ) : VContextWnd( parent, std::move( world ) ) {}
};
// clang-format on

} // namespace VGE
