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
	return wxDisplay( index ).GetName();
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
	static VToolkitDisplays displays;
	return displays;
}

} // namespace VGE
