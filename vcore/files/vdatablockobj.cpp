#include "vcore/files/vdatablockobj.h"

#include "compat/win32/win32_file.h"

namespace VGE {

namespace {
constexpr char16_t kTempSuffix[] = u".tmp";
constexpr uint32_t kTempSuffixLength = 4;
} // namespace

VStrongRef<VFile> OpenFileForSave( const VString &path ) {
	if ( path.IsEmpty() )
		return VStrongRef<VFile>();
	VFFile *f = new VFFile;
	VStrongRef<VFile> ref( f );
	const uint32_t flags = VFileFlag::Read | VFileFlag::Write | VFileFlag::Create | VFileFlag::Truncate | VFileFlag::RemoveOnClose;
	if ( !f->Open( path.Append( VString( kTempSuffix ) ), flags ) )
		ref.Release();
	return ref;
}

bool IsPendingSaveFile( const VStrongRef<VFile> &file ) {
	return file.IsValid() && ( file->GetFlags() & VFileFlag::RemoveOnClose ) && file->GetPath().EndsWith( VString( kTempSuffix ) );
}

// The new file takes the replaced one's permission bits, and its data is on the disk before the
// rename, the rename on the disk before success is reported: the target is either the old file
// or the whole new one, even after a power cut. Bytes the system refused, a sync it refused, or
// a failed rename remove the temporary file as a failed save does. Another hard link to the
// replaced file keeps the old bytes.
bool CommitSaveFile( const VStrongRef<VFile> &file, bool success ) {
	if ( !file.IsValid() )
		return false;
	const VString temp = file->GetPath();
	const VString target = temp.Mid( 0, static_cast<int32_t>( temp.GetLength() - kTempSuffixLength ) );
	if ( success ) {
		VFFile *disk = dynamic_cast<VFFile *>( file.Get() );
		success = disk != nullptr && Win32CopyFileMode( target.GetData(), temp.GetData() ) && disk->SyncToDisk();
	}
	if ( !success ) {
		file->Close();
		return false;
	}
	file->ClearFlags( VFileFlag::RemoveOnClose );
	file->Close();
	if ( MoveFileExW( temp.GetData(), target.GetData(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH ) )
		return true;
	_wremove( temp.GetData() );
	return false;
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
