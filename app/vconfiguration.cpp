#include "app/vconfiguration.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>
#include <wx/wupdlock.h>

#include "app/vmodalseam.h"
#include "app/vsettingkeys.h"
#include "app/vsettings.h"
#include "app/vwxstring.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

// clang-format off
const wxString				kDefaultMode = FormatVideoMode( VSettingKey::kDefaultScreenWidth, VSettingKey::kDefaultScreenHeight,
															VSettingKey::kDefaultScreenDepth, VSettingKey::kDefaultScreenRefresh );
// clang-format on

// The entry equal to the name without regard to case, else the first; an empty box shows "".
void SelectName( wxComboBox *box, const wxString &name ) {
	if ( box == nullptr ) {
		return;
	}
	if ( box->IsListEmpty() ) {
		box->SetValue( wxString() );
		return;
	}
	const int found = box->FindString( name, false );
	box->SetSelection( found == wxNOT_FOUND ? 0 : found );
}

// The store's file could not be written: a box over the dialog and a level-3 line say what and
// why. The store drops what it could not write, so a Cancel after it stores none of it.
void ReportStoreFailure( wxWindow *over, const char *what, const wxString &file, const wxString &reason ) {
	const wxString text = wxString::Format( "The settings were not %s: %s could not be written: %s.", what, file, reason );
	VLOG( 3, "%s", FromWxString( text ) );
	VMessageBox( text, "Message", kFailureBoxStyle, over );
	VSettings::ReloadConfig();
}

} // namespace

wxString FormatVideoMode( int width, int height, int depth, int refresh ) {
	return wxString::Format( "%dx%dx%d:%d", width, height, depth, refresh );
}

void ParseVideoMode( const wxString &text, int &width, int &height, int &depth, int &refresh ) {
	const wxArrayString halves = wxSplit( text, ':', 0 );
	if ( halves.size() != 2 ) {
		return;
	}
	const wxArrayString sizes = wxSplit( halves[0], 'x', 0 );
	if ( sizes.size() != 3 ) {
		return;
	}
	int *const targets[] = { &width, &height, &depth, &refresh };
	const wxString parts[] = { sizes[0], sizes[1], sizes[2], halves[1] };
	for ( int i = 0; i < 4; ++i ) {
		long value = 0;
		if ( parts[i].ToLong( &value ) && value >= INT32_MIN && value <= INT32_MAX ) {
			*targets[i] = static_cast<int>( value );
		}
	}
}

VConfiguration::VConfiguration( VDisplays &displays, std::span<const VRendererEntry> renderers, std::span<const VPhysicsEntry> physics )
	: wxDialog( nullptr, wxID_ANY, "Configurations", wxDefaultPosition, wxSize( 640, 170 ), wxDEFAULT_DIALOG_STYLE, "dialog" ),
	  displays( displays ) {
	const long readOnly = wxCB_DROPDOWN | wxCB_READONLY;
	new wxStaticText( this, wxID_ANY, "Physics Plugin:", wxPoint( 10, 7 ), wxSize( 100, 20 ) );
	physicsBox = new wxComboBox( this, wxID_ANY, wxString(), wxPoint( 110, 5 ), wxSize( 300, 20 ), 0, nullptr, readOnly );
	new wxStaticText( this, wxID_ANY, "Rendering Plugin:", wxPoint( 10, 29 ), wxSize( 100, 20 ) );
	rendererBox = new wxComboBox( this, wxID_ANY, wxString(), wxPoint( 110, 27 ), wxSize( 300, 20 ), 0, nullptr, readOnly );
	// The tests run every time the dialog is built: what can run may have changed. An empty
	// renderer box, greyed by the toolkit, would say nothing: the reason stands in its place.
	for ( const VRendererEntry &entry : renderers ) {
		if ( entry.test() ) {
			rendererBox->Append( entry.name );
		}
	}
	if ( rendererBox->IsListEmpty() ) {
		rendererBox->Hide();
		new wxStaticText( this, kNoRendererId, kNoRendererReason, wxPoint( 110, 29 ), wxSize( 300, 20 ) );
	}
	new wxStaticText( this, wxID_ANY, "Display Adapter Name:", wxPoint( 10, 55 ), wxSize( 150, 20 ) );
	adapterBox = new wxComboBox( this, kAdapterId, wxString(), wxPoint( 160, 55 ), wxSize( 150, 20 ), 0, nullptr, readOnly );
	new wxStaticText( this, wxID_ANY, "Resolution:", wxPoint( 10, 80 ), wxSize( 65, 20 ) );
	resolutionBox = new wxComboBox( this, wxID_ANY, wxString(), wxPoint( 110, 80 ), wxSize( 150, 20 ), 0, nullptr, readOnly );
	fullScreenBox = new wxCheckBox( this, wxID_ANY, "Full Screen", wxPoint( 10, 110 ), wxSize( 100, 20 ) );
	verticalSyncBox = new wxCheckBox( this, wxID_ANY, "Vertical Sync", wxPoint( 110, 110 ), wxSize( 100, 20 ) );
	new wxButton( this, wxID_OK, "Save && Close", wxPoint( 520, 5 ), wxSize( 100, 20 ) );
	new wxButton( this, wxID_CANCEL, "Cancel", wxPoint( 520, 35 ), wxSize( 100, 20 ) );
	new wxButton( this, kResetId, "Reset", wxPoint( 520, 65 ), wxSize( 100, 20 ) );

	for ( const VPhysicsEntry &entry : physics ) {
		if ( entry.test() ) {
			physicsBox->Append( entry.name );
		}
	}
	Bind( wxEVT_COMBOBOX, &VConfiguration::OnAdapterChanged, this, kAdapterId );
	Bind( wxEVT_BUTTON, &VConfiguration::OnSaveAndClose, this, wxID_OK );
	Bind( wxEVT_BUTTON, &VConfiguration::OnCancel, this, wxID_CANCEL );
	Bind( wxEVT_BUTTON, &VConfiguration::OnReset, this, kResetId );
	LoadSettings();
	FitControls();
}

VConfiguration::~VConfiguration() = default;

void VConfiguration::LoadSettings() {
	VSettings settings;
	if ( !settings.IsValid() ) {
		return;
	}
	SelectName( physicsBox.get(), settings.ReadString( VSettingKey::kPhysics, VSettingKey::kDefaultPhysics ) );
	const bool fullScreen = settings.ReadBool( VSettingKey::kFullScreen, false );
	const bool verticalSync = settings.ReadBool( VSettingKey::kVerticalSync, false );
	const wxString adapter = settings.ReadString( VSettingKey::kAdapterName, wxString() );
	const long width = settings.ReadLong( VSettingKey::kScreenWidth, VSettingKey::kDefaultScreenWidth );
	const long height = settings.ReadLong( VSettingKey::kScreenHeight, VSettingKey::kDefaultScreenHeight );
	const long depth = settings.ReadLong( VSettingKey::kScreenDepth, VSettingKey::kDefaultScreenDepth );
	const long refresh = settings.ReadLong( VSettingKey::kScreenRefresh, VSettingKey::kDefaultScreenRefresh );
	const wxString wanted = FormatVideoMode( int( width ), int( height ), int( depth ), int( refresh ) );
	SelectName( rendererBox.get(), settings.ReadString( VSettingKey::kRenderer, VSettingKey::kDefaultRenderer ) );
	if ( fullScreenBox ) {
		fullScreenBox->SetValue( fullScreen );
	}
	if ( verticalSyncBox ) {
		verticalSyncBox->SetValue( verticalSync );
	}
	FillAdapters( adapter, wanted );
	shown = Shown();
}

VConfiguration::Choices VConfiguration::Shown() const {
	const auto selected = []( const wxWeakRef<wxComboBox> &box ) {
		return box && box->GetSelection() != wxNOT_FOUND ? box->GetStringSelection() : wxString();
	};
	Choices choices;
	choices.physics = physicsBox ? physicsBox->GetValue() : wxString();
	choices.renderer = rendererBox ? rendererBox->GetValue() : wxString();
	choices.adapter = selected( adapterBox );
	choices.mode = selected( resolutionBox );
	choices.fullScreen = fullScreenBox && fullScreenBox->GetValue();
	choices.verticalSync = verticalSyncBox && verticalSyncBox->GetValue();
	return choices;
}

// The platform's fonts are wider than the fixed sizes allow for: a text control or button
// that cannot show its whole label grows to its best width, and the controls to its right on
// the same row move along, as do the controls below it in its column. The dialog grows to hold
// them all.
void VConfiguration::FitControls() {
	constexpr int kGap = 6;
	// a hidden control (the empty renderer box) takes no room
	std::vector<wxWindow *> children;
	for ( wxWindow *child : GetChildren() ) {
		if ( child->IsShown() ) {
			children.push_back( child );
		}
	}
	for ( wxWindow *child : children ) {
		// a combo box's best height is the toolkit's own; only its width follows its entries
		const bool combo = dynamic_cast<wxComboBox *>( child ) != nullptr;
		const wxSize best = child->GetBestSize();
		const wxRect rect = child->GetRect();
		if ( best.x > rect.width || ( !combo && best.y > rect.height ) ) {
			child->SetSize( rect.x, rect.y, std::max( best.x, rect.width ), combo ? rect.height : std::max( best.y, rect.height ) );
		}
	}
	// left to right within each row, a control starts after those that end beside it; then top
	// to bottom within each column (the buttons), below those above it
	for ( const bool across : { true, false } ) {
		for ( wxWindow *child : children ) {
			wxRect rect = child->GetRect();
			int &start = across ? rect.x : rect.y;
			for ( wxWindow *other : children ) {
				const wxRect before = other->GetRect();
				const bool beside = across ? before.y < rect.GetBottom() && rect.y < before.GetBottom()
										   : before.x < rect.GetRight() && rect.x < before.GetRight();
				const int otherStart = across ? before.x : before.y;
				const int otherEnd = across ? before.GetRight() : before.GetBottom();
				if ( other != child && beside && otherStart < start && otherEnd + kGap > start ) {
					start = otherEnd + kGap;
				}
			}
			child->Move( rect.x, rect.y );
		}
	}
	wxSize needed = GetClientSize();
	for ( wxWindow *child : children ) {
		needed.x = std::max( needed.x, child->GetRect().GetRight() + 1 + kGap );
		needed.y = std::max( needed.y, child->GetRect().GetBottom() + 1 + kGap );
	}
	SetClientSize( needed );
}

void VConfiguration::FillAdapters( const wxString &adapterName, const wxString &wantedMode ) {
	if ( !adapterBox ) {
		return;
	}
	wxWindowUpdateLocker noDrawing( this );
	filling = true;
	adapterBox->Clear();
	const unsigned count = displays.GetCount();
	int chosen = -1;
	for ( unsigned i = 0; i < count; ++i ) {
		const wxString name = displays.GetName( i );
		adapterBox->Append( name );
		if ( adapterName.empty() ? displays.IsPrimary( i ) : name == adapterName ) {
			chosen = static_cast<int>( i );
		}
	}
	if ( chosen < 0 && count > 0 ) {
		chosen = 0;
	}
	if ( chosen >= 0 ) {
		adapterBox->SetSelection( chosen );
		FillResolutions( static_cast<unsigned>( chosen ), wantedMode, true );
	} else if ( resolutionBox ) {
		resolutionBox->Clear();
	}
	filling = false;
}

// X11 lists every size at each pixmap depth of the server, down to 1 bit per pixel; a mode of
// fewer than 15 bits is no colour mode a frame could be drawn in, so it is not offered.
// The stored mode is the one the client opens its frame at: when the display does not list it,
// it is offered first all the same, so the box shows what is stored instead of a stand-in
// that saving would not write.
void VConfiguration::FillResolutions( unsigned display, const wxString &wantedMode, bool keepWanted ) {
	if ( !resolutionBox ) {
		return;
	}
	constexpr int kFewestColourBits = 15;
	resolutionBox->Clear();
	const wxString wanted = wantedMode.empty() ? kDefaultMode : wantedMode;
	wxArrayString texts;
	for ( const wxVideoMode &mode : displays.GetModes( display ) ) {
		const wxString text = FormatVideoMode( mode.w, mode.h, mode.bpp, mode.refresh );
		if ( mode.bpp >= kFewestColourBits && texts.Index( text, true ) == wxNOT_FOUND ) {
			texts.Add( text );
		}
	}
	if ( texts.empty() ) {
		return;
	}
	if ( keepWanted && texts.Index( wanted, true ) == wxNOT_FOUND ) {
		texts.Insert( wanted, 0 );
	}
	resolutionBox->Append( texts );
	int selection = texts.Index( wanted, true );
	if ( selection == wxNOT_FOUND ) {
		selection = texts.Index( kDefaultMode, true );
	}
	resolutionBox->SetSelection( selection == wxNOT_FOUND ? 0 : selection );
}

bool VConfiguration::SaveSettings() {
	VSettings settings;
	if ( !settings.IsValid() ) {
		return true;
	}
	// Only what differs from what loading showed is written: a box that could not show the
	// stored value (a mode this display does not list, a renderer that is missing here) shows
	// a stand-in, and saving that would overwrite a choice the user never touched.
	const Choices now = Shown();
	if ( physicsBox && now.physics != shown.physics ) {
		settings.Write( VSettingKey::kPhysics, now.physics );
	}
	if ( rendererBox && now.renderer != shown.renderer ) {
		settings.Write( VSettingKey::kRenderer, now.renderer );
	}
	if ( adapterBox && now.adapter != shown.adapter ) {
		settings.Write( VSettingKey::kAdapterName, now.adapter );
	}
	if ( now.adapter != shown.adapter || now.mode != shown.mode ) {
		int width = VSettingKey::kDefaultScreenWidth;
		int height = VSettingKey::kDefaultScreenHeight;
		int depth = VSettingKey::kDefaultScreenDepth;
		int refresh = VSettingKey::kDefaultScreenRefresh;
		if ( !now.mode.empty() ) {
			ParseVideoMode( now.mode, width, height, depth, refresh );
		}
		settings.Write( VSettingKey::kScreenWidth, width );
		settings.Write( VSettingKey::kScreenHeight, height );
		settings.Write( VSettingKey::kScreenRefresh, refresh );
		settings.Write( VSettingKey::kScreenDepth, depth );
	}
	if ( fullScreenBox && now.fullScreen != shown.fullScreen ) {
		settings.Write( VSettingKey::kFullScreen, now.fullScreen );
	}
	if ( verticalSyncBox && now.verticalSync != shown.verticalSync ) {
		settings.Write( VSettingKey::kVerticalSync, now.verticalSync );
	}
	wxString file;
	wxString reason;
	if ( !settings.Store( file, reason ) ) {
		ReportStoreFailure( this, "saved", file, reason );
		return false;
	}
	shown = now;
	return true;
}

// The standard OK handling validates and ends the modal loop after us. Settings that could not
// be stored keep the dialog open: the user may make room or fix the folder and save again, or
// cancel.
void VConfiguration::OnSaveAndClose( wxCommandEvent &event ) {
	if ( SaveSettings() ) {
		event.Skip();
	}
}

void VConfiguration::OnCancel( wxCommandEvent &event ) {
	event.Skip();
}

// The erased store is written at once, with the defaults that loading records; a file that
// cannot be written keeps what it held, and the dialog shows that again.
void VConfiguration::OnReset( wxCommandEvent &event ) {
	if ( VSettings settings; settings.IsValid() ) {
		settings.DeleteAll();
	} else {
		event.Skip();
		return;
	}
	LoadSettings();
	wxString file;
	wxString reason;
	if ( !VSettings().Store( file, reason ) ) {
		ReportStoreFailure( this, "reset", file, reason );
		LoadSettings();
	}
	event.Skip();
}

void VConfiguration::OnAdapterChanged( wxCommandEvent &event ) {
	if ( filling || !adapterBox ) {
		return;
	}
	wxWindowUpdateLocker noDrawing( this );
	if ( resolutionBox ) {
		resolutionBox->Clear();
	}
	const int selection = event.GetSelection();
	if ( selection == wxNOT_FOUND ) {
		return;
	}
	const wxString name = adapterBox->GetString( static_cast<unsigned>( selection ) );
	const unsigned count = displays.GetCount();
	for ( unsigned i = 0; i < count; ++i ) {
		if ( displays.GetName( i ) == name ) {
			FillResolutions( i, wxString(), false );
			break;
		}
	}
}

} // namespace VGE
