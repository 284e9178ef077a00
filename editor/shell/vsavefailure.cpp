#include "editor/shell/vsavefailure.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/vmodalseam.h"
#include "app/vwxstring.h"
#include "vcore/files/vatdatapack.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vpath.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {
VSaveFailureGathering *gathering = nullptr;
std::vector<const VUnsavedTabEntries *> tabListers;
} // namespace

const char *const kNoLongerInPack = "is no longer in the pack (renamed or deleted by the other program)";

VUnsavedTabEntries::VUnsavedTabEntries( Lister lister ) : lister( std::move( lister ) ) {
	tabListers.push_back( this );
}

VUnsavedTabEntries::~VUnsavedTabEntries() {
	tabListers.erase( std::remove( tabListers.begin(), tabListers.end(), this ), tabListers.end() );
}

void VUnsavedTabEntries::AppendEntriesOf( const VStrongRef<VATDataPack> &pack, std::vector<VStrongRef<VATDataPackFile>> &entries ) {
	std::vector<VStrongRef<VATDataPackFile>> listed;
	for ( const VUnsavedTabEntries *source : tabListers ) {
		source->lister( listed );
	}
	for ( VStrongRef<VATDataPackFile> &entry : listed ) {
		if ( entry.IsValid() && entry->GetPackRef().GetCounts() == pack.GetCounts() ) {
			entries.push_back( std::move( entry ) );
		}
	}
}

VSaveFailureGathering::VSaveFailureGathering() : outer( gathering ) {
	gathering = this;
}

VSaveFailureGathering::~VSaveFailureGathering() {
	gathering = outer;
}

void ReportSaveFailure( const VString &text, bool showBox ) {
	VLOG( 3, "%s.", text );
	if ( showBox ) {
		VMessageBox( ToWxString( text ) + "!", "Message", kFailureBoxStyle, nullptr );
	} else if ( gathering != nullptr ) {
		gathering->texts.push_back( text );
	}
}

VString SaveFailureReason( const VString &root, const VString &path ) {
	VStringBuffer base, rest;
	base.Append( root );
	rest.Append( path );
	return TakeSaveFailureClause( VString::FromBuffer( JoinPath( base, rest ) ) );
}

namespace {

template <typename... Args>
VString Format( const char16_t *format, const Args &...args ) {
	VString text;
	text.FormatWide( format, LogDetail::Arg( args )... );
	return text;
}

// Why the pack refused the write, as the end of the sentence: it is closed, read-only, was
// changed by another program or is damaged; empty when it tried.
VString RefusalReason( const VStrongRef<VATDataPack> &pack ) {
	if ( !pack.IsValid() || !pack->IsOpen() ) {
		return VString( ": its pack is closed" );
	}
	const VString path = pack->GetPath();
	switch ( pack->CheckFile() ) {
	case VFileCheck::ReadOnly:
		return Format( u": the pack %s is read-only", path );
	case VFileCheck::Changed:
		return Format( u": the pack %s was changed by another program since it was opened", path );
	case VFileCheck::Damaged:
		return Format( u": the pack %s is damaged (%s), and nothing is written over it", path, pack->GetDamage() );
	case VFileCheck::AsLeft:
		break;
	}
	return VString();
}

// What the system said when it refused the pack's bytes (a full disk), as the end of the
// sentence; empty when it said nothing.
VString SystemReason( const VStrongRef<VATDataPack> &pack ) {
	return FileErrorClause( pack->GetWriteError() );
}

} // namespace

VString PackEntrySaveFailure( const char *kind, const VStrongRef<VATDataPackVFile> &object ) {
	const VStrongRef<VATDataPackFile> entry = object.IsValid() ? object->GetEntry() : VStrongRef<VATDataPackFile>();
	const VString name = entry.IsValid() ? entry->GetName() : VString();
	const VStrongRef<VATDataPack> pack = object.IsValid() ? object->GetPack().Lock() : VStrongRef<VATDataPack>();
	const VString reason = RefusalReason( pack );
	if ( !reason.IsEmpty() ) {
		return Format( u"Failed to save %S %s%s", kind, name, reason );
	}
	return Format( u"Failed to save %S %s into the pack %s%s", kind, name, pack->GetPath(), SystemReason( pack ) );
}

VString PackWriteFailure( const VString &action, const VStrongRef<VATDataPack> &pack ) {
	const VString reason = RefusalReason( pack );
	if ( !reason.IsEmpty() ) {
		return action.Append( reason );
	}
	return Format( u"%s in the pack %s%s", action, pack->GetPath(), SystemReason( pack ) );
}

std::vector<VString> UnsavedEntryNames( const VStrongRef<VATDataPack> &pack ) {
	std::vector<VString> names;
	if ( pack.IsValid() ) {
		pack->ForEachNode( VDelegate<void( VStrongRef<VATDataPackFile> )>( [&names]( VStrongRef<VATDataPackFile> node ) {
			if ( node->HasLiveObject() && node->IsModified() ) {
				names.push_back( node->GetName() );
			}
		} ) );
	}
	return names;
}

VString PackSaveFailure( const char *kind, const std::vector<VString> &unsaved, const VStrongRef<VATDataPack> &pack ) {
	VString action = unsaved.empty()	   ? Format( u"Failed to save the %Ss", kind )
					 : unsaved.size() == 1 ? Format( u"Failed to save %S %s", kind, unsaved[0] )
										   : Format( u"Failed to save %Ss %s", kind, unsaved[0] );
	for ( size_t i = 1; i < unsaved.size(); ++i ) {
		action = action.Append( VString( ", " ) ).Append( unsaved[i] );
	}
	return PackWriteFailure( action, pack );
}

bool ReportPackEntryChange( bool done, const char *verb, const char *kind, const VString &name, const VStrongRef<VATDataPack> &pack ) {
	if ( !done ) {
		ReportSaveFailure( PackWriteFailure( Format( u"Failed to %S %S %s", verb, kind, name ), pack ), true );
	}
	return done;
}

// The pack's own refusals are asked first, so that the pack is not asked to write at all; the
// pack makes the entry all or nothing, so one the file refused leaves no item and nothing to save.
VStrongRef<VATDataPackVFile> CreatePackEntry( const VStrongRef<VATDataPack> &pack, const VString &name, const char *kind ) {
	VStrongRef<VATDataPackVFile> object;
	if ( !MaySaveIntoPack( kind, pack, {}, VPackWrite::Other ) ) {
		return object;
	}
	if ( pack->CheckFile() == VFileCheck::AsLeft ) {
		object = pack->CreateEntryObject( name, VStrongRef<VATDataPackVFile>() );
	}
	if ( !object.IsValid() ) {
		ReportSaveFailure( PackWriteFailure( Format( u"Failed to create a new %S", kind ), pack ), true );
	}
	return object;
}

namespace {

// reason ends "<path> ..."; the question follows it
bool AskToSaveOver( const VString &path, const char *reason, const char *question = "Save over it?" ) {
	VLOG( 3, "%s %S.", path, reason );
	if ( !VAskBeforeDestroying( ToWxString( path ) + " " + reason + ". " + question ) ) {
		VLOG( 3, "%s was not saved over.", path );
		return false;
	}
	return true;
}

} // namespace

bool MaySaveOver( const VString &path, bool asLeft, bool unreadParts ) {
	if ( !asLeft && !AskToSaveOver( path, "was changed by another program since it was opened" ) ) {
		return false;
	}
	return !unreadParts || AskToSaveOver( path, "holds parts this editor cannot read; saving over it drops them" );
}

namespace {

// "<Kind> <name> in the pack <path>"
VString EntryInPack( const char *kind, const VStrongRef<VATDataPackFile> &entry, const VString &packPath ) {
	std::string named( kind );
	if ( !named.empty() ) {
		named[0] = static_cast<char>( std::toupper( static_cast<unsigned char>( named[0] ) ) );
	}
	return Format( u"%S %s in the pack %s", named.c_str(), entry.IsValid() ? entry->GetName() : VString(), packPath );
}

} // namespace

// Asked with no lock of the pack held: the answer waits for the user. A conflict the user did not
// take over stays with its entry, so every later write of it asks again.
bool MaySaveIntoPack(
	const char *kind, const VStrongRef<VATDataPack> &pack, std::vector<VStrongRef<VATDataPackFile>> saving, VPackWrite write ) {
	if ( !pack.IsValid() || !pack->IsOpen() ) {
		return true; // the save itself says why it fails
	}
	const VString path = pack->GetPath();
	if ( write == VPackWrite::Save && pack->IsRemoved() ) {
		const VString text = Format( u"%s was removed since it was opened: it is written anew from what is open", path );
		VLOG( 3, "%s.", text );
		VMessageBox( ToWxString( text ) + ".", "Message", wxOK | wxCENTRE, nullptr );
		return true;
	}
	if ( saving.empty() && write == VPackWrite::Save ) {
		pack->ForEachNode( VDelegate<void( VStrongRef<VATDataPackFile> )>( [&saving]( VStrongRef<VATDataPackFile> node ) {
			if ( node->HasLiveObject() && node->IsModified() ) {
				saving.push_back( std::move( node ) );
			}
		} ) );
	}
	std::vector<VStrongRef<VATDataPackFile>> changedThere;
	if ( pack->CheckFile() == VFileCheck::Changed ) {
		// A tab's text is unsaved as much as the entry being saved: the merge keeps it, and its
		// conflict waits for that tab's own save.
		std::vector<VStrongRef<VATDataPackFile>> unsaved = write == VPackWrite::Save ? saving : std::vector<VStrongRef<VATDataPackFile>>();
		VUnsavedTabEntries::AppendEntriesOf( pack, unsaved );
		VLOG( 3, "%s was changed by another program since it was opened.", path );
		const int answer = VMessageBox(
			ToWxString( path ) + " was changed by another program since it was opened. Save into it? What that program wrote is kept.",
			"Question!", wxYES_NO | wxICON_QUESTION, nullptr );
		if ( answer != wxYES ) {
			VLOG( 3, "%s was not saved into.", path );
			return false;
		}
		if ( !pack->ReadAgain( unsaved, changedThere ) ) {
			ReportSaveFailure(
				Format( u"Failed to save into the pack %s: it cannot be read again as the other program left it", path ), true );
			return false;
		}
	}
	if ( write == VPackWrite::Other ) {
		return true; // the entries' data stays as it is: no conflict of theirs is settled here
	}
	for ( const VStrongRef<VATDataPackFile> &entry : saving ) {
		const VPackConflict conflict = pack->GetConflict( entry );
		const bool changedHereToo = std::any_of( changedThere.begin(), changedThere.end(),
			[&entry]( const VStrongRef<VATDataPackFile> &changed ) { return changed.GetCounts() == entry.GetCounts(); } );
		if ( write == VPackWrite::Delete ) {
			// a deletion over what the other program changed in that entry
			if ( ( conflict == VPackConflict::ChangedThere || changedHereToo ) &&
				 !AskToSaveOver( EntryInPack( kind, entry, path ), "was changed by the other program too", "Delete it?" ) ) {
				return false;
			}
			continue;
		}
		if ( conflict == VPackConflict::ChangedThere &&
			 !AskToSaveOver( EntryInPack( kind, entry, path ), "was changed by the other program too", "Save over it?" ) ) {
			return false;
		}
		if ( conflict == VPackConflict::RemovedThere &&
			 !AskToSaveOver( EntryInPack( kind, entry, path ), kNoLongerInPack, "Save it again?" ) ) {
			return false;
		}
		if ( conflict != VPackConflict::None ) {
			pack->TakeOver( entry );
		}
	}
	return true;
}

// The read again inside MaySaveIntoPack is what finds the entry gone: asked before it, the entry
// would still look listed.
bool MayRenameInPack( const char *kind, const VStrongRef<VATDataPackFile> &entry ) {
	const VString name = entry->GetName();
	const VString path = entry->GetPackPath();
	if ( !MaySaveIntoPack( kind, entry->LockPack(), {}, VPackWrite::Other ) ) {
		return false;
	}
	const VStrongRef<VATDataPack> pack = entry->LockPack();
	if ( pack.IsValid() && pack->GetConflict( entry ) != VPackConflict::RemovedThere ) {
		return true;
	}
	ReportSaveFailure( Format( u"Failed to rename %S %s in the pack %s: it %S", kind, name, path, kNoLongerInPack ), true );
	return false;
}

bool MaySaveOverEntry( const char *kind, const VStrongRef<VATDataPackVFile> &object ) {
	if ( !object.IsValid() ) {
		return true;
	}
	const VStrongRef<VATDataPackFile> entry = object->GetEntry();
	if ( !MaySaveIntoPack( kind, object->GetPack().Lock(), { entry } ) ) {
		return false;
	}
	return !object->HasUnreadParts() || MaySaveOver( EntryInPack( kind, entry, object->GetPackPath() ), true, true );
}

// Gathered first: the question is asked with no lock of the pack held.
bool SaveEntriesWithUnreadParts( const char *kind, const VStrongRef<VATDataPack> &pack, bool showBox ) {
	std::vector<VStrongRef<VATDataPackVFile>> held;
	pack->ForEachNode( VDelegate<void( VStrongRef<VATDataPackFile> )>( [&held]( VStrongRef<VATDataPackFile> node ) {
		VStrongRef<VATDataPackVFile> object = node->GetCachedObject();
		if ( object.IsValid() && object->HasUnreadParts() && node->IsModified() ) {
			held.push_back( std::move( object ) );
		}
	} ) );
	bool saved = true;
	for ( const VStrongRef<VATDataPackVFile> &object : held ) {
		if ( !MaySaveOverEntry( kind, object ) ) {
			saved = false;
		} else if ( !object->SaveToPack() ) {
			ReportSaveFailure( PackEntrySaveFailure( kind, object ), showBox );
			saved = false;
		}
	}
	return saved;
}

} // namespace VGE
