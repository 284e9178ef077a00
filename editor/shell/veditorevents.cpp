#include "editor/shell/veditorevents.h"

#include <array>
#include <cassert>

namespace VGE {

namespace {

using EventTypes = std::array<wxEventType, static_cast<size_t>( VEditorEvent::Count )>;

// The first caller makes all sixteen, in table order; the function-local static makes that
// happen once even when two threads ask at the same time.
const EventTypes &MakeEventTypes() {
	static const EventTypes types = [] {
		EventTypes made{};
		for ( wxEventType &type : made ) {
			type = wxNewEventType();
		}
		return made;
	}();
	return types;
}

} // namespace

wxEventType GetEditorEventType( VEditorEvent which ) {
	const size_t index = static_cast<size_t>( which );
	assert( index < static_cast<size_t>( VEditorEvent::Count ) );
	return MakeEventTypes()[index];
}

wxEventTypeTag<wxCommandEvent> GetEditorEventTag( VEditorEvent which ) {
	return wxEventTypeTag<wxCommandEvent>( GetEditorEventType( which ) );
}

} // namespace VGE
