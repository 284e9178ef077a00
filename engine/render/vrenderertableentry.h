#pragma once
// One entry of the application's renderer table: the entry's display name, the test whether the
// renderer can run on this machine (its libraries load, a device can be made; it logs why not),
// and the function that makes the renderer with the main-context flag (null when memory is
// exhausted; the application wraps it in a strong reference).
namespace VGE {

class VRenderer;

// clang-format off
struct VRendererTableEntry {
	const char *			name;
	bool					( *test )();
	VRenderer *				( *create )( bool mainContext );
};
// clang-format on

} // namespace VGE
