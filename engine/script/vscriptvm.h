#pragma once
// The world's script machine: one Squirrel virtual machine for the world's whole life, with the
// standard libraries (blob, io, system, math, string) and the standard error handlers. What a
// script prints becomes one level-1 log record per print, its compile and runtime errors level-3
// records, each text exactly as the interpreter produced it. The root table sits at the bottom
// of the machine's stack, so what a script stores there stays for later runs. No engine
// function or class is registered: scripts are the editor user's own, run when the user asks.
//
// When the machine cannot be opened the object holds none and scripts cannot run. The machine
// has no lock: Run, and anything done on the handle, belongs to the main thread.
#include <cstdarg>
#include <cstdint>

#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vtracker.h"
#include "vcore/strings/vstring.h"

struct SQVM;

namespace VGE {

class VScriptVM : public VTracker<VScriptVM>, public VMemoryAllocator {
public:
	static constexpr uint64_t kDefaultTimeBudget = 10000;				   // milliseconds of one run
	static constexpr uint64_t kDefaultMemoryLimit = uint64_t( 256 ) << 20; // bytes the machine's objects may hold

	VScriptVM();  // opens the machine and registers the libraries
	~VScriptVM(); // closes it
	VScriptVM( const VScriptVM & ) = delete;
	VScriptVM &operator=( const VScriptVM & ) = delete;

	SQVM *GetHandle() const { return vm; } // null when the machine could not be opened

	// clang-format off
	static VScriptVM *		FromHandle( SQVM *v );             // the machine a handle or its coroutine belongs to; null for another

	// Compiles the text under the path as its source name and calls it with the root table as
	// `this`; false on a compile or runtime error (already logged) or without a machine. The
	// machine's stack is left as Run found it.
	bool					Run( const VString &path, const VString &source );
	// clang-format on

	// How long one run may take before it is stopped with the runtime error "script
	// interrupted"; 0: no limit. The clock is read every 1,000 jumps back and calls, and
	// before every allocation of 1 MiB or more.
	void SetTimeBudget( uint64_t milliseconds ) { timeBudget = milliseconds; }
	uint64_t GetTimeBudget() const { return timeBudget; }

	// clang-format off
	// How much memory the machine's values may hold while a script runs; past it the script
	// gets the runtime error "out of memory" instead of the process running out. 0: no limit.
	void					SetMemoryLimit( uint64_t bytes );
	uint64_t				GetMemoryLimit() const;

private:
	static void				PrintFunction( SQVM *v, const char16_t *format, ... );
	static void				ErrorFunction( SQVM *v, const char16_t *format, ... );
	static uint64_t			InterruptHook( SQVM *v, void *user );   // SQBool: stop the running script
	static void				WriteRecord( uint8_t level, const char16_t *format, va_list args );

	SQVM *					vm = nullptr;
	uint64_t				timeBudget = kDefaultTimeBudget;
	uint64_t				deadline = 0;              // monotonic milliseconds; 0 while no run is limited
	bool					stopping = false;          // past the deadline: the hook looks at every chance
};
// clang-format on

} // namespace VGE
