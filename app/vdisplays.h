#pragma once
// The displays the configuration dialog offers, behind a small interface so that cases one X
// server cannot show (several displays, repeated modes) can be given to the dialog.
#include <vector>

#include <wx/string.h>
#include <wx/vidmode.h>

namespace VGE {

// clang-format off
class VDisplays {
public:
	virtual					~VDisplays() = default;
	virtual unsigned		GetCount() = 0;
	virtual wxString		GetName( unsigned index ) = 0;        // as the system names the device; may be empty
	virtual bool			IsPrimary( unsigned index ) = 0;
	virtual std::vector<wxVideoMode> GetModes( unsigned index ) = 0;  // every mode, unfiltered
	virtual bool			ChangeMode( unsigned index, const wxVideoMode &mode ) = 0; // false when refused
};

// The displays as the GUI toolkit reports them; one it gives no name is "Display <n>", counted from 1.
class VToolkitDisplays : public VDisplays {
public:
	unsigned				GetCount() override;
	wxString				GetName( unsigned index ) override;
	bool					IsPrimary( unsigned index ) override;
	std::vector<wxVideoMode> GetModes( unsigned index ) override;
	bool					ChangeMode( unsigned index, const wxVideoMode &mode ) override;
};

VDisplays &					GetToolkitDisplays();                 // the process's one VToolkitDisplays
// clang-format on

} // namespace VGE
