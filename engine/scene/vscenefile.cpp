/*
 * Opens scene files below the world's root, remembers the state in which their owner left them,
 * and unpacks object events. VSceneFileMark opens through OpenSceneFile and marks a read at once,
 * but a save only in OnSaveEnd. EventSubject finds the live object of an event; EventNamedObj
 * takes such an object or, when it is empty, falls back to the weak reference in the payload.
 */
#include "engine/scene/vscenefile.h"

#include <cerrno>

#include "engine/scene/vevent_obj.h"
#include "engine/scene/vevent_objandchild.h"
#include "engine/world/vworld_services.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/files/vffile.h"
#include "vcore/files/vpath.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

VStringBuffer ToBuffer( const VString &text ) {
	VStringBuffer buffer;
	if ( !text.IsEmpty() ) {
		buffer.AssignRange( text.GetData(), 0, text.GetLength() );
	}
	return buffer;
}

} // namespace

VString SceneFilePath( const VWorld_Keeper &owner, const VString &path ) {
	const VStrongRef<VWorld_Services> world = owner.GetWorldServices();
	const VString root = world.IsValid() ? world->GetRootDirectory() : VString();
	return VString::FromBuffer( JoinPath( ToBuffer( root ), ToBuffer( path ) ) );
}

VStrongRef<VFile> OpenSceneFile( const VWorld_Keeper &owner, const VString &path, bool write, const char *source, const char *function ) {
	const VString full = SceneFilePath( owner, path );
	VStrongRef<VFile> file;
	VString reason;
	if ( write ) {
		file = OpenFileForSave( full );
	} else {
		VFFile *disk = new ( std::nothrow ) VFFile;
		file.Reset( disk );
		// Cleared first so that an error left by an earlier call is not reported as the reason for
		// this one; if it is still zero after the failure, a general text is used.
		errno = 0;
		if ( disk != nullptr && !disk->Open( full, VFileFlag::Read ) ) {
			reason = errno != 0 ? DescribeFileError( errno ) : VString( "it could not be opened" );
			NoteLoadFailure( full, reason );
			file.Release();
		}
	}
	// A read's place on disk tells a root other than the one meant (a program started from another
	// folder), its reason a missing file from one the user may not read.
	if ( write && !file.IsValid() ) {
		LogWrite( 3, FormatLogLine( u"%s:%d %s Failed to open file %s for writhing.", source, __LINE__, function, path ) );
	} else if ( !file.IsValid() ) {
		LogWrite( 3, FormatLogLine( u"%s:%d %s Failed to open file %s for reading%s.", source, __LINE__, function, path,
						 FailurePlace( full, reason ) ) );
	}
	return file;
}

VStrongRef<VFile> VSceneFileMark::Open(
	const VWorld_Keeper &owner, const VString &path, bool write, const char *source, const char *function ) {
	VStrongRef<VFile> file = OpenSceneFile( owner, path, write, source, function );
	// A failed open for saving leaves this false, so a later OnSaveEnd does not mark a file that
	// was never written.
	writing = write && file.IsValid();
	if ( VFFile *disk = write ? nullptr : dynamic_cast<VFFile *>( file.Get() ) ) {
		mark.Mark( *disk );
	}
	return file;
}

void VSceneFileMark::OnSaveEnd( const VWorld_Keeper &owner, const VString &path, bool ok ) {
	// Marked by path, since the finished save is a new file put in place of the old one. After a
	// failed save the earlier mark stays.
	if ( writing && ok ) {
		mark.Mark( SceneFilePath( owner, path ) );
	}
	writing = false;
}

void VSceneFileMark::MarkAsFound( const VWorld_Keeper &owner, const VString &path ) {
	mark.Mark( SceneFilePath( owner, path ) );
}

bool VSceneFileMark::IsAsLeft( const VWorld_Keeper &owner, const VString &path ) const {
	return mark.IsAsLeft( SceneFilePath( owner, path ) );
}

VStrongRef<VBasicObj> EventSubject( const VStrongRef<VEventData> &data, VStrongRef<VBasicObj> *parent ) {
	// The child event is tried first. For a payload of another type, parent keeps whatever the
	// caller put there.
	const VStrongRef<VEvent_ObjAndChild<VBasicObj>> pair( data );
	if ( pair.IsValid() ) {
		if ( parent != nullptr ) {
			*parent = pair->GetObj();
		}
		return pair->GetChild();
	}
	const VStrongRef<VEvent_Obj<VBasicObj>> single( data );
	return single.IsValid() ? single->GetObj() : VStrongRef<VBasicObj>();
}

VWeakRef<VBasicObj> EventNamedObj( const VStrongRef<VEventData> &data, const VStrongRef<VBasicObj> &subject ) {
	if ( subject.IsValid() ) {
		return VWeakRef<VBasicObj>( subject );
	}
	const VStrongRef<VEvent_Obj<VBasicObj>> single( data );
	return single.IsValid() ? single->GetObjRef() : VWeakRef<VBasicObj>();
}

} // namespace VGE
