// Compiles and runs arbitrary text under an instruction budget (the interrupt hook stops
// the script), then collects garbage: no crash, hang or leak may come out of it.
#include "squirrel_fuzz_common.h"

// Under AddressSanitizer freed memory waits in a quarantine, 256 MB of it by default. A script
// that builds a long string a piece at a time frees a copy at every step, and cycling that
// quarantine through fresh pages, not the script, then took seconds and gigabytes; a small one
// still catches a use right after a free.
extern "C" const char *__asan_default_options() {
	return "quarantine_size_mb=8";
}

namespace {
SQBool StopAfterBudget( HSQUIRRELVM, SQUserPointer p ) {
	int *left = static_cast<int *>( p );
	return --*left <= 0 ? SQTrue : SQFalse;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	HSQUIRRELVM v = FuzzOpen();
	// Hook calls, one every 1000 jumps or calls. 5,000 of them reach any path a short script
	// has, while the costliest things a script can repeat that often stay well within a second
	// under the sanitizers: a recursion that deep, or a string grown a few characters at every
	// step, whose copies add up to the square of the steps (50,000 steps took 200 s there).
	int budget = 5;
	sq_setinterrupthook( v, StopAfterBudget, &budget, 1000 );
	std::u16string src = FuzzSource( data, size );
	if ( SQ_SUCCEEDED( sq_compilebuffer( v, src.data(), SQInteger( src.size() ), u"fuzz", SQFalse ) ) ) {
		sq_pushroottable( v );
		sq_call( v, 1, SQFalse, SQFalse );
		sq_settop( v, 1 );
	}
	sq_collectgarbage( v );
	sq_close( v );
	return 0;
}
