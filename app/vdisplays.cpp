/*
 * Each query by index checks it against the current display count and builds a fresh wxDisplay, so
 * an index past the end gives an empty answer or false.
 */
#include "app/vdisplays.h"

#include <wx/display.h>

namespace VGE {

unsigned VToolkitDisplays::GetCount() {
	return wxDisplay::GetCount();
}

wxString VToolkitDisplays::GetName( unsigned index ) {
	if ( index >= wxDisplay::GetCount() ) {
		return wxString();
	}
	// GTK names no display: the box would list blanks, so such a display is named by its place.
	const wxString name = wxDisplay( index ).GetName();
	// Index 0 becomes "Display 1". SwitchDisplayMode compares the requested adapter name with this
	// text, so a changed format would no longer match names already stored.
	return name.empty() ? wxString::Format( "Display %u", index + 1 ) : name;
}

bool VToolkitDisplays::IsPrimary( unsigned index ) {
	return index < wxDisplay::GetCount() && wxDisplay( index ).IsPrimary();
}

std::vector<wxVideoMode> VToolkitDisplays::GetModes( unsigned index ) {
	std::vector<wxVideoMode> modes;
	if ( index >= wxDisplay::GetCount() ) {
		return modes;
	}
	const wxArrayVideoModes found = wxDisplay( index ).GetModes();
	for ( size_t i = 0; i < found.GetCount(); ++i ) {
		modes.push_back( found[i] );
	}
	return modes;
}

bool VToolkitDisplays::ChangeMode( unsigned index, const wxVideoMode &mode ) {
	return index < wxDisplay::GetCount() && wxDisplay( index ).ChangeMode( mode );
}

VDisplays &GetToolkitDisplays() {
	// Built on the first call and kept until exit, so a VDisplaySlot can hold its address.
	static VToolkitDisplays displays;
	return displays;
}

} // namespace VGE
