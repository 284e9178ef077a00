#pragma once
// A list of delegates: the task queues, the completions waiting for a load and the callbacks
// of one event id. It never calls its delegates itself.
#include "vcore/containers/vlist.h"
#include "vcore/delegates/vdelegate.h"

namespace VGE {

using VTaskList = VList<VDelegate<>>;

} // namespace VGE
