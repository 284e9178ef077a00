#pragma once
// What a failed save tells the user: one level-3 record and, where the user asked for the save,
// a box of the same text. The text says what was not saved or done and why: a pack's file is
// read-only, another program changed it since it was read, its directory is damaged, or the
// system refused the file (a full disk, a folder the user may not write) in its own words, for a
// pack, a map, a model or a script alike.
// Before a map, model or script replaces a file that another program changed since the page's
// object last read or wrote it, or a map, model, material or shader replaces a file or pack entry
// that holds parts the editor could not read, the user is asked whether to save over it.
#include <functional>
#include <vector>

#include "vcore/containers/vlist.h"
#include "vcore/files/vatdatapack.h"
#include "vcore/files/vatdatapackvfile.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// clang-format off
void						ReportSaveFailure( const VString &text, bool showBox );                        // text without its closing mark
// clang-format on
// While one lives, the failures reported without a box are gathered too, for the one box that
// follows a save of everything and names each of them. Main thread only.
class VSaveFailureGathering {
public:
	VSaveFailureGathering();
	~VSaveFailureGathering();
	VSaveFailureGathering( const VSaveFailureGathering & ) = delete;
	VSaveFailureGathering &operator=( const VSaveFailureGathering & ) = delete;
	const std::vector<VString> &GetTexts() const { return texts; }

private:
	friend void ReportSaveFailure( const VString &text, bool showBox );
	std::vector<VString> texts;
	VSaveFailureGathering *outer;
};
// clang-format off
// The system's reason for the last failed save of the data file at path (below root) as the end of
// the sentence that says what failed: ": No space left on device"; empty when it gave none.
VString						SaveFailureReason( const VString &root, const VString &path );
VString						PackEntrySaveFailure( const char *kind, const VStrongRef<VATDataPackVFile> &object ); // "Failed to save material X: ..."
// True when the file at path (as the page names it) is as its object left it (asLeft) and holds
// no parts its object's load passed over (unreadParts), or when the user, asked about each, chose
// to save over the other program's change and to drop those parts.
bool						MaySaveOver( const VString &path, bool asLeft, bool unreadParts = false );
// What a write into a pack does to the entries it names: saves them; deletes them; or leaves
// their data as it is (a rename, a new entry).
enum class VPackWrite { Save, Delete, Other };
// Before a write into a pack: a pack file removed while open is written anew, which the user is
// told first; one whose contents another program changed is written only when the user says so,
// over what that program wrote (the pack reads it again, keeping what is unsaved, the entries
// of open tabs with unsaved text too). An entry of saving that was changed there too, or that
// that program renamed or deleted, is asked about by name, at this write and at every later one
// until the user says yes or its data is read again; one deleted here is asked about when the
// other program changed it. An empty saving of a Save
// stands for the entries whose objects hold changes. False: the user chose not to write, or the
// pack could not be read again (told).
bool						MaySaveIntoPack( const char *kind, const VStrongRef<VATDataPack> &pack, std::vector<VStrongRef<VATDataPackFile>> saving, VPackWrite write = VPackWrite::Save );
// clang-format on
// The entries whose unsaved change lives in an open tab rather than in their node (a shader tab's
// text): while one of these lives, every read again of a pack keeps the entries its lister names
// as unsaved, so that a merge neither drops nor closes them, and a conflict the read again found
// stays with each until its own save asks about it. Main thread only.
class VUnsavedTabEntries {
public:
	using Lister = std::function<void( std::vector<VStrongRef<VATDataPackFile>> & )>;
	explicit VUnsavedTabEntries( Lister lister );
	~VUnsavedTabEntries();
	VUnsavedTabEntries( const VUnsavedTabEntries & ) = delete;
	VUnsavedTabEntries &operator=( const VUnsavedTabEntries & ) = delete;
	// Every living lister's entries of the pack.
	static void AppendEntriesOf( const VStrongRef<VATDataPack> &pack, std::vector<VStrongRef<VATDataPackFile>> &entries );

private:
	Lister lister;
};
// clang-format off
// An entry a read again found gone from the pack's file, for the end of a sentence that names it.
extern const char *const	kNoLongerInPack;   // "is no longer in the pack (renamed or deleted by the other program)"
// A rename of an entry that no longer lies in its pack's file names the entry in a box and the
// record: a rename there would write nothing the file lists. False then.
bool						MayRenameInPack( const char *kind, const VStrongRef<VATDataPackFile> &entry );
// clang-format on
// The pack entries of the objects that have one, in their order.
template <class Object>
std::vector<VStrongRef<VATDataPackFile>> EntriesOf( const VList<VStrongRef<Object>> &objects ) {
	std::vector<VStrongRef<VATDataPackFile>> entries;
	for ( const auto *node = objects.GetFirst(); node != nullptr; node = node->next ) {
		if ( node->value.IsValid() && node->value->GetEntry().IsValid() ) {
			entries.push_back( node->value->GetEntry() );
		}
	}
	return entries;
}
// clang-format off
// MaySaveIntoPack for the entry's pack, then the same question as MaySaveOver before a write over
// a pack entry whose data held parts its read passed over, naming "<Kind> <name> in the pack
// <path>" (kind as in "material"); true when it held none or the user chose to drop them.
bool						MaySaveOverEntry( const char *kind, const VStrongRef<VATDataPackVFile> &object );
// The pack's own save leaves out the entries that hold such parts: each of them with changes is
// asked about and, on Yes, saved. False when one stayed unsaved (No, or a write that failed,
// reported as Save reports it).
bool						SaveEntriesWithUnreadParts( const char *kind, const VStrongRef<VATDataPack> &pack, bool showBox );
VString						PackWriteFailure( const VString &action, const VStrongRef<VATDataPack> &pack ); // "<action>: the pack P is read-only", or "<action> in the pack P"
// The entries of the pack whose objects hold changes, by name, for PackSaveFailure: gathered
// before the pack's save, which is all or nothing.
std::vector<VString>		UnsavedEntryNames( const VStrongRef<VATDataPack> &pack );
// A failed save of the whole pack, naming the entries it left unsaved and the pack once each:
// "Failed to save material Red in the pack P: ...", "materials Red, Gold" for several.
VString						PackSaveFailure( const char *kind, const std::vector<VString> &unsaved, const VStrongRef<VATDataPack> &pack );
// A rename, removal or restore of an entry the pack did not write (the tree stays as the file
// has it): the record and the box, "Failed to <verb> <kind> <name>...". Returns done.
bool						ReportPackEntryChange( bool done, const char *verb, const char *kind, const VString &name, const VStrongRef<VATDataPack> &pack );
// A new entry of the kind at the pack's root, named name (numbered when taken) and written with
// its defaults. A pack that refuses to write gets no entry, which would show what the file does
// not hold: the record and the box "Failed to create a new <kind>..." say why; empty then.
VStrongRef<VATDataPackVFile>	CreatePackEntry( const VStrongRef<VATDataPack> &pack, const VString &name, const char *kind );
// clang-format on

} // namespace VGE
