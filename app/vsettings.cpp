#include "app/vsettings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/stdpaths.h>

#include "app/vwxstring.h"
#include "compat/win32/win32_file.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vffile.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

// The system's words for why the text could not replace the file; empty when it was written.
// The save routine syncs the new file and notes why the system refused it.
wxString WriteStoreFile( const wxString &file, const std::string &text ) {
	const VString path = FromWxString( file );
	VStrongRef<VFile> temporary = OpenFileForSave( path );
	if ( !temporary.IsValid() ) {
		const int error = TakeSaveFailure( path );
		const uint32_t attributes = GetFileAttributesW( path.GetData() );
		if ( attributes != INVALID_FILE_ATTRIBUTES && ( attributes & FILE_ATTRIBUTE_READONLY ) ) {
			return "the file is read-only";
		}
		return ToWxString( DescribeFileError( error != 0 ? error : EIO ) );
	}
	const bool written = text.empty() || temporary->Write( text.data(), text.size() ) == text.size();
	const bool committed = CommitSaveFile( temporary, written );
	const int error = TakeSaveFailure( path );
	if ( !committed ) {
		return ToWxString( DescribeFileError( error != 0 ? error : EIO ) );
	}
	return wxString();
}

// A settings file is a few kilobytes; one far larger is not one the program wrote, and reading
// it whole would cost its size many times over.
constexpr uintmax_t kMaxStoreFileBytes = 16u << 20;

// The toolkit's file store, written by the program's own file writer: the toolkit's writer
// leaves a temporary file of a new name behind at every kill, and gives no reason when it fails.
// What the file holds is kept as text, so only a change is written.
//
// A file too large to be a settings file is not read: the store starts empty (every read gives
// its default), and the file stays as it is until the settings are saved on purpose (SaveOnRequest);
// what the end of the run would write goes nowhere.
class VSettingsStore : public wxFileConfig {
public:
	VSettingsStore( const wxString &appName, const wxString &vendorName, const wxString &localFile, bool readFile )
		: wxFileConfig( appName, vendorName, wxString(), wxString(),
			  readFile ? wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE : wxCONFIG_USE_GLOBAL_FILE ),
		  file( localFile ), fileRead( readFile ) {
		DisableAutoSave();
		stored = Text();
	}
	// What changed goes to the file, unless dropped or the file was not read.
	~VSettingsStore() override {
		if ( !discarded && fileRead && !Flush() ) {
			VLOG( 3, "The settings were not saved to %s: %s.", FromWxString( file ), FromWxString( failure ) );
		}
	}

	// A save the user asked for: the file that was not read is replaced too.
	bool SaveOnRequest() {
		if ( !fileRead ) {
			failure = WriteStoreFile( file, Text() );
			if ( !failure.empty() ) {
				return false;
			}
			fileRead = true;
			stored = Text();
			return true;
		}
		return Flush();
	}

	bool Flush( bool = false ) override {
		if ( !fileRead ) {
			return true;
		}
		const std::string text = Text();
		if ( text == stored ) {
			return true;
		}
		failure = WriteStoreFile( file, text );
		if ( !failure.empty() ) {
			return false;
		}
		stored = text;
		return true;
	}

	// The toolkit's own removes the file at once, and a removal it is refused leaves its store
	// unusable: the keys go in memory, and the file follows at the next write.
	bool DeleteAll() override {
		SetPath( "/" );
		wxArrayString groups;
		wxArrayString entries;
		wxString name;
		long index = 0;
		for ( bool more = GetFirstGroup( name, index ); more; more = GetNextGroup( name, index ) ) {
			groups.Add( name );
		}
		for ( bool more = GetFirstEntry( name, index ); more; more = GetNextEntry( name, index ) ) {
			entries.Add( name );
		}
		for ( const wxString &group : groups ) {
			DeleteGroup( group );
		}
		for ( const wxString &entry : entries ) {
			DeleteEntry( entry, false );
		}
		return true;
	}

	void Discard() { discarded = true; }
	const wxString &GetFile() const { return file; }
	const wxString &GetFailure() const { return failure; }

private:
	std::string Text() {
		wxMemoryOutputStream bytes;
		Save( bytes, wxConvUTF8 );
		const size_t size = bytes.GetOutputStreamBuffer()->GetBufferSize();
		const char *start = static_cast<const char *>( bytes.GetOutputStreamBuffer()->GetBufferStart() );
		return size != 0 && start != nullptr ? std::string( start, size ) : std::string();
	}

	wxString file;
	std::string stored; // what the file holds, as far as this store knows
	wxString failure;	// the system's reason for the last write that failed
	bool fileRead;		// false while a file too large to read is left as it is
	bool discarded = false;
};

// Whether the store's file is small enough to read: a larger one is a level-3 line.
bool IsReadableStoreFile( const wxString &file ) {
	std::error_code error;
	const uintmax_t size = std::filesystem::file_size( std::filesystem::path( file.utf8_string() ), error );
	if ( error || size <= kMaxStoreFileBytes ) {
		return true;
	}
	VLOG( 3,
		"The settings file %s holds %llu bytes, more than any settings file: it is not read, the defaults are used, and it is "
		"left as it is until the settings are saved.",
		FromWxString( file ), static_cast<unsigned long long>( size ) );
	return false;
}

} // namespace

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
		config = new VSettingsStore(
			wxTheApp->GetAppName(), wxTheApp->GetVendorName(), file.GetFullPath(), IsReadableStoreFile( file.GetFullPath() ) );
		wxConfigBase::Set( config );
	}
	return config;
}

void VSettings::DeleteConfig() {
	delete wxConfigBase::Set( nullptr );
}

void VSettings::ReloadConfig() {
	wxConfigBase *config = wxConfigBase::Set( nullptr );
	if ( config == nullptr ) {
		return;
	}
	const bool recordDefaults = config->IsRecordingDefaults();
	if ( VSettingsStore *store = dynamic_cast<VSettingsStore *>( config ) ) {
		store->Discard();
	}
	delete config;
	if ( wxConfigBase *again = GetConfig() ) {
		again->SetRecordDefaults( recordDefaults );
	}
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

bool VSettings::Store( wxString &file, wxString &reason ) {
	VSettingsStore *store = dynamic_cast<VSettingsStore *>( config );
	if ( store == nullptr ) {
		return config != nullptr && config->Flush();
	}
	if ( store->SaveOnRequest() ) {
		return true;
	}
	file = store->GetFile();
	reason = store->GetFailure();
	return false;
}

} // namespace VGE
