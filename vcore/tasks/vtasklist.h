#pragma once
// A list of delegates: the task queues, the completions waiting for a load and the callbacks
// of one event id. It never calls its delegates itself.
#include "vcore/delegates/vdelegate.h"
#include "vcore/containers/vlist.h"

namespace VGE {

using VTaskList = VList<VDelegate<>>;

} // namespace VGE
