#pragma once
// What a failed save tells the user: one level-3 record and, where the user asked for the save,
// a box of the same text. The text says what was not saved or done to a pack and why when the
// pack knows: the pack file is read-only, another program changed it since it was read, its
// directory is damaged, or the system refused the bytes (a full disk) in its own words.
// Before a map, model or script replaces a file that another program changed since the page's
// object last read or wrote it, or one that holds parts the editor could not read, the user is
// asked whether to save over it.
#include "vcore/files/vatdatapack.h"
#include "vcore/files/vatdatapackvfile.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// clang-format off
void						ReportSaveFailure( const VString &text, bool showBox );                        // text without its closing mark
VString						PackEntrySaveFailure( const char *kind, const VStrongRef<VATDataPackVFile> &object ); // "Failed to save material X: ..."
// True when the file at path (as the page names it) is as its object left it (asLeft) and holds
// no parts its object's load passed over (unreadParts), or when the user, asked about each, chose
// to save over the other program's change and to drop those parts.
bool						MaySaveOver( const VString &path, bool asLeft, bool unreadParts = false );
VString						PackWriteFailure( const VString &action, const VStrongRef<VATDataPack> &pack ); // "<action>: the pack P is read-only", or "<action> in the pack P"
// A rename, removal or restore of an entry the pack did not write (the tree stays as the file
// has it): the record and the box, "Failed to <verb> <kind> <name>...". Returns done.
bool						ReportPackEntryChange( bool done, const char *verb, const char *kind, const VString &name, const VStrongRef<VATDataPack> &pack );
// A new entry of the kind at the pack's root, named name (numbered when taken) and written with
// its defaults. A pack that refuses to write gets no entry, which would show what the file does
// not hold: the record and the box "Failed to create a new <kind>..." say why; empty then.
VStrongRef<VATDataPackVFile>	CreatePackEntry( const VStrongRef<VATDataPack> &pack, const VString &name, const char *kind );
// clang-format on

} // namespace VGE
