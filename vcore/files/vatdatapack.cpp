#include "vcore/files/vatdatapack.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "compat/win32/win32_file.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vffile.h"
#include "vcore/files/vmemoryfile.h"
#include "vcore/files/vpackcommit.h"
#include "vcore/files/vpackcompaction.h"
#include "vcore/files/vpackio.h"
#include "vcore/files/vpackmerge.h"
#include "vcore/files/vpacktree.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

using Node = VStrongRef<VATDataPackFile>;
namespace F = VFileFlag;
using PackIO::FormatDamage;
using PackIO::ReadAll;
using PackIO::SeekTo;
using PackIO::WriteAll;

} // namespace

VATDataPack::VATDataPack( const VString &p ) : path( p ) {
}

VATDataPack::~VATDataPack() {
	if ( file.IsValid() )
		VLOG( 3, "Pack is still opened!" );
}

Node VATDataPack::Self() {
	return LockSelfAs<VATDataPackFile>( this );
}

Node VATDataPack::ParentOrRoot( const Node &parent ) {
	return parent.IsValid() ? parent : Self();
}

// A file already at the path stays as it was until the new pack is whole on the disk and takes
// its place; a create that fails leaves it, and no temporary file.
bool VATDataPack::Create( const VString &newPath ) {
	VMutexLock guard( packLock );
	writeError = 0;
	const VString target = ResolvePath( newPath );
	VStrongRef<VFile> newFile = OpenFileForSave( target );
	if ( !newFile.IsValid() )
		return false;
	TakeFile( newFile, newPath );
	// a refused write still goes through the replace routine, which notes the system's reason:
	// the rollback took it from the file, and gives it back
	const bool written = WriteNewPack();
	file->NoteWriteError( writeError );
	if ( !PutSaveFileInPlace( file, written ) ) {
		NoteFailure( file );
		return DropFile(); // the last reference closes (and so removes) the temporary file
	}
	file = ReopenPutInPlace( file, target, F::Read | F::Write );
	ResetModified();
	MarkFileState();
	return true;
}

// A file that was created for the pack disappears again when the pack cannot be written
// (RemoveOnClose is cleared only once the empty pack is complete).
bool VATDataPack::CreateOn( VStrongRef<VFile> newFile, const VString &newPath ) {
	VMutexLock guard( packLock );
	if ( !newFile.IsValid() )
		return false;
	writeError = 0;
	TakeFile( newFile, newPath );
	if ( !WriteNewPack() ) {
		NoteFailure( file );
		return DropFile(); // the last reference closes (and so removes) the file
	}
	file->ClearFlags( F::RemoveOnClose );
	ResetModified();
	MarkFileState();
	return true;
}

// The empty directory goes right after the header, as the first commit of the pack.
bool VATDataPack::WriteNewPack() {
	const uint32_t n = GetSignatureLength();
	if ( !file->IsOpenFor( F::Read | F::Write ) || !WriteAll( file, GetSignature(), n ) )
		return false;
	headerPosition = file->Tell();
	VPackCommit commit( *this );
	return commit.Finish();
}

bool VATDataPack::Open( const VString &newPath ) {
	VMutexLock guard( packLock );
	VFFile *f = new VFFile;
	VStrongRef<VFile> newFile( f );
	const VString resolved = ResolvePath( newPath );
	if ( !f->Open( resolved, F::Read | F::Write ) && !f->Open( resolved, F::Read ) )
		return false;
	return OpenOn( newFile, newPath );
}

// A file that is there but is no pack of this kind, or whose directory cannot be read, is bad
// input and gets a log line; a file that cannot be opened at all is the caller's to report.
bool VATDataPack::OpenOn( VStrongRef<VFile> newFile, const VString &newPath ) {
	VMutexLock guard( packLock );
	if ( !newFile.IsValid() )
		return false;
	TakeFile( newFile, newPath );
	// What is read and the mark taken after it are of one commit of another program's: the mark
	// then tells every later one as a change.
	const VStrongRef<VFile> opened = file;
	const VPackWriteLock::Scope hold( writeLock, opened );
	auto readHeaderAndDirectory = [this]() -> const char * {
		const uint32_t n = GetSignatureLength();
		std::unique_ptr<uint8_t[]> signature;
		if ( n < 0x10000000u )
			signature.reset( new ( std::nothrow ) uint8_t[n] );
		if ( !file->IsOpenFor( F::Read ) || !SeekTo( file, 0 ) )
			return "cannot be read";
		if ( !signature || !ReadAll( file, signature.get(), n ) || std::memcmp( signature.get(), GetSignature(), n ) != 0 )
			return "wrong signature";
		headerPosition = file->Tell();
		uint64_t copies[2] = { 0, 1 };
		if ( !ReadAll( file, copies, 16 ) )
			return "header cut short";
		if ( copies[0] != copies[1] )
			return "the two directory offsets differ";
		directoryOffset = copies[0];
		// What lies there is no directory: reading it as one could only list what is not there.
		if ( directoryOffset < headerPosition + 16 ) {
			NoteDamage( FormatDamage( u"the directory offset %llu lies before the data start %llu",
				static_cast<unsigned long long>( directoryOffset ), static_cast<unsigned long long>( headerPosition + 16 ) ) );
			return nullptr;
		}
		if ( !ReadDirectory() )
			return "directory unreadable";
		return nullptr;
	};
	const char *problem = readHeaderAndDirectory();
	if ( problem ) {
		VLOG( 3, "Bad pack file %s%s!", newPath, FailurePlace( ResolvePath( newPath ), VString( problem ) ) );
		return DropFile();
	}
	if ( !damage.IsEmpty() ) {
		VLOG( 3, "Damaged pack file %s: %s; the entries read before the damage are kept, and nothing is written over the file!", newPath,
			damage );
	}
	ResetModified();
	MarkFileState();
	return true;
}

// Whatever was open before is closed first; its tree goes with it.
void VATDataPack::TakeFile( VStrongRef<VFile> &newFile, const VString &newPath ) {
	Close();
	file = newFile;
	newFile.Release();
	path = newPath;
}

// Nodes read before a failure must not reach any later directory; nodes that nobody else holds
// die here.
bool VATDataPack::DropFile() {
	Close();
	return false;
}

void VATDataPack::Close() {
	VMutexLock guard( packLock );
	RemoveChildren();
	headerPosition = directoryOffset = 0;
	damage.Clear();
	file.Release();
	fileMarked = false;
}

bool VATDataPack::IsOpen() {
	VMutexLock guard( packLock );
	return file.IsValid();
}

VString VATDataPack::GetPath() {
	VMutexLock guard( packLock );
	return path;
}

bool VATDataPackSeam::IsWritable( VATDataPack &pack ) {
	VMutexLock guard( pack.packLock );
	return pack.file.IsValid() && pack.file->IsOpenFor( F::Read ) && pack.CheckFile() != VFileCheck::ReadOnly;
}

// A file the pack opened read-only is read-only to it. A disk file that lost its write bits
// after it was opened is read-only as well: the stream opened for writing would still write it.
// A file another program changed since is that program's, damaged or not.
VFileCheck VATDataPack::CheckFile() {
	VMutexLock guard( packLock );
	bool removed = false;
	const VFileCheck check = CheckFileState( removed );
	return check == VFileCheck::AsLeft && !damage.IsEmpty() ? VFileCheck::Damaged : check;
}

bool VATDataPack::IsRemoved() {
	VMutexLock guard( packLock );
	bool removed = false;
	CheckFileState( removed );
	return removed;
}

// Only a change of the contents is another program's: its size, its last write time, the file
// the path names. A new mode that still lets the file be written, another link, a rename and
// back move only the change time. A pack file its path no longer names is none of these: the
// pack writes it anew there (removed).
VFileCheck VATDataPack::CheckFileState( bool &removed ) {
	removed = false;
	if ( !file.IsValid() || !file->IsOpenFor( F::Write ) )
		return VFileCheck::ReadOnly;
	VFFile *disk = dynamic_cast<VFFile *>( file.Get() );
	if ( !disk )
		return VFileCheck::AsLeft;
	VFileDiskState now;
	if ( !disk->GetDiskState( now ) ) {
		removed = !disk->GetPath().IsEmpty() && GetFileAttributesW( disk->GetPath().GetData() ) == INVALID_FILE_ATTRIBUTES;
		return removed || !fileMarked ? VFileCheck::AsLeft : VFileCheck::Changed;
	}
	if ( !fileMarked )
		return VFileCheck::AsLeft;
	if ( now.readOnly )
		return VFileCheck::ReadOnly;
	// Another program put a file in the pack's place (its Optimize): whatever this side writes
	// goes to the file it still holds, which no path names, until it read the new one in.
	if ( now.namedVolume != now.volume || now.namedIndex != now.index )
		return VFileCheck::Changed;
	const bool sameContents = now.volume == fileState.volume && now.index == fileState.index && now.size == fileState.size &&
							  now.lastWrite == fileState.lastWrite && now.namedVolume == fileState.namedVolume &&
							  now.namedIndex == fileState.namedIndex;
	if ( !sameContents || ( now.lastChange != fileState.lastChange && !HoldsItsDirectory() ) )
		return VFileCheck::Changed;
	return VFileCheck::AsLeft;
}

// The path names another file than the open one: another program put it in the pack's place.
bool VATDataPack::IsReplaced() {
	VFFile *disk = dynamic_cast<VFFile *>( file.Get() );
	VFileDiskState now;
	return disk && disk->GetDiskState( now ) && ( now.namedVolume != now.volume || now.namedIndex != now.index );
}

// Someone was at the file (its change time moved) but left its size and last write time: a new
// mode, link or name, or a write with the time set back. The header and the directory on the
// disk tell which; they are read through a file of their own, since the pack's file may hold
// bytes it read before.
bool VATDataPack::HoldsItsDirectory() {
	std::vector<uint8_t> expected, found;
	if ( !BuildDirectory( expected ) )
		return false;
	const uint64_t copies[2] = { directoryOffset, directoryOffset };
	expected.insert( expected.begin(), reinterpret_cast<const uint8_t *>( copies ), reinterpret_cast<const uint8_t *>( copies ) + 16 );
	found.resize( expected.size() );
	VFFile *disk = new VFFile;
	const VStrongRef<VFile> onDisk( disk );
	return disk->Open( file->GetPath(), F::Read ) && SeekTo( onDisk, headerPosition ) && ReadAll( onDisk, found.data(), 16 ) &&
		   SeekTo( onDisk, directoryOffset ) && ReadAll( onDisk, found.data() + 16, found.size() - 16 ) && found == expected;
}

bool VATDataPack::IsDamaged() {
	VMutexLock guard( packLock );
	return !damage.IsEmpty();
}

VString VATDataPack::GetDamage() {
	VMutexLock guard( packLock );
	return damage;
}

void VATDataPack::NoteDamage( const VString &what ) {
	if ( damage.IsEmpty() )
		damage = what;
}

int VATDataPack::GetWriteError() {
	VMutexLock guard( packLock );
	return writeError;
}

// Marked after every write the pack makes, failed ones too (a failure may have cut the file
// back), so that only another program's change tells.
// A file its path no longer names keeps the mark it had: it is told as removed until the pack
// wrote it anew.
void VATDataPack::MarkFileState() {
	VFFile *disk = dynamic_cast<VFFile *>( file.Get() );
	VFileDiskState now;
	if ( !disk )
		fileMarked = false;
	else if ( disk->GetDiskState( now ) ) {
		fileState = now;
		fileMarked = true;
	}
}

// Asked before every write: the file's mode and state are read again each time, since neither
// a mode change nor another program's write reaches the open stream.
bool VATDataPack::CheckWritable( bool &removed ) {
	removed = false;
	if ( !file.IsValid() || !file->IsOpenFor( F::Write ) )
		return false;
	const VFileCheck state = CheckFileState( removed );
	const VFileCheck check = state == VFileCheck::AsLeft && !damage.IsEmpty() ? VFileCheck::Damaged : state;
	switch ( check ) {
	case VFileCheck::ReadOnly:
		VLOG( 3, "Pack file %s is read-only: nothing is written to it!", path );
		return false;
	case VFileCheck::Changed:
		VLOG( 3, "Pack file %s was changed by another program since it was read: nothing is written to it!", path );
		return false;
	case VFileCheck::Damaged:
		VLOG( 3, "Pack file %s is damaged (%s): nothing is written to it!", path, damage );
		return false;
	case VFileCheck::AsLeft:
		break;
	}
	return true;
}

// The system's reason for a failure is logged once and kept for whoever tells the user.
void VATDataPack::NoteFailure( const VStrongRef<VFile> &failed ) {
	const int error = failed.IsValid() ? failed->TakeWriteError() : 0;
	if ( error != 0 && writeError == 0 ) {
		writeError = error;
		VLOG( 3, "Pack file %s could not be written: %s!", path, DescribeFileError( error ) );
	}
}

uint64_t VATDataPack::GetDirectoryOffset() {
	VMutexLock guard( packLock );
	return directoryOffset;
}

uint64_t VATDataPack::GetDataStart() {
	VMutexLock guard( packLock );
	return headerPosition + 16;
}

uint64_t VATDataPack::GetDirectoryEnd() {
	VMutexLock guard( packLock );
	std::vector<uint8_t> bytes;
	return directoryOffset + ( BuildDirectory( bytes ) ? bytes.size() : 0 );
}

VStrongRef<VFile> VATDataPack::GetFile() {
	VMutexLock guard( packLock );
	return file;
}

bool VATDataPack::WritePackHeader() {
	return WritePackHeaderTo( file, directoryOffset );
}

bool VATDataPack::WriteDirectory() {
	return WriteDirectoryTo( file, directoryOffset );
}

// Both copies in one write, so a header is never half old and half new.
bool VATDataPack::WritePackHeaderTo( const VStrongRef<VFile> &out, uint64_t directoryAt ) {
	if ( !SeekTo( out, headerPosition ) )
		return false;
	const uint64_t copies[2] = { directoryAt, directoryAt };
	return WriteAll( out, copies, 16 );
}

bool VATDataPack::BuildDirectory( std::vector<uint8_t> &bytes ) {
	VMemoryFile *buffer = new VMemoryFile;
	VStrongRef<VFile> bufferRef( buffer );
	buffer->bytes.reserve( lastDirectorySize + 256 );
	if ( !WriteList( Self(), bufferRef ) )
		return false;
	bytes.swap( buffer->bytes );
	return true;
}

bool VATDataPack::WriteDirectoryTo( const VStrongRef<VFile> &out, uint64_t at ) {
	if ( !SeekTo( out, at ) )
		return false;
	if ( !BeforeWriteDirectory( out ) )
		return false;
	std::vector<uint8_t> bytes;
	if ( !BuildDirectory( bytes ) )
		return false;
	lastDirectorySize = bytes.size();
	return WriteAll( out, bytes.data(), bytes.size() );
}

bool VATDataPack::WriteList( const Node &parent, const VStrongRef<VFile> &out ) {
	for ( const Node &child : parent->GetChildren() ) {
		VMutexLock guard( child->nodeLock );
		if ( child->conflict == VPackConflict::RemovedThere )
			continue; // the file lists it no more, and the user did not choose to list it again
		uint8_t record[17];
		record[0] = 1;
		std::memcpy( record + 1, &child->dataOffset, 8 );
		std::memcpy( record + 9, &child->dataSize, 8 );
		if ( !WriteAll( out, record, 17 ) || !child->WriteHeader( out ) || !WriteList( child, out ) )
			return false;
	}
	const uint8_t end = 0;
	return WriteAll( out, &end, 1 );
}

bool VATDataPack::ReadDirectory() {
	if ( !SeekTo( file, directoryOffset ) )
		return false;
	if ( !BeforeReadDirectory( file ) )
		return false;
	std::vector<VPackDirectoryCheck::Record> records;
	VString found;
	if ( !VPackDirectoryCheck::Check( file, headerPosition + 16, directoryOffset, records, found ) || !BuildTree( Self(), records ) )
		return false;
	NoteDamage( found );
	return true;
}

// The records as the check read them (an entry before its own list), as nodes of this pack; no
// other thread reaches a node before it joins the tree.
bool VATDataPack::BuildTree( const Node &root, const std::vector<VPackDirectoryCheck::Record> &records ) {
	const VWeakRef<VATDataPack> self{ LockSelfAs( this ) };
	std::vector<Node> parents{ root };
	for ( const VPackDirectoryCheck::Record &record : records ) {
		Node node = CreateEntry();
		if ( !node.IsValid() || record.depth >= parents.size() )
			return false;
		node->pack = self;
		node->homePack = self;
		node->dataOffset = record.offset;
		node->dataSize = record.size;
		node->name = record.name;
		parents.resize( record.depth + 1 );
		if ( !parents.back()->AddChild( node ) )
			return false;
		parents.push_back( std::move( node ) );
	}
	return true;
}

bool VATDataPack::ReadAgain( const NodeList &saving, NodeList &changedThere ) {
	VMutexLock guard( packLock );
	return VPackMerge( *this ).ReadAgain( saving, changedThere );
}

// What this side last read or wrote of the entry is known by its digest; the node lock held.
void VATDataPack::NoteDigest( const Node &node ) {
	node->digestKnown = DigestBytes( *file, node->dataOffset, node->dataSize, node->dataDigest );
}

VPackConflict VATDataPack::GetConflict( const Node &node ) {
	VMutexLock guard( packLock );
	return VPackMerge( *this ).GetConflict( node );
}

void VATDataPack::TakeOver( const Node &node ) {
	VMutexLock guard( packLock );
	VPackMerge( *this ).TakeOver( node );
}

bool VATDataPack::MayWrite( const Node &node ) {
	VMutexLock guard( packLock );
	return VPackMerge( *this ).MayWrite( node );
}

bool VATDataPackSeam::RewriteDirectory( VATDataPack &pack ) {
	VMutexLock guard( pack.packLock );
	return pack.CommitDirectory();
}

bool VATDataPack::CommitDirectory() {
	VPackCommit commit( *this );
	return commit.Finish();
}

Node VATDataPack::FindEntry( const VString &name, const Node &parent ) {
	VMutexLock guard( packLock );
	return VPackTree( *this ).FindEntry( name, ParentOrRoot( parent ) );
}

VStrongRef<VATDataPackVFile> VATDataPack::FindEntryObjectIn( const VString &name, const Node &parent ) {
	Node node = FindEntry( name, parent );
	return node.IsValid() ? node->GetObject() : VStrongRef<VATDataPackVFile>();
}

VStrongRef<VATDataPackVFile> VATDataPack::FindEntryObject( const VString &name, const VStrongRef<VATDataPackVFile> &parent ) {
	return FindEntryObjectIn( name, parent.IsValid() ? parent->GetEntry() : Node() );
}

// Siblings of the root are made unique as well: the root is the parent an empty reference means.
VString VATDataPack::MakeUniqueEntryName( const VString &name, const Node &parent ) {
	VMutexLock guard( packLock );
	return VPackTree( *this ).MakeUniqueEntryName( name, ParentOrRoot( parent ) );
}

Node VATDataPack::AddEntry( const VString &name, const Node &parent ) {
	VMutexLock guard( packLock );
	const Node p = ParentOrRoot( parent );
	Node node = VPackTree( *this ).AttachNewEntry( name, p );
	if ( node.IsValid() )
		OnEntryAdded( p, node );
	return node;
}

Node VATDataPack::FindOrAddEntry( const VString &name, bool &added, const Node &parent ) {
	VMutexLock guard( packLock );
	Node found = FindEntry( name, parent );
	if ( found.IsValid() )
		return found;
	Node node = AddEntry( name, parent );
	if ( node.IsValid() )
		added = true;
	return node;
}

VStrongRef<VATDataPackVFile> VATDataPack::CreateEntryObject( const VString &name, const VStrongRef<VATDataPackVFile> &parent ) {
	return VPackTree( *this ).CreateEntryObject( name, parent );
}

VStrongRef<VATDataPackVFile> VATDataPack::FindOrCreateEntryObject(
	const VString &name, bool &added, const VStrongRef<VATDataPackVFile> &parent ) {
	return VPackTree( *this ).FindOrCreateEntryObject( name, added, parent );
}

VString VATDataPack::RenameEntry( const Node &node, const VString &newName ) {
	return VPackTree( *this ).RenameEntry( node, newName );
}

bool VATDataPack::RemoveEntry( const Node &node ) {
	return VPackTree( *this ).RemoveEntry( node );
}

bool VATDataPack::RestoreEntry( const Node &node, const Node &parent ) {
	return VPackTree( *this ).RestoreEntry( node, parent );
}

bool VATDataPack::ReadEntryData( const Node &node, const VStrongRef<VATDataPackVFile> &object, VUnreadChunks *unread ) {
	if ( !node.IsValid() || !object.IsValid() )
		return false;
	VMutexLock guard( packLock );
	if ( !file.IsValid() )
		return false;
	VMutexLock nodeGuard( node->nodeLock );
	// The entry's bytes are a region of the pack file: a chunk sequence in them ends where they end.
	VDataBlock region( file );
	bool ok = region.OpenRegion( node->dataOffset, node->dataSize ) && SeekTo( file, node->dataOffset ) && object->Load( file );
	if ( !ok ) {
		region.Fail();
		if ( region.GetFault() != VDataBlockFault::None )
			VLOG( 3, "Failed to read entry %s of pack %s at offset %llu: %S!", node->name, path,
				static_cast<unsigned long long>( region.GetFaultOffset() ), DescribeFault( region.GetFault() ) );
		else
			VLOG( 3, "Failed to read entry %s of pack %s!", node->name, path );
	}
	object->SetUnreadParts( ok && region.GetUnreadCount() != 0 );
	if ( unread != nullptr )
		*unread = object->HasUnreadParts() ? region.GetUnread() : VUnreadChunks();
	if ( object->HasUnreadParts() )
		VLOG( 3,
			"Entry %s of pack %s holds chunks this build does not read whole (%llu, the first at offset %llu); they were passed over, "
			"and a save over the entry drops them!",
			node->name, path, static_cast<unsigned long long>( region.GetUnreadCount() ),
			static_cast<unsigned long long>( region.GetUnread().front().offset ) );
	object->OnLoaded( ok );
	if ( ok ) {
		node->ResetModified();
		node->conflict = VPackConflict::None; // the object holds what the file holds now
		NoteDigest( node );
	}
	return ok;
}

// One entry's data, committed on its own.
bool VATDataPack::WriteData( const Node &node, const VStrongRef<VATDataPackVFile> &object, bool defaults ) {
	if ( !node.IsValid() || !object.IsValid() )
		return false;
	VMutexLock guard( packLock );
	return WriteEntries( { { node, object } }, defaults );
}

// The objects' data goes after the end of the file, one after another, and one directory
// commits them all: a failure anywhere (or a killed process) leaves every entry's previous data
// and the directory that lists it, and the nodes say so again. Each object hears the result.
bool VATDataPack::WriteEntries( const EntryList &entries, bool defaults ) {
	const bool allowed = std::all_of( entries.begin(), entries.end(), [this]( const auto &entry ) { return MayWrite( entry.first ); } );
	VPackCommit commit( *this );
	if ( !allowed || !commit.IsBegun() ) {
		for ( const auto &entry : entries )
			if ( !defaults )
				entry.second->OnSaved( false );
		return false;
	}
	bool ok = true;
	for ( auto entry = entries.begin(); ok && entry != entries.end(); ++entry )
		ok = commit.AppendEntry( entry->first, entry->second, defaults );
	ok = ok && commit.Finish();
	commit.RollBack(); // nothing once finished
	for ( const auto &[node, object] : entries ) {
		if ( ok ) {
			VMutexLock nodeGuard( node->nodeLock );
			NoteDigest( node );
		}
		if ( ok ) {
			node->ResetModified();
			object->SetUnreadParts( false );
		}
		if ( !defaults )
			object->OnSaved( ok );
	}
	return ok;
}

bool VATDataPack::WriteEntryData( const Node &node, const VStrongRef<VATDataPackVFile> &object ) {
	return WriteData( node, object, false );
}

bool VATDataPack::WriteNewEntryData( const Node &node, const VStrongRef<VATDataPackVFile> &object ) {
	return WriteData( node, object, true );
}

void VATDataPack::ForEachNode( VDelegate<void( VStrongRef<VATDataPackFile> )> visitor ) {
	if ( !visitor.IsSet() )
		return;
	VMutexLock guard( packLock );
	auto visit = [&visitor]( const Node &node ) {
		VMutexLock nodeGuard( node->nodeLock );
		visitor( node );
	};
	WalkPostOrder( Self(), visit );
}

// An edit the file could not take (a pack opened read-only) is still an edit not saved.
bool VATDataPack::IsUnmodified() {
	VMutexLock guard( packLock );
	if ( !file.IsValid() )
		return true;
	if ( IsModified() )
		return false;
	bool clean = true;
	auto visit = [&clean]( const Node &node ) { clean = clean && !node->IsModified(); };
	WalkPostOrder( Self(), visit );
	return clean;
}

void VATDataPack::ClearHistory() {
	VMutexLock guard( packLock );
	if ( !file.IsValid() || !file->IsOpenFor( F::Write ) )
		return;
	Clear();
	auto visit = []( const Node &node ) { node->Clear(); };
	WalkPostOrder( Self(), visit );
}

bool VATDataPack::Save() {
	VMutexLock guard( packLock );
	return SaveLivingObjects( false );
}

bool VATDataPack::SaveChanged() {
	VMutexLock guard( packLock );
	return SaveLivingObjects( true );
}

// Every living object, changed or not (changedOnly: only those whose entries hold changes),
// committed with one directory (also when none lives). An
// object whose entry held parts its read passed over is left out: its entry keeps them, and a
// write over it is one the user is asked about first (SaveToPack). So is one that a read again
// found as the file holds it and that nothing changed since: what another program wrote there
// stays its bytes. An unsaved entry a conflict holds back fails the save, which writes nothing.
bool VATDataPack::SaveLivingObjects( bool changedOnly ) {
	EntryList living;
	bool held = false;
	auto visit = [&]( const Node &node ) {
		VStrongRef<VATDataPackVFile> object = node->GetCachedObject();
		if ( !object.IsValid() || object->HasUnreadParts() || ( ( changedOnly || node->asReadAgain ) && !node->IsModified() ) )
			return;
		if ( GetConflict( node ) != VPackConflict::None ) {
			held = held || ( node->IsModified() && !MayWrite( node ) );
			return;
		}
		living.emplace_back( node, std::move( object ) );
	};
	WalkPostOrder( Self(), visit );
	return !held && WriteEntries( living, false );
}

bool VATDataPack::Compact() {
	VMutexLock guard( packLock );
	if ( !SaveLivingObjects( false ) )
		return false;
	const bool ok = VPackCompaction( *this ).Run( false );
	// Undoing a removal after compaction would point at moved data.
	Clear();
	auto visit = []( const Node &node ) { node->Clear(); };
	WalkPostOrder( Self(), visit );
	return ok;
}

VStrongRef<VFile> VATDataPack::OpenCompactionFile( const VString &packFilePath ) {
	return OpenFileForSave( packFilePath );
}

bool VATDataPack::CompactData() {
	VMutexLock guard( packLock );
	return VPackCompaction( *this ).Run( false );
}

// What is open, compacted into a new file at the path where the pack file was: the data of
// every entry is still in the open file.
bool VATDataPack::WriteAnew() {
	VLOG( 3, "Pack file %s was removed while it was open: it is written anew from what is open!", path );
	return VPackCompaction( *this ).Run( true );
}

// The file a save put in place goes on under the path it took, so that its path names the file
// the pack holds; the saved file itself when that open fails, so the pack never lacks a file.
VStrongRef<VFile> VATDataPack::ReopenPutInPlace( const VStrongRef<VFile> &saved, const VString &target, uint32_t flags ) {
	VFFile *reopened = new VFFile;
	VStrongRef<VFile> reopenedRef( reopened );
	return reopened->Open( target, flags ) ? reopenedRef : saved;
}

// Forward in pieces of kMovePiece bytes from the pack file: correct for a destination before
// the source even when the two overlap.
bool VATDataPack::CopyRange( const VStrongRef<VFile> &to, uint64_t destination, uint64_t source, uint64_t size, uint8_t *buffer ) {
	for ( uint64_t done = 0; done < size; ) {
		const uint64_t piece = size - done > kMovePiece ? kMovePiece : size - done;
		if ( !SeekTo( file, source + done ) || !ReadAll( file, buffer, piece ) || !SeekTo( to, destination + done ) ||
			 !WriteAll( to, buffer, piece ) )
			return false;
		done += piece;
	}
	return true;
}

// Bytes moved past the end of the file are cut off again when the move fails.
bool VATDataPack::MoveData( uint64_t destination, uint64_t source, uint64_t size ) {
	VMutexLock guard( packLock );
	VPackCommit commit( *this );
	if ( !commit.IsBegun() )
		return false;
	std::unique_ptr<uint8_t[]> buffer( size == 0 ? nullptr : new ( std::nothrow ) uint8_t[kMovePiece] );
	if ( size != 0 && ( !buffer || !CopyRange( file, destination, source, size, buffer.get() ) || !file->SyncToDisk() ) )
		return false;
	commit.Keep();
	return true;
}

} // namespace VGE
