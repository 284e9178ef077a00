#pragma once
// The world's script machine: one Squirrel virtual machine for the world's whole life. When
// the machine cannot be opened the object holds none and scripts cannot run.
#include "vcore/vmemoryallocator.h"
#include "vcore/vtracker.h"

struct SQVM;

namespace VGE {

class VScriptVM : public VTracker<VScriptVM>, public VMemoryAllocator {
public:
							VScriptVM();              // opens the machine
							~VScriptVM();             // closes it
							VScriptVM( const VScriptVM & ) = delete;
	VScriptVM &				operator=( const VScriptVM & ) = delete;

	SQVM *					GetHandle() const { return vm; }   // null when the machine could not be opened

private:
	SQVM *					vm = nullptr;
};

} // namespace VGE
