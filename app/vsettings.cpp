#include "app/vsettings.h"

#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace VGE {

void VSettings::UseXdgLayout() {
	wxStandardPaths::Get().SetFileLayout( wxStandardPaths::FileLayout_XDG );
}

// Made here rather than on the toolkit's demand, which stays off once an application object
// has exited (a second run in one process, as the tests do, would find no store).
wxConfigBase *VSettings::GetConfig( bool create ) {
	wxConfigBase *config = wxConfigBase::Get( false );
	if ( config == nullptr && create && wxTheApp != nullptr ) {
		UseXdgLayout();
		// The XDG rules ask for a missing configuration folder to be made (mode 0700) before the
		// first file is written there; without it every save of the store fails.
		const wxFileName file = wxFileConfig::GetLocalFile( wxTheApp->GetAppName() );
		if ( !file.DirExists() ) {
			wxFileName::Mkdir( file.GetPath(), 0700, wxPATH_MKDIR_FULL );
		}
		config = new wxFileConfig( wxTheApp->GetAppName(), wxTheApp->GetVendorName() );
		wxConfigBase::Set( config );
	}
	return config;
}

void VSettings::DeleteConfig() {
	delete wxConfigBase::Set( nullptr );
}

wxString VSettings::MapKey( const wxString &key ) {
	if ( key.EndsWith( "/" ) ) {
		return key + kFolderValueName;
	}
	return key;
}

VSettings::VSettings( wxConfigBase *config ) : config( config ) {
}

wxString VSettings::ReadString( const wxString &key, const wxString &fallback ) const {
	if ( config == nullptr ) {
		return fallback;
	}
	return config->Read( MapKey( key ), fallback );
}

long VSettings::ReadLong( const wxString &key, long fallback ) const {
	if ( config == nullptr ) {
		return fallback;
	}
	return config->ReadLong( MapKey( key ), fallback );
}

bool VSettings::ReadBool( const wxString &key, bool fallback ) const {
	if ( config == nullptr ) {
		return fallback;
	}
	return config->ReadBool( MapKey( key ), fallback );
}

bool VSettings::Has( const wxString &key ) const {
	return config != nullptr && config->HasEntry( MapKey( key ) );
}

bool VSettings::Write( const wxString &key, const wxString &value ) {
	return config != nullptr && config->Write( MapKey( key ), value );
}

bool VSettings::Write( const wxString &key, long value ) {
	return config != nullptr && config->Write( MapKey( key ), value );
}

bool VSettings::Write( const wxString &key, bool value ) {
	return config != nullptr && config->Write( MapKey( key ), value );
}

bool VSettings::DeleteAll() {
	return config != nullptr && config->DeleteAll();
}

bool VSettings::Flush() {
	return config != nullptr && config->Flush();
}

} // namespace VGE
