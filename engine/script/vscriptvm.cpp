#include "engine/script/vscriptvm.h"

#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"
#include "squirrel.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {
constexpr SQInteger kInitialStackSize = 1024;
// clang-format off
constexpr SQInteger kHookInterval = 1000;   // back jumps and calls between two looks at the clock
// clang-format on
} // namespace

VScriptVM::VScriptVM() : vm( sq_open( kInitialStackSize ) ) {
	if ( vm == nullptr ) {
		return;
	}
	sq_setforeignptr( vm, this );
	sq_setsharedforeignptr( vm, this );
	sq_setprintfunc( vm, &PrintFunction, &ErrorFunction );
	sq_setinterrupthook( vm, &InterruptHook, this, kHookInterval );
	sq_setmemorylimit( vm, kDefaultMemoryLimit );
	// the root table stays at the bottom of the stack; each library registers into the top table
	sq_pushroottable( vm );
	sqstd_register_bloblib( vm );
	sqstd_register_iolib( vm );
	sqstd_register_systemlib( vm );
	sqstd_register_mathlib( vm );
	sqstd_register_stringlib( vm );
	sqstd_seterrorhandlers( vm );
}

VScriptVM::~VScriptVM() {
	if ( vm != nullptr ) {
		sq_close( vm );
	}
}

void VScriptVM::SetMemoryLimit( uint64_t bytes ) {
	if ( vm != nullptr ) {
		sq_setmemorylimit( vm, bytes );
	}
}

uint64_t VScriptVM::GetMemoryLimit() const {
	return vm != nullptr ? sq_getmemorylimit( vm ) : 0;
}

// A coroutine runs on a handle of its own, which has no pointer of its own; the machine's
// shared one reaches every thread of it.
VScriptVM *VScriptVM::FromHandle( SQVM *v ) {
	return v != nullptr ? static_cast<VScriptVM *>( sq_getsharedforeignptr( v ) ) : nullptr;
}

// `this` is always the root table, so a script's globals land there whatever the previous run
// returned; the return value is dropped with everything else the run left on the stack.
bool VScriptVM::Run( const VString &path, const VString &source ) {
	if ( vm == nullptr ) {
		return false;
	}
	const SQInteger top = sq_gettop( vm );
	if ( SQ_FAILED( sq_compilebuffer( vm, source.GetData(), source.GetLength(), path.GetData(), SQTrue ) ) ) {
		sq_settop( vm, top );
		return false;
	}
	sq_pushroottable( vm );
	const uint64_t outerDeadline = deadline;
	deadline = timeBudget != 0 ? GetMonotonicMilliseconds() + timeBudget : 0;
	const bool ok = SQ_SUCCEEDED( sq_call( vm, 1, SQFalse, SQTrue ) );
	deadline = outerDeadline;
	if ( stopping ) {
		stopping = false;
		sq_setinterrupthook( vm, &InterruptHook, this, kHookInterval );
	}
	sq_settop( vm, top );
	return ok;
}

// Past the deadline the hook stops the script at every look from then on, so a script that
// catches "script interrupted" is stopped again at its next jump back or call and unwinds.
uint64_t VScriptVM::InterruptHook( SQVM *v, void *user ) {
	VScriptVM *self = static_cast<VScriptVM *>( user );
	if ( self->deadline == 0 || GetMonotonicMilliseconds() < self->deadline ) {
		return SQFalse;
	}
	self->stopping = true;
	sq_setinterrupthook( v, &InterruptHook, user, 1 );
	return SQTrue;
}

// A coroutine of a script calls these with its own handle, so they need nothing of the machine.
void VScriptVM::PrintFunction( SQVM *, const char16_t *format, ... ) {
	va_list args;
	va_start( args, format );
	WriteRecord( 1, format, args );
	va_end( args );
}

void VScriptVM::ErrorFunction( SQVM *, const char16_t *format, ... ) {
	va_list args;
	va_start( args, format );
	WriteRecord( 3, format, args );
	va_end( args );
}

// The text as the script produced it: no file, line or function in front.
void VScriptVM::WriteRecord( uint8_t level, const char16_t *format, va_list args ) {
	VString text;
	if ( format != nullptr && text.FormatWideV( format, args ) >= 0 ) {
		LogWrite( level, text );
	}
}

} // namespace VGE
