#include "vcore/files/vatdatapack.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "compat/win32/win32_file.h"
#include "vcore/containers/vuniquename.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vffile.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

using Node = VStrongRef<VATDataPackFile>;
namespace F = VFileFlag;

bool WriteAll( const VStrongRef<VFile> &file, const void *data, uint64_t size ) {
	return file->Write( data, size ) == size;
}

bool ReadAll( const VStrongRef<VFile> &file, void *data, uint64_t size ) {
	return file->Read( data, size ) == size;
}

bool SeekTo( const VStrongRef<VFile> &file, uint64_t position ) {
	return file->Seek( static_cast<int64_t>( position ), VFile::SeekStart ) == position;
}

template <typename... Args>
VString FormatDamage( const char16_t *format, Args... args ) {
	VString text;
	text.FormatWide( format, args... );
	return text;
}

// The directory is assembled in memory and handed to the pack file in one write; the nodes'
// WriteHeader writes into this.
class VDirectoryBuffer : public VFile {
public:
	std::vector<uint8_t> bytes;

	VDirectoryBuffer() { flags = F::Opened | F::Write; }
	void Close() override {}
	uint64_t Resize( uint64_t ) override { return 0; }
	uint64_t Write( const void *data, uint64_t count ) override {
		if ( !data )
			return 0;
		const uint8_t *p = static_cast<const uint8_t *>( data );
		bytes.insert( bytes.end(), p, p + count );
		return count;
	}
	uint64_t Read( void *, uint64_t ) override { return 0; }
	uint64_t Seek( int64_t, int32_t ) override { return bytes.size(); }
	uint64_t Tell() override { return bytes.size(); }
	uint64_t GetSize() override { return bytes.size(); }
	void Flush() override {}
	bool IsEof() override { return true; }
};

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
	// a refused write still goes through the replace routine, which notes the system's reason
	if ( !PutSaveFileInPlace( file, WriteNewPack() ) ) {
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

bool VATDataPack::WriteNewPack() {
	const uint32_t n = GetSignatureLength();
	if ( !file->IsOpenFor( F::Read | F::Write ) || !WriteAll( file, GetSignature(), n ) )
		return false;
	headerPosition = file->Tell();
	directoryOffset = headerPosition + 16;
	if ( !WriteDirectory() || !WritePackHeader() || !file->SyncToDisk() )
		return false;
	appendAt = directoryOffset + lastDirectorySize;
	return true;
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
		appendAt = file->Tell();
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
		appendAt = file->GetSize();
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
	headerPosition = directoryOffset = appendAt = 0;
	damage.Clear();
	file.Release();
	fileMark.Clear();
}

bool VATDataPack::IsOpen() {
	VMutexLock guard( packLock );
	return file.IsValid();
}

VString VATDataPack::GetPath() {
	VMutexLock guard( packLock );
	return path;
}

bool VATDataPack::IsWritable() {
	VMutexLock guard( packLock );
	return file.IsValid() && file->IsOpenFor( F::Read ) && CheckFile() != VFileCheck::ReadOnly;
}

// A file the pack opened read-only is read-only to it. A disk file that lost its write bits
// after it was opened is read-only as well: the stream opened for writing would still write it.
// A file another program changed since is that program's, damaged or not.
VFileCheck VATDataPack::CheckFile() {
	VMutexLock guard( packLock );
	if ( !file.IsValid() || !file->IsOpenFor( F::Write ) )
		return VFileCheck::ReadOnly;
	VFFile *disk = dynamic_cast<VFFile *>( file.Get() );
	const VFileCheck check = disk ? fileMark.Check( *disk ) : VFileCheck::AsLeft;
	return check == VFileCheck::AsLeft && !damage.IsEmpty() ? VFileCheck::Damaged : check;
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
void VATDataPack::MarkFileState() {
	if ( VFFile *disk = dynamic_cast<VFFile *>( file.Get() ) )
		fileMark.Mark( *disk );
	else
		fileMark.Clear();
}

// Asked before every write: the file's mode and state are read again each time, since neither
// a mode change nor another program's write reaches the open stream.
bool VATDataPack::CheckWritable() {
	if ( !file.IsValid() || !file->IsOpenFor( F::Write ) )
		return false;
	switch ( CheckFile() ) {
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

// Every write of the pack file goes through here: one check before it, one mark after it.
template <class Write>
bool VATDataPack::WriteFile( Write &&write ) {
	writeError = 0;
	if ( !CheckWritable() )
		return false;
	const bool ok = write();
	MarkFileState();
	return ok;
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
	VDirectoryBuffer *buffer = new VDirectoryBuffer;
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
	const VWeakRef<VATDataPack> self{ LockSelfAs( this ) };
	return ReadList( Self(), self, 0 );
}

// Records are checked against the file: data must lie between the header and the directory,
// names must fit in what is left, and lists nest at most kMaxDirectoryDepth deep.
bool VATDataPack::ReadList( const Node &parent, const VWeakRef<VATDataPack> &self, uint32_t depth ) {
	if ( depth > kMaxDirectoryDepth )
		return false;
	const uint64_t dataStart = headerPosition + 16;
	for ( ;; ) {
		uint8_t marker = 0;
		if ( !ReadAll( file, &marker, 1 ) )
			return false;
		if ( marker != 1 ) {
			// The list ends here all the same, as the format reads it; what followed is not known.
			if ( marker != 0 )
				NoteDamage( FormatDamage( u"a list of its directory ends with the byte 0x%02X at offset %llu",
					static_cast<unsigned>( marker ), static_cast<unsigned long long>( file->Tell() - 1 ) ) );
			return true;
		}
		uint64_t record[2];
		if ( !ReadAll( file, record, 16 ) )
			return false;
		if ( record[1] != 0 && ( record[0] < dataStart || record[0] > directoryOffset || record[1] > directoryOffset - record[0] ) )
			return false;
		// No other thread reaches the new node before it joins the tree.
		Node node = CreateEntry();
		if ( !node.IsValid() )
			return false;
		node->pack = self;
		node->homePack = self;
		node->dataOffset = record[0];
		node->dataSize = record[1];
		// The node's own list is read before it joins its parent, so it joins without a second hold.
		if ( !node->ReadHeader( file ) || !ReadList( node, self, depth + 1 ) )
			return false;
		if ( !parent->AddChild( std::move( node ) ) )
			return false;
	}
}

bool VATDataPack::RewriteDirectory() {
	VMutexLock guard( packLock );
	return WriteFile( [this] { return CommitDirectory(); } );
}

bool VATDataPack::CommitDirectory() {
	std::vector<uint8_t> tail;
	return KeepTail( tail ) && CommitAppended( appendAt, tail );
}

// What lies after the directory the header points at belongs to no entry, but a write that
// fails must leave the file as it was: what the write goes over is kept to be put back.
bool VATDataPack::KeepTail( std::vector<uint8_t> &tail ) {
	const uint64_t size = file->GetSize();
	tail.clear();
	if ( size <= appendAt )
		return true;
	tail.resize( size - appendAt );
	if ( SeekTo( file, appendAt ) && ReadAll( file, tail.data(), tail.size() ) )
		return true;
	VLOG( 3, "Pack file %s: the bytes after its directory cannot be read: nothing is written to it!", path );
	return false;
}

// The kept bytes go back where they were before the file is cut to its old length: the file
// still holds their blocks then, so a full disk takes them.
void VATDataPack::CutBack( const std::vector<uint8_t> &tail ) {
	if ( !tail.empty() && SeekTo( file, appendAt ) )
		WriteAll( file, tail.data(), tail.size() );
	file->Resize( appendAt + tail.size() );
}

// What was appended from appendAt up to end (entries' data) becomes the pack's: a new directory
// after it, both on the disk before the header points at that directory, and the header on the
// disk. A failure before the header moved cuts the file back as it was (tail: the bytes the
// append went over), so the pack is as it was; the change counter is reset only when the header
// made it. Once it did, whatever lies after the new directory (what a killed write left) is cut
// off.
bool VATDataPack::CommitAppended( uint64_t end, const std::vector<uint8_t> &tail ) {
	const uint64_t previous = directoryOffset;
	directoryOffset = end;
	bool ok = WriteDirectory() && file->SyncToDisk();
	if ( ok && !( WritePackHeader() && file->SyncToDisk() ) ) {
		// Whether the new header reached the disk is not known: the old one is written back, and
		// only once that is on the disk may the new directory go; else both stay whole, and
		// nothing the file holds may be written over.
		NoteFailure( file );
		directoryOffset = previous;
		if ( !( WritePackHeader() && file->SyncToDisk() ) ) {
			file->TakeWriteError();
			appendAt = std::max( file->GetSize(), end + lastDirectorySize );
			return false;
		}
		ok = false;
	}
	if ( !ok ) {
		NoteFailure( file );
		directoryOffset = previous;
		CutBack( tail );
		file->TakeWriteError();
		return false;
	}
	appendAt = end + lastDirectorySize;
	if ( file->GetSize() > appendAt )
		file->Resize( appendAt );
	ResetModified();
	return true;
}

// The names of nodes in the tree change only under the pack lock, so they are compared here
// without each node's lock.
Node VATDataPack::FindEntry( const VString &name, const Node &parent ) {
	VMutexLock guard( packLock );
	Node p = ParentOrRoot( parent );
	for ( const Node &child : p->GetChildren() )
		if ( child->name == name )
			return child;
	return Node();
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
	Node p = ParentOrRoot( parent );
	auto taken = [this, p]( VString candidate ) { return FindEntry( candidate, p ).IsValid(); };
	return MakeUniqueName( name, VDelegate<bool( VString )>( taken ) );
}

Node VATDataPack::AddEntry( const VString &name, const Node &parent ) {
	VMutexLock guard( packLock );
	Node p = ParentOrRoot( parent );
	Node node = CreateEntry();
	if ( !node.IsValid() )
		return node;
	const VString unique = MakeUniqueEntryName( name, p );
	{
		VMutexLock nodeGuard( node->nodeLock );
		node->pack = VWeakRef<VATDataPack>( LockSelfAs( this ) );
		node->homePack = node->pack;
		node->name = unique;
	}
	if ( !p->AddChild( node ) )
		return Node();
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
	Node node = AddEntry( name, parent.IsValid() ? parent->GetEntry() : Node() );
	return node.IsValid() ? node->GetObjectOrInit( false ) : VStrongRef<VATDataPackVFile>();
}

// An entry whose data cannot be loaded gets its defaults written over it.
VStrongRef<VATDataPackVFile> VATDataPack::FindOrCreateEntryObject(
	const VString &name, bool &added, const VStrongRef<VATDataPackVFile> &parent ) {
	bool isNew = false;
	Node node = FindOrAddEntry( name, isNew, parent.IsValid() ? parent->GetEntry() : Node() );
	if ( !node.IsValid() )
		return VStrongRef<VATDataPackVFile>();
	if ( isNew )
		added = true;
	if ( !isNew ) {
		VStrongRef<VATDataPackVFile> object = node->GetObject();
		if ( object.IsValid() )
			return object;
	}
	return node->GetObjectOrInit( true );
}

// Renaming to the current name changes nothing; another taken name gets a number. The tree
// keeps describing the file: when the directory cannot be written the node keeps its name.
VString VATDataPack::RenameEntry( const Node &node, const VString &newName ) {
	if ( !node.IsValid() )
		return VString();
	VMutexLock guard( packLock );
	VString previous;
	{
		VMutexLock nodeGuard( node->nodeLock );
		previous = node->name;
	}
	if ( previous == newName )
		return previous;
	VString result = previous;
	WriteFile( [&] {
		{
			VMutexLock nodeGuard( node->nodeLock );
			node->name = result = MakeUniqueEntryName( newName, node->GetParent() );
		}
		OnEntryChanged( node );
		if ( CommitDirectory() )
			return true;
		{
			VMutexLock nodeGuard( node->nodeLock );
			node->name = result = previous;
		}
		OnEntryChanged( node );
		return false;
	} );
	return result;
}

// A node whose removal could not be written goes back to its place among its siblings.
bool VATDataPack::RemoveEntry( const Node &node ) {
	if ( !node.IsValid() )
		return false;
	VMutexLock guard( packLock );
	const Node parent = node->GetParent();
	if ( !parent.IsValid() )
		return false;
	return WriteFile( [&] {
		const auto &siblings = parent->GetChildren();
		const size_t place = static_cast<size_t>( std::find_if( siblings.begin(), siblings.end(), [&node]( const Node &s ) {
			return s.GetCounts() == node.GetCounts();
		} ) - siblings.begin() );
		OnEntryRemoved( node );
		{
			VMutexLock nodeGuard( node->nodeLock );
			node->pack.Release();
			node->removedAtCompaction = compactions;
		}
		node->Detach();
		if ( CommitDirectory() )
			return true;
		{
			VMutexLock nodeGuard( node->nodeLock );
			node->pack = node->homePack;
		}
		if ( parent->AddChild( node ) && place < parent->children.size() )
			std::rotate( parent->children.begin() + static_cast<ptrdiff_t>( place ), parent->children.end() - 1, parent->children.end() );
		OnEntryAdded( parent, node );
		return false;
	} );
}

// Only into the pack the node came from, and only while its data has not been moved by a
// compaction since it was removed. A restore that could not be written is taken back.
bool VATDataPack::RestoreEntry( const Node &node, const Node &parent ) {
	if ( !node.IsValid() )
		return false;
	VMutexLock guard( packLock );
	Node p = ParentOrRoot( parent );
	if ( !p.IsValid() )
		return false;
	if ( p.GetCounts() != Self().GetCounts() && p->LockPack().GetCounts() != Self().GetCounts() )
		return false;
	{
		VMutexLock nodeGuard( node->nodeLock );
		if ( node->homePack.Lock().GetCounts() != Self().GetCounts() || node->removedAtCompaction != compactions )
			return false;
	}
	return WriteFile( [&] {
		VString previous;
		{
			VMutexLock nodeGuard( node->nodeLock );
			node->pack = node->homePack;
			previous = node->name;
		}
		const VString unique = MakeUniqueEntryName( previous, p );
		{
			VMutexLock nodeGuard( node->nodeLock );
			node->name = unique;
		}
		if ( !p->AddChild( node ) ) {
			VMutexLock nodeGuard( node->nodeLock );
			node->pack.Release();
			node->name = previous;
			return false;
		}
		OnEntryAdded( p, node );
		if ( CommitDirectory() )
			return true;
		OnEntryRemoved( node );
		{
			VMutexLock nodeGuard( node->nodeLock );
			node->pack.Release();
			node->name = previous;
		}
		node->Detach();
		return false;
	} );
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
	if ( ok )
		node->ResetModified();
	return ok;
}

// One entry's data, committed on its own.
bool VATDataPack::WriteData( const Node &node, const VStrongRef<VATDataPackVFile> &object, bool defaults ) {
	if ( !node.IsValid() || !object.IsValid() )
		return false;
	VMutexLock guard( packLock );
	const EntryList entries = { { node, object } };
	return WriteFile( [&] { return WriteEntries( entries, defaults ); } );
}

// The objects' data goes after the directory the header points at, one after another, and one
// directory commits them all: a failure anywhere (or a killed process) leaves every entry's
// previous data and the directory that lists it, and the nodes say so again. Each object hears
// the result.
bool VATDataPack::WriteEntries( const EntryList &entries, bool defaults ) {
	std::vector<uint8_t> tail;
	const bool kept = KeepTail( tail );
	uint64_t at = appendAt;
	OffsetList previous;
	previous.reserve( 2 * entries.size() );
	bool ok = kept;
	for ( auto entry = entries.begin(); ok && entry != entries.end(); ++entry ) {
		const auto &[node, object] = *entry;
		// The node's lock is left before the directory is written, which locks the nodes in tree order.
		VMutexLock nodeGuard( node->nodeLock );
		ok = SeekTo( file, at ) && ( defaults ? object->SaveDefault( file ) : object->Save( file ) );
		if ( !ok )
			break;
		previous.push_back( node->dataOffset );
		previous.push_back( node->dataSize );
		node->dataOffset = at;
		node->dataSize = file->Tell() - at;
		at += node->dataSize;
	}
	if ( ok ) {
		ok = CommitAppended( at, tail );
	} else if ( kept ) {
		NoteFailure( file );
		CutBack( tail );
		file->TakeWriteError();
	}
	for ( size_t i = 0; i < entries.size(); ++i ) {
		const Node &node = entries[i].first;
		if ( !ok && 2 * i < previous.size() ) {
			VMutexLock nodeGuard( node->nodeLock );
			node->dataOffset = previous[2 * i];
			node->dataSize = previous[2 * i + 1];
		}
		if ( ok ) {
			node->ResetModified();
			entries[i].second->SetUnreadParts( false );
		}
		if ( !defaults )
			entries[i].second->OnSaved( ok );
	}
	return ok;
}

bool VATDataPack::WriteEntryData( const Node &node, const VStrongRef<VATDataPackVFile> &object ) {
	return WriteData( node, object, false );
}

bool VATDataPack::WriteNewEntryData( const Node &node, const VStrongRef<VATDataPackVFile> &object ) {
	return WriteData( node, object, true );
}

template <class Fn>
void VATDataPack::WalkPostOrder( const Node &node, Fn &visit ) {
	// a copy: the visit may take the child out of this node's list
	const VSelfTree<VATDataPackFile>::ChildList children = node->GetChildren();
	for ( const Node &child : children ) {
		WalkPostOrder( child, visit );
		visit( child );
	}
}

template <class Fn>
void VATDataPack::WalkPreOrder( const Node &node, Fn &visit ) {
	for ( const Node &child : node->GetChildren() ) {
		visit( child );
		WalkPreOrder( child, visit );
	}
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
	return WriteFile( [this] { return SaveLivingObjects(); } );
}

// Every living object, changed or not, committed with one directory (also when none lives). An
// object whose entry held parts its read passed over is left out: its entry keeps them, and a
// write over it is one the user is asked about first (SaveToPack).
bool VATDataPack::SaveLivingObjects() {
	EntryList living;
	auto visit = [&living]( const Node &node ) {
		if ( VStrongRef<VATDataPackVFile> object = node->GetCachedObject(); object.IsValid() && !object->HasUnreadParts() )
			living.emplace_back( node, std::move( object ) );
	};
	WalkPostOrder( Self(), visit );
	return WriteEntries( living, false );
}

bool VATDataPack::Compact() {
	VMutexLock guard( packLock );
	return WriteFile( [this] {
		if ( !SaveLivingObjects() )
			return false;
		const bool ok = CompactFile();
		// Undoing a removal after compaction would point at moved data.
		Clear();
		auto visit = []( const Node &node ) { node->Clear(); };
		WalkPostOrder( Self(), visit );
		return ok;
	} );
}

VStrongRef<VFile> VATDataPack::OpenCompactionFile( const VString &packFilePath ) {
	return OpenFileForSave( packFilePath );
}

void VATDataPack::PlaceNodes( const NodeList &nodes, size_t first, const OffsetList &offsets, uint64_t shift ) {
	for ( size_t i = first; i < nodes.size(); ++i ) {
		VMutexLock nodeGuard( nodes[i]->nodeLock );
		nodes[i]->dataOffset = offsets[i] + shift;
	}
}

// Only a pack file on disk can be replaced by a new one, as every saved file is: through a link
// the file it leads to is replaced and the link stays.
VString VATDataPack::CompactionTarget() {
	VFFile *disk = dynamic_cast<VFFile *>( file.Get() );
	if ( !disk || disk->GetPath().IsEmpty() || GetFileAttributesW( disk->GetPath().GetData() ) == INVALID_FILE_ATTRIBUTES )
		return VString();
	return disk->GetPath();
}

// Closes the gaps: every entry's data follows the header in offset order and the directory
// follows the data, so the file ends right after it. A false result leaves a pack that opens
// with every entry, and the nodes' offsets say where their data is in that pack.
bool VATDataPack::CompactData() {
	VMutexLock guard( packLock );
	return WriteFile( [this] { return CompactFile(); } );
}

bool VATDataPack::CompactFile() {
	const uint64_t dataStart = headerPosition + 16;
	NodeList order;
	auto gather = [&]( const Node &node ) {
		VMutexLock nodeGuard( node->nodeLock );
		if ( node->dataSize == 0 ) {
			node->dataOffset = dataStart;
			return;
		}
		auto at = order.begin();
		while ( at != order.end() && ( *at )->dataOffset <= node->dataOffset )
			++at;
		order.insert( at, node );
	};
	WalkPreOrder( Self(), gather );
	++compactions;

	OffsetList from( order.size() ), to( order.size() );
	uint64_t cursor = dataStart;
	for ( size_t i = 0; i < order.size(); ++i ) {
		VMutexLock nodeGuard( order[i]->nodeLock );
		from[i] = order[i]->dataOffset;
		to[i] = cursor;
		cursor += order[i]->dataSize;
	}
	std::unique_ptr<uint8_t[]> buffer( new ( std::nothrow ) uint8_t[kMovePiece] );
	if ( !buffer )
		return false;

	bool ok;
	const VString target = CompactionTarget();
	VStrongRef<VFile> out = target.IsEmpty() ? VStrongRef<VFile>() : OpenCompactionFile( target );
	if ( out.IsValid() ) {
		ok = CompactIntoNewFile( order, from, to, cursor, out, buffer.get() );
		if ( !ok )
			NoteFailure( out );
	} else {
		ok = CompactThroughFile( order, from, to, cursor, buffer.get() );
	}
	if ( ok )
		ResetModified();
	return ok;
}

// The new file is complete and on the disk before it takes the pack file's place, which stays as
// it was until then; the new file stays open after the rename, so the pack never lacks a file.
// A new file that did not take the place is removed when its last holder drops it.
bool VATDataPack::CompactIntoNewFile(
	const NodeList &nodes, const OffsetList &from, const OffsetList &to, uint64_t end, const VStrongRef<VFile> &out, uint8_t *buffer ) {
	const VString target = file->GetPath();
	PlaceNodes( nodes, 0, to, 0 );
	const bool written = CopyRange( out, 0, 0, headerPosition, buffer ) && WritePackHeaderTo( out, end ) &&
						 CopyEntries( nodes, 0, from, out, headerPosition + 16, buffer ) && WriteDirectoryTo( out, end );
	if ( !PutSaveFileInPlace( out, written ) ) {
		PlaceNodes( nodes, 0, from, 0 );
		return false;
	}
	// The old file's path names the new pack now: whatever would remove it at close goes with
	// the pack to the new file.
	const uint32_t removal = file->GetFlags() & ( F::Temporary | F::RemoveOnClose );
	file->ClearFlags( removal );
	file = ReopenPutInPlace( out, target, F::Read | F::Write | removal );
	directoryOffset = end;
	appendAt = end + lastDirectorySize;
	return true;
}

// The file a save put in place goes on under the path it took, so that its path names the file
// the pack holds; the saved file itself when that open fails, so the pack never lacks a file.
VStrongRef<VFile> VATDataPack::ReopenPutInPlace( const VStrongRef<VFile> &saved, const VString &target, uint32_t flags ) {
	VFFile *reopened = new VFFile;
	VStrongRef<VFile> reopenedRef( reopened );
	return reopened->Open( target, flags ) ? reopenedRef : saved;
}

// Through the pack file itself. The entries that are not yet where they belong are copied
// behind everything the file holds, far enough that their final places and the final
// directory lie before the copies, and the header is pointed at a directory listing the
// copies; only then do the copies move to their final places, overwriting nothing the header
// points at. The entries already in place at the start never move.
bool VATDataPack::CompactThroughFile( const NodeList &nodes, const OffsetList &from, const OffsetList &to, uint64_t end, uint8_t *buffer ) {
	size_t first = 0;
	while ( first < nodes.size() && from[first] == to[first] )
		++first;
	const uint64_t settled = first < nodes.size() ? to[first] : end;
	std::vector<uint8_t> directory;
	if ( !BuildDirectory( directory ) )
		return false;
	const uint64_t size = file->GetSize();
	const uint64_t staging = std::max( size, end + directory.size() );
	const uint64_t shift = staging - settled;

	PlaceNodes( nodes, first, to, shift );
	const bool staged = CopyEntries( nodes, first, from, file, staging, buffer ) && WriteDirectoryTo( file, end + shift ) &&
						file->SyncToDisk() && WritePackHeaderTo( file, end + shift ) && file->SyncToDisk();
	if ( !staged ) {
		NoteFailure( file );
		PlaceNodes( nodes, first, from, 0 );
		// A header that may have reached the disk points at the staged copies: they stay.
		if ( WritePackHeaderTo( file, directoryOffset ) && file->SyncToDisk() )
			file->Resize( size );
		else
			appendAt = file->GetSize();
		file->TakeWriteError();
		return false;
	}
	directoryOffset = end + shift;

	PlaceNodes( nodes, first, to, 0 );
	const bool placed = CopyRange( file, settled, staging, end - settled, buffer ) && WriteDirectoryTo( file, end ) && file->SyncToDisk() &&
						WritePackHeaderTo( file, end ) && file->SyncToDisk();
	if ( !placed ) {
		// The staged copies and their directory lie beyond everything this step writes: whichever
		// header the disk holds, it finds every entry, and the nodes go on with the staged ones.
		NoteFailure( file );
		PlaceNodes( nodes, first, to, shift );
		appendAt = file->GetSize();
		return false;
	}
	directoryOffset = end;
	appendAt = end + lastDirectorySize;
	return file->Resize( appendAt ) == appendAt;
}

// Each entry's data from its place in the pack file to the next place in the destination.
bool VATDataPack::CopyEntries(
	const NodeList &nodes, size_t first, const OffsetList &from, const VStrongRef<VFile> &to, uint64_t at, uint8_t *buffer ) {
	for ( size_t i = first; i < nodes.size(); ++i ) {
		const uint64_t size = nodes[i]->GetDataSize();
		if ( !CopyRange( to, at, from[i], size, buffer ) )
			return false;
		at += size;
	}
	return true;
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
	return WriteFile( [&] {
		if ( size == 0 )
			return true;
		std::unique_ptr<uint8_t[]> buffer( new ( std::nothrow ) uint8_t[kMovePiece] );
		if ( !buffer )
			return false;
		const uint64_t end = file->GetSize();
		if ( CopyRange( file, destination, source, size, buffer.get() ) && file->SyncToDisk() )
			return true;
		NoteFailure( file );
		if ( file->GetSize() > end )
			file->Resize( end );
		file->TakeWriteError();
		return false;
	} );
}

} // namespace VGE
