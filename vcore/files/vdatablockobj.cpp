#include "vcore/files/vdatablockobj.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "compat/win32/win32_file.h"

namespace VGE {

namespace {
constexpr char16_t kTempSuffix[] = u".tmp";
constexpr uint32_t kTempSuffixLength = 4;

// The file a save of path replaces: links followed; empty, with errno, when none can be named.
VString TargetOfSave( const VString &path ) {
	std::u16string target;
	if ( !Win32FollowLinks( path.GetData(), target ) || target.empty() )
		return VString();
	return VString( target.c_str() );
}
} // namespace

// A link (or a chain of them) is followed to the file it leads to, which the save replaces: the
// link stays a link, and the temporary file lies beside its target, where the rename must happen.
// A link that leads to nothing gets the file made where it points, as writing through it would.
// A read-only file, also one reached through a link, is refused before a byte is written.
VStrongRef<VFile> OpenFileForSave( const VString &path ) {
	if ( path.IsEmpty() )
		return VStrongRef<VFile>();
	const VString target = TargetOfSave( path );
	if ( target.IsEmpty() ) {
		VLOG( 3, "%s leads to no file a save can replace: %S.", path, std::strerror( errno ) );
		return VStrongRef<VFile>();
	}
	const uint32_t attributes = GetFileAttributesW( target.GetData() );
	if ( attributes != INVALID_FILE_ATTRIBUTES && ( attributes & FILE_ATTRIBUTE_READONLY ) ) {
		VLOG( 3, "%s is read-only: it is not saved over.", path );
		return VStrongRef<VFile>();
	}
	VFFile *f = new VFFile;
	VStrongRef<VFile> ref( f );
	const uint32_t flags = VFileFlag::Read | VFileFlag::Write | VFileFlag::Create | VFileFlag::Truncate | VFileFlag::RemoveOnClose;
	if ( !f->Open( target.Append( VString( kTempSuffix ) ), flags ) )
		ref.Release();
	return ref;
}

bool IsPendingSaveFile( const VStrongRef<VFile> &file ) {
	return file.IsValid() && ( file->GetFlags() & VFileFlag::RemoveOnClose ) && file->GetPath().EndsWith( VString( kTempSuffix ) );
}

// The new file takes the replaced one's permission bits, and its data is on the disk before the
// rename: the target is either the old file or the whole new one, even after a power cut. Bytes
// the system refused, a sync it refused, or a failed rename leave the file pending, so that its
// close removes it as a failed save's. Once the rename is done the save is done: the folder is
// synced so that the new name is on the disk too, but a folder the system will not sync (one
// the user may not read, a filesystem that refuses it) leaves a file that is saved all the same,
// and is only logged. Another hard link to the replaced file keeps the old bytes.
bool PutSaveFileInPlace( const VStrongRef<VFile> &file, bool success ) {
	VFFile *disk = dynamic_cast<VFFile *>( file.Get() );
	if ( !disk || !IsPendingSaveFile( file ) )
		return false;
	const VString temp = file->GetPath();
	const VString target = temp.Mid( 0, static_cast<int32_t>( temp.GetLength() - kTempSuffixLength ) );
	if ( !success || !Win32CopyFileMode( target.GetData(), temp.GetData() ) || !disk->SyncToDisk() )
		return false;
	if ( !MoveFileExW( temp.GetData(), target.GetData(), MOVEFILE_REPLACE_EXISTING ) ) {
		VLOG( 3, "%s could not take the place of %s: %S.", temp, target, std::strerror( errno ) );
		return false;
	}
	file->ClearFlags( VFileFlag::RemoveOnClose );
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
