#include "app/vsettings.h"

#include <wx/stdpaths.h>

namespace VGE {

void VSettings::UseXdgLayout() {
	wxStandardPaths::Get().SetFileLayout( wxStandardPaths::FileLayout_XDG );
}

wxConfigBase *VSettings::GetConfig( bool create ) {
	if ( create && wxConfigBase::Get( false ) == nullptr ) {
		UseXdgLayout();
	}
	return wxConfigBase::Get( create );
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
