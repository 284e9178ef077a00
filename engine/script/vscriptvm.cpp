#include "engine/script/vscriptvm.h"

#include "squirrel.h"

namespace VGE {

namespace {
constexpr SQInteger kInitialStackSize = 1024;
}

VScriptVM::VScriptVM() : vm( sq_open( kInitialStackSize ) ) {
}

VScriptVM::~VScriptVM() {
	if ( vm != nullptr ) {
		sq_close( vm );
	}
}

} // namespace VGE
