#pragma once
// The program's settings, through the GUI toolkit's configuration object. Keys are written as
// "Class/Value"; a key that ends in '/' ("VelmorCoreApp/Renderer/") names a folder's own value,
// which the toolkit's file store cannot hold, so it is stored under a mapped name and read back
// under its own. Every caller goes through here, so no caller sees the mapped names.
//
// The store follows the XDG layout: $XDG_CONFIG_HOME/<application name>.conf (~/.config when
// the variable is unset). Reads with a default write the default back while the configuration
// object records defaults (the application turns that on).
//
// The store's file is written as every whole file of the program is: into a new file beside it,
// synced, then renamed over it, so a kill leaves the old file or the new one. Opening the store
// removes no file beside it: another running program may be writing any of them. A store that
// cannot be written says why (the system's reason), and the file keeps what it held.
#include <wx/confbase.h>
#include <wx/string.h>

namespace VGE {

class VSettings {
public:
	static constexpr const char *kFolderValueName = "(default)"; // stored name of a key ending in '/'

	// clang-format off
	// The toolkit's configuration object (made on first use when create is true); null when
	// there is none. The XDG layout is chosen before the object is made.
	static wxConfigBase *	GetConfig( bool create = true );
	static void				UseXdgLayout();                      // before the first configuration object
	// Detaches and deletes it, which writes what changed to the store's file; a file that cannot
	// be written is a level-3 line with the reason.
	static void				DeleteConfig();
	static void				ReloadConfig();                      // drops what was not written and reads the file again

	static wxString			MapKey( const wxString &key );       // the name the store keeps the key under

	explicit				VSettings( wxConfigBase *config = GetConfig() );
	// clang-format on

	bool IsValid() const { return config != nullptr; }
	// clang-format off
	wxString				ReadString( const wxString &key, const wxString &fallback ) const;
	long					ReadLong( const wxString &key, long fallback ) const;
	bool					ReadBool( const wxString &key, bool fallback ) const;
	bool					Has( const wxString &key ) const;
	bool					Write( const wxString &key, const wxString &value );
	// clang-format on
	bool Write( const wxString &key, const char *value ) { return Write( key, wxString( value ) ); }
	// clang-format off
	bool					Write( const wxString &key, long value );
	bool					Write( const wxString &key, bool value );
	// clang-format on
	bool Write( const wxString &key, int value ) { return Write( key, static_cast<long>( value ) ); }
	// clang-format off
	bool					DeleteAll();                         // every key of the program; the file follows at the next Store
	// Writes what changed to the store's file; false with the file and the system's reason.
	bool					Store( wxString &file, wxString &reason );

private:
	wxConfigBase *			config;
};
// clang-format on

} // namespace VGE
