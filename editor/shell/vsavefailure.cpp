#include "editor/shell/vsavefailure.h"

#include "app/vmodalseam.h"
#include "app/vwxstring.h"
#include "vcore/files/vatdatapack.h"
#include "vcore/logs/vlog.h"

namespace VGE {

void ReportSaveFailure( const VString &text, bool showBox ) {
	VLOG( 3, "%s.", text );
	if ( showBox ) {
		VMessageBox( ToWxString( text ) + "!", "Message", wxOK | wxCENTRE, nullptr );
	}
}

namespace {

template <typename... Args>
VString Format( const char16_t *format, const Args &...args ) {
	VString text;
	text.FormatWide( format, LogDetail::Arg( args )... );
	return text;
}

} // namespace

VString PackEntrySaveFailure( const char *kind, const VStrongRef<VATDataPackVFile> &object ) {
	const VStrongRef<VATDataPackFile> entry = object.IsValid() ? object->GetEntry() : VStrongRef<VATDataPackFile>();
	const VString name = entry.IsValid() ? entry->GetName() : VString();
	const VStrongRef<VATDataPack> pack = object.IsValid() ? object->GetPack().Lock() : VStrongRef<VATDataPack>();
	if ( !pack.IsValid() || !pack->IsOpen() ) {
		return Format( u"Failed to save %S %s: its pack is closed", kind, name );
	}
	const VString path = pack->GetPath();
	if ( !pack->IsWritable() ) {
		return Format( u"Failed to save %S %s: the pack %s is read-only", kind, name, path );
	}
	if ( !pack->IsFileAsLeft() ) {
		return Format( u"Failed to save %S %s: the pack %s was changed by another program since it was opened", kind, name, path );
	}
	return Format( u"Failed to save %S %s into the pack %s", kind, name, path );
}

bool MaySaveOver( const VString &path, bool asLeft ) {
	if ( asLeft ) {
		return true;
	}
	VLOG( 3, "%s was changed by another program since it was opened.", path );
	const int answer = VMessageBox( ToWxString( path ) + " was changed by another program since it was opened. Save over it?", "Question!",
		wxYES_NO | wxICON_QUESTION, nullptr );
	if ( answer != wxYES ) {
		VLOG( 3, "%s was not saved over.", path );
		return false;
	}
	return true;
}

} // namespace VGE
