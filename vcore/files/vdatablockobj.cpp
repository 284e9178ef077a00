#include "vcore/files/vdatablockobj.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "compat/win32/win32_file.h"
#include "compat/win32/win32_findfile.h"
#include "vcore/files/vpath.h"
#include "vcore/locks/vmutexlock.h"

namespace VGE {

namespace {
// A save's new file is made beside the file it replaces, under a name of its own: short, so that
// it fits wherever the replaced file's name fits, and new, so that no file, link or other save
// already there is written through. A name some other file took is passed over for another.
constexpr char16_t kSaveFilePrefix[] = u".vsave-";
constexpr char16_t kSaveFileSuffix[] = u".tmp";
constexpr uint32_t kSaveFileRandomLetters = 12;
constexpr int kSaveFileNameTries = 64;

VString SaveFileName() {
	static constexpr char16_t kLetters[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
	thread_local std::mt19937_64 pick(
		std::random_device{}() ^ ( uint64_t( getpid() ) << 32 ) ^ std::hash<std::thread::id>{}( std::this_thread::get_id() ) );
	char16_t letters[kSaveFileRandomLetters + 1] = {};
	for ( uint32_t i = 0; i < kSaveFileRandomLetters; ++i )
		letters[i] = kLetters[pick() % ( std::size( kLetters ) - 1 )];
	return VString( kSaveFilePrefix ).Append( VString( letters ) ).Append( VString( kSaveFileSuffix ) );
}

// The folder part of a path, with its last separator; empty for a bare name.
VString FolderOf( const VString &path ) {
	const int32_t slash = path.FindLast( u'/' );
	return slash < 0 ? VString() : path.Mid( 0, slash + 1 );
}

// The file a save of path replaces: links followed; empty, with errno, when none can be named.
VString TargetOfSave( const VString &path ) {
	std::u16string target;
	if ( !Win32FollowLinks( path.GetData(), target ) || target.empty() )
		return VString();
	return VString( target.c_str() );
}

// The reasons of the last failed saves and loads, by the file each concerned. Whoever tells the
// user takes them at once; a few are kept for failures whose reasons nobody takes.
bool IsNoted( const VString &reason ) {
	return !reason.IsEmpty();
}

// A save's failure: the system's error number, and the folder when it was the folder that
// refused (a new file may not be made in it, or the file may not be renamed in it), or that
// the path names a device, a pipe or a socket, which no save replaces.
struct SaveFailure {
	int error = 0;
	VString folder;
	bool device = false;
};
bool IsNoted( const SaveFailure &failure ) {
	return failure.error != 0;
}

template <class Reason>
class FailureNotes {
public:
	// A reason that is no reason forgets what was noted for the file.
	void Note( const VString &file, const Reason &reason ) {
		VMutexLock hold( lock );
		Slot *slot = Find( file );
		if ( slot == nullptr && !IsNoted( reason ) )
			return;
		if ( slot == nullptr )
			slot = Find( VString() );
		if ( slot == nullptr )
			slot = &slots[next++ % kKept]; // one of the oldest goes
		slot->file = IsNoted( reason ) ? file : VString();
		slot->reason = reason;
	}
	Reason Peek( const VString &file ) {
		VMutexLock hold( lock );
		const Slot *slot = Find( file );
		return slot != nullptr ? slot->reason : Reason();
	}
	Reason Take( const VString &file ) {
		VMutexLock hold( lock );
		Slot *slot = Find( file );
		if ( slot == nullptr )
			return Reason();
		const Reason reason = slot->reason;
		*slot = Slot();
		return reason;
	}

private:
	static constexpr size_t kKept = 16;
	struct Slot {
		VString file;
		Reason reason{};
	};
	// The slot of the file; of none (a free slot) for an empty name.
	Slot *Find( const VString &file ) {
		for ( Slot &slot : slots ) {
			if ( IsNoted( slot.reason ) == !file.IsEmpty() && ( file.IsEmpty() || slot.file == file ) )
				return &slot;
		}
		return nullptr;
	}

	VMutex lock;
	Slot slots[kKept];
	size_t next = 0;
};

FailureNotes<SaveFailure> &SaveFailures() {
	static FailureNotes<SaveFailure> notes;
	return notes;
}

FailureNotes<VString> &LoadFailures() {
	static FailureNotes<VString> notes;
	return notes;
}

// Every spelling of a path, and a link to the file, names the same note.
VString NoteKey( const VString &path ) {
	const VString target = TargetOfSave( path );
	return NormalizePath( target.IsEmpty() ? path : target, false );
}
} // namespace

void NoteSaveFailure( const VString &path, int error ) {
	SaveFailures().Note( NoteKey( path ), SaveFailure{ error, VString() } );
}

namespace {

// Permission refused on a name's folder: the folder is what the user must change.
bool IsFolderRefusal( int error ) {
	return error == EACCES || error == EPERM || error == EROFS;
}

// A refusal of the file itself (made read-only since the save began) is not the folder's.
void NoteFolderFailure( const VString &path, int error, const VString &folder ) {
	const uint32_t attributes = GetFileAttributesW( path.GetData() );
	const bool fileRefused =
		attributes != INVALID_FILE_ATTRIBUTES && ( attributes & FILE_ATTRIBUTE_READONLY ) && !( attributes & FILE_ATTRIBUTE_DIRECTORY );
	SaveFailure failure{ error, IsFolderRefusal( error ) && !fileRefused ? folder : VString(), false };
	failure.device = error == ENXIO && attributes != INVALID_FILE_ATTRIBUTES && ( attributes & FILE_ATTRIBUTE_DEVICE );
	SaveFailures().Note( NoteKey( path ), failure );
}

SaveFailure TakeFailure( const VString &path ) {
	return path.IsEmpty() ? SaveFailure() : SaveFailures().Take( NoteKey( path ) );
}

} // namespace

int TakeSaveFailure( const VString &path ) {
	return TakeFailure( path ).error;
}

void NoteLoadFailure( const VString &path, const VString &reason ) {
	if ( !path.IsEmpty() )
		LoadFailures().Note( NoteKey( path ), reason );
}

VString GetLoadFailure( const VString &path ) {
	return path.IsEmpty() ? VString() : LoadFailures().Peek( NoteKey( path ) );
}

VString FailurePlace( const VString &path, const VString &reason ) {
	VString place( " (" );
	place = place.Append( path );
	if ( !reason.IsEmpty() )
		place = place.Append( VString( ": " ) ).Append( reason );
	return place.Append( VString( ")" ) );
}

VString LoadFailurePlace( const VString &root, const VString &path ) {
	VStringBuffer base, rest;
	base.Append( root );
	rest.Append( path );
	const VString file = VString::FromBuffer( JoinPath( base, rest ) );
	return FailurePlace( file, GetLoadFailure( file ) );
}

VString DescribeLoadFault( VDataBlockFault fault, uint64_t offset ) {
	VString text;
	text.FormatWide( u"%S at offset %llu", fault != VDataBlockFault::None ? DescribeFault( fault ) : "data its reader refuses",
		static_cast<unsigned long long>( offset ) );
	return text;
}

// The folder is named as the system has it (the folder of the file a link leads to), since
// that is where the user must change what refused the save.
VString TakeSaveFailureClause( const VString &path ) {
	const SaveFailure failure = TakeFailure( path );
	if ( failure.device )
		return VString( ": it is a device, a pipe or a socket, not a file, and a save does not replace it" );
	if ( !failure.folder.IsEmpty() )
		return VString( ": the folder " )
			.Append( failure.folder )
			.Append( VString( " may not be written" ) )
			.Append( FileErrorClause( failure.error ) );
	return FileErrorClause( failure.error );
}

namespace {

// A name only a save makes: the prefix, the letters and the suffix.
bool IsSaveFileName( const char16_t *name ) {
	const std::u16string text( name );
	const size_t prefix = std::size( kSaveFilePrefix ) - 1, suffix = std::size( kSaveFileSuffix ) - 1;
	if ( text.size() != prefix + kSaveFileRandomLetters + suffix || text.compare( 0, prefix, kSaveFilePrefix ) != 0 ||
		 text.compare( text.size() - suffix, suffix, kSaveFileSuffix ) != 0 )
		return false;
	for ( size_t i = prefix; i < prefix + kSaveFileRandomLetters; ++i ) {
		if ( !( ( text[i] >= u'a' && text[i] <= u'z' ) || ( text[i] >= u'0' && text[i] <= u'9' ) ) )
			return false;
	}
	return true;
}

// A save killed before it renamed its new file leaves it; the lock a running save holds on its
// file tells the two apart, so only what no save will finish goes.
void RemoveLeftSaveFiles( const VString &folder, const VString &own ) {
	WIN32_FIND_DATAW entry;
	HANDLE_FIND scan = FindFirstFileW( folder.Append( VString( "*" ) ).GetData(), &entry );
	if ( scan == nullptr )
		return;
	do {
		if ( entry.dwFileAttributes != FILE_ATTRIBUTE_NORMAL || !IsSaveFileName( entry.cFileName ) )
			continue;
		const VString left = folder.Append( VString( entry.cFileName ) );
		uint64_t size = 0;
		if ( left != own && Win32RemoveUnheldFile( left.GetData(), size ) )
			VLOG( 2, "Removed %s, which a save that did not finish left behind (%llu bytes).", left,
				static_cast<unsigned long long>( size ) );
	} while ( FindNextFileW( scan, &entry ) );
	FindClose( scan );
}

} // namespace

// A link (or a chain of them) is followed to the file it leads to, which the save replaces: the
// link stays a link, and the temporary file lies beside its target, where the rename must happen.
// A link that leads to nothing gets the file made where it points, as writing through it would.
// A read-only file, also one reached through a link, is refused before a byte is written, and so
// is a device, a pipe or a socket: a rename would put a file in its place.
VStrongRef<VFile> OpenFileForSave( const VString &path ) {
	if ( path.IsEmpty() )
		return VStrongRef<VFile>();
	const VString target = TargetOfSave( path );
	if ( target.IsEmpty() ) {
		const int error = errno;
		VLOG( 3, "%s leads to no file a save can replace: %S.", path, std::strerror( error ) );
		NoteSaveFailure( path, error );
		return VStrongRef<VFile>();
	}
	NoteSaveFailure( target, 0 ); // what an earlier save was refused does not tell of this one
	const uint32_t attributes = GetFileAttributesW( target.GetData() );
	if ( attributes != INVALID_FILE_ATTRIBUTES && ( attributes & FILE_ATTRIBUTE_DEVICE ) ) {
		VLOG( 3, "%s is a device, a pipe or a socket, not a file: it is not saved over.", path );
		NoteFolderFailure( target, ENXIO, VString() );
		return VStrongRef<VFile>();
	}
	if ( attributes != INVALID_FILE_ATTRIBUTES && ( attributes & FILE_ATTRIBUTE_READONLY ) ) {
		VLOG( 3, "%s is read-only: it is not saved over.", path );
		NoteSaveFailure( target, EACCES ); // as the system refuses a read-only file to its users
		return VStrongRef<VFile>();
	}
	VFFile *f = new VFFile;
	VStrongRef<VFile> ref( f );
	f->SetReplacedFile( target ); // known by the file, not by its name
	const VString folder = FolderOf( target );
	const uint32_t flags = VFileFlag::Read | VFileFlag::Write | VFileFlag::RemoveOnClose;
	int error = EEXIST;
	for ( int tries = 0; tries < kSaveFileNameTries && error == EEXIST; ++tries ) {
		errno = 0;
		error = f->OpenNew( folder.Append( SaveFileName() ), flags ) ? 0 : errno != 0 ? errno : EIO;
	}
	if ( error != 0 ) {
		NoteFolderFailure( target, error, folder.IsEmpty() ? VString( "./" ) : folder );
		ref.Release();
		return ref;
	}
	RemoveLeftSaveFiles( folder, f->GetPath() );
	return ref;
}

// A writer of a file in place (a pack's commit) makes no save file of its own, yet a save of the
// same file that was killed (a compaction's) left one: it goes at the writer's next write.
void RemoveLeftSaveFilesBeside( const VString &path ) {
	const VString target = TargetOfSave( path );
	if ( !target.IsEmpty() )
		RemoveLeftSaveFiles( FolderOf( target ), VString() );
}

bool IsPendingSaveFile( const VStrongRef<VFile> &file ) {
	const VFFile *disk = dynamic_cast<const VFFile *>( file.Get() );
	return disk != nullptr && ( disk->GetFlags() & VFileFlag::RemoveOnClose ) && !disk->GetReplacedFile().IsEmpty();
}

// The new file takes the replaced one's owner, group and permission bits, and its data is on
// the disk before the rename: the target is either the old file or the whole new one, even after
// a power cut. Bytes the system refused, a sync it refused, or a failed rename leave the file
// pending, so that its close removes it as a failed save's; the system's reason is the file's
// write error and is noted for the target (TakeSaveFailure). An owner or group the system will
// not let this user give away (only a privileged process may) is no reason to lose the save: the
// file is saved as its user's, and a line says so. Once the rename is done the save is done: the
// folder is synced so that the new name is on the disk too, but a folder the system will not
// sync (one the user may not read, a filesystem that refuses it) leaves a file that is saved all
// the same, and is only logged. Another hard link to the replaced file keeps the old bytes.
bool PutSaveFileInPlace( const VStrongRef<VFile> &file, bool success ) {
	VFFile *disk = dynamic_cast<VFFile *>( file.Get() );
	if ( !disk || !IsPendingSaveFile( file ) )
		return false;
	const VString temp = file->GetPath();
	const VString target = disk->GetReplacedFile();
	bool ownerKept = true, groupKept = true;
	int ownerRefusal = 0;
	if ( success && !disk->TakeOwnerOf( target, ownerKept, groupKept ) )
		ownerRefusal = errno;
	int error = 0;
	bool renameRefused = false;
	if ( !success )
		error = file->GetWriteError();
	else if ( !Win32CopyFileMode( target.GetData(), temp.GetData() ) )
		error = errno != 0 ? errno : EIO;
	else if ( !disk->SyncToDisk() )
		error = file->GetWriteError();
	else if ( !MoveFileExW( temp.GetData(), target.GetData(), MOVEFILE_REPLACE_EXISTING ) ) {
		error = errno != 0 ? errno : EIO;
		renameRefused = true;
		VLOG( 3, "%s could not take the place of %s: %S.", temp, target, std::strerror( error ) );
	}
	if ( !success || error != 0 ) {
		file->NoteWriteError( error );
		if ( renameRefused )
			NoteFolderFailure( target, error, FolderOf( target ) );
		else
			NoteSaveFailure( target, error );
		return false;
	}
	file->ClearFlags( VFileFlag::RemoveOnClose );
	if ( !ownerKept || !groupKept ) {
		const char *lost = !groupKept ? "group" : "owner";
		if ( !ownerKept && !groupKept )
			lost = "owner and group";
		VLOG( 3, "%s is saved, but the system did not let it keep its %S: %S.", target, lost, std::strerror( ownerRefusal ) );
	}
	if ( !Win32SyncFolderOf( target.GetData() ) )
		VLOG( 3, "%s is saved, but the folder that holds it could not be synced: %S.", target, std::strerror( errno ) );
	return true;
}

bool CommitSaveFile( const VStrongRef<VFile> &file, bool success ) {
	const bool done = PutSaveFileInPlace( file, success );
	if ( file.IsValid() )
		file->Close();
	return done;
}

// The name of one instance, in the form "VGE::VDataBlock_Obj<class VGE::VBasicObj>::Load".
std::string DataBlockObjFunctionName( const char *typeName, const char *operation ) {
	int status = 0;
	char *demangled = abi::__cxa_demangle( typeName, nullptr, nullptr, &status );
	std::string name = "VGE::VDataBlock_Obj<class ";
	name += ( status == 0 && demangled ) ? demangled : typeName;
	name += ">::";
	name += operation;
	std::free( demangled );
	return name;
}

} // namespace VGE
