#include "engine/script/vscriptobj.h"

#include <cerrno>
#include <new>
#include <utility>

#include "engine/base/vevent_worldadd.h"
#include "engine/base/vevent_worldremove.h"
#include "engine/world/vworld_services.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vffile.h"
#include "vcore/files/vfileread.h"
#include "vcore/files/vpath.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"
#include "vcore/strings/vstringbuffer.h"

namespace VGE {

namespace {

constexpr uint8_t kByteOrderMark[2] = { 0xFF, 0xFE };
constexpr uint32_t kUnitsPerWrite = 4096;

} // namespace

VScriptObj::VScriptObj( VWeakRef<VWorld> world, VString path ) : VWorld_Keeper( std::move( world ) ), path( std::move( path ) ) {
}

// Once the world is gone nothing is posted; the world refuses events while it closes.
VScriptObj::~VScriptObj() {
	PostWorldEvent( EventWorldRemove, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldRemove<VScriptObj>( path ) ) );
}

VString VScriptObj::GetSource() {
	VMutexLock hold( lock );
	return source;
}

void VScriptObj::SetSource( const VString &text ) {
	VMutexLock hold( lock );
	if ( &text != &source ) {
		source = text;
	}
	PostChanged();
}

namespace {

// A file that is there but would not open is named with the system's reason (a folder, one the
// user may not read).
VString DescribeReadFailure( const VString &file, VTextFileRead read ) {
	if ( read == VTextFileRead::Unreadable ) {
		VFFile probe;
		errno = 0;
		if ( !probe.Open( file, VFileFlag::Read ) && errno != 0 ) {
			return DescribeFileError( errno );
		}
	}
	return VString( DescribeTextFileRead( read ) );
}

} // namespace

// A missing file gives an empty text, which is still a loaded script. A file that is there but
// does not read whole gives an empty text too, and the script never writes it.
bool VScriptObj::Load() {
	VMutexLock hold( lock );
	const VString file = GetFilePath();
	// Marked before the read: a change made while it reads tells at the next save.
	fileMark.Mark( file );
	source.Clear();
	loadFailed = false;
	if ( !file.IsEmpty() ) {
		const VTextFileRead read = ReadWholeTextFile( file, source );
		if ( read != VTextFileRead::Whole && read != VTextFileRead::Missing ) {
			loadFailed = true;
			const VString reason = DescribeReadFailure( file, read );
			NoteLoadFailure( file, reason );
			VLOG( 3, "Script %s could not be read whole (%s); nothing of it is kept and it is not saved.", file, reason );
		}
	}
	PostChanged();
	return true;
}

bool VScriptObj::IsFileAsLeft() {
	VMutexLock hold( lock );
	return fileMark.IsAsLeft( GetFilePath() );
}

bool VScriptObj::HasLoadFailed() {
	VMutexLock hold( lock );
	return loadFailed;
}

bool VScriptObj::Save() {
	VMutexLock hold( lock );
	return WriteFile();
}

bool VScriptObj::CreateFile() {
	VMutexLock hold( lock );
	source.Clear();
	return WriteFile();
}

// The root is joined by the rule for paths typed by users: a path that climbs out of it names
// no file.
VString VScriptObj::GetFilePath() const {
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	if ( !world.IsValid() || world->GetRootDirectory().IsEmpty() ) {
		return VString();
	}
	const VString &root = world->GetRootDirectory();
	VStringBuffer base;
	base.AssignRange( root.GetData(), 0, root.GetLength() );
	return VString::FromBuffer( JoinRootPath( base, path ) );
}

// The text goes to a new file beside the file, which replaces it only once every byte is
// written, so a failed save leaves the old file as it was. Units are written little-endian on any host.
bool VScriptObj::WriteFile() {
	const VString target = GetFilePath();
	if ( target.IsEmpty() ) {
		return false;
	}
	if ( loadFailed ) {
		VLOG( 3, "Script %s was not read whole from its file; it is not saved.", target );
		return false;
	}
	VStrongRef<VFile> file = OpenFileForSave( target );
	if ( !file.IsValid() ) {
		return false;
	}
	bool ok = file->Write( kByteOrderMark, sizeof( kByteOrderMark ) ) == sizeof( kByteOrderMark );
	const char16_t *units = source.GetData();
	const uint32_t count = source.GetLength();
	uint8_t bytes[kUnitsPerWrite * 2];
	for ( uint32_t done = 0; ok && done < count; ) {
		const uint32_t n = count - done < kUnitsPerWrite ? count - done : kUnitsPerWrite;
		for ( uint32_t i = 0; i < n; ++i ) {
			bytes[i * 2] = static_cast<uint8_t>( units[done + i] & 0xFF );
			bytes[i * 2 + 1] = static_cast<uint8_t>( units[done + i] >> 8 );
		}
		ok = file->Write( bytes, uint64_t( n ) * 2 ) == uint64_t( n ) * 2;
		done += n;
	}
	if ( !CommitSaveFile( file, ok ) ) {
		return false;
	}
	fileMark.Mark( target );
	return true;
}

void VScriptObj::PostChanged() {
	const VWeakRef<VScriptObj> self( GetSelfRef<VScriptObj>( this ) );
	PostWorldEvent( EventChange, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldAdd<VScriptObj>( path, self ) ) );
}

} // namespace VGE
