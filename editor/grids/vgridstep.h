#pragma once
// The undo step of one edit in a property grid. A composite row typed whole ("-5; 0; 3" for a
// position, four numbers for a colour) reaches its group once per changed part, all within the
// handling of one key or click; each part would otherwise be a step of its own, and one undo
// would take back only the last part. The parts that arrive in the same event as the first join
// its step: a recorded step runs its pairs as they are when it is undone or redone.
#include <functional>

#include <wx/event.h>

#include "vcore/tasks/vundoredotasklist.h"

namespace VGE {

// clang-format off
class VGridStep {
public:
	using Recorder = std::function<void( const VStrongRef<VTaskPairList> & )>;

	// Records the pairs through record, or adds them to the step that the same group opened in
	// this event. Nothing for no pair.
	void					Record( wxEvtHandler &grid, const void *group, const VStrongRef<VTaskPairList> &pairs, const Recorder &record );
	void					Close();                               // the next edit makes a step of its own

private:
	VStrongRef<VTaskPairList> open;
	const void *			openGroup = nullptr;
	bool					closePosted = false;
};
// clang-format on

} // namespace VGE
