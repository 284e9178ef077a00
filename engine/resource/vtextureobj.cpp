#include "engine/resource/vtextureobj.h"

#include <new>

#include "engine/base/vevent_worldremove.h"
#include "engine/image/vibmp.h"
#include "engine/image/vidds.h"
#include "engine/image/vihdr.h"
#include "engine/image/vijpg.h"
#include "engine/image/vipng.h"
#include "engine/image/vitga.h"
#include "engine/render/vrenderer.h"
#include "engine/world/vworld_services.h"
#include "vcore/files/vffile.h"
#include "vcore/files/vpath.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"
#include "vcore/strings/vstringbuffer.h"

namespace VGE {

namespace {

using Reader = bool ( * )( const VStrongRef<VFile> &file, VImage *image );

// clang-format off
struct ReaderEntry {
	const char *			suffix;
	Reader					read;
};

// The first suffix the lower-cased name ends with chooses the reader.
const ReaderEntry kReaders[] = {
	{ ".bmp", &VI_LoadBMP }, { ".tga", &VI_LoadTGA }, { ".jpg", &VI_LoadJPG },
	{ ".png", &VI_LoadPNG }, { ".hdr", &VI_LoadHDR }, { ".dds", &VI_LoadDDS },
};
// clang-format on

VStringBuffer ToBuffer( const VString &text ) {
	VStringBuffer buffer;
	if ( !text.IsEmpty() ) {
		buffer.AssignRange( text.GetData(), 0, text.GetLength() );
	}
	return buffer;
}

} // namespace

VTextureObj::VTextureObj( VWeakRef<VWorld> world, const VString &name )
	: VWorld_Keeper( world ), VRenderingInterface<VTextureObj>( world, RenderingKind_Texture ), name( name ) {
}

VTextureObj::~VTextureObj() {
	PostWorldEvent( EventWorldRemove, VStrongRef<VEventData>( new ( std::nothrow ) VEvent_WorldRemove<VTextureObj>( name ) ) );
	UpdateRenderingObjs();
}

// The tests run on a lower-cased copy (ASCII letters only), so ".PNG" reads as ".png" while the
// file is opened by the name as stored. Without a world there is no root to read below, and
// nothing is opened.
bool VTextureObj::Load() {
	VMutexLock hold( lock );
	VString lowered;
	lowered.CopyFrom( name );
	lowered.MakeLower();
	bool loaded = true;
	if ( !lowered.EndsWith( VString( ".t##" ) ) ) {
		const VStrongRef<VWorld_Services> world = GetWorldServices();
		const VString path =
			world.IsValid() ? VString::FromBuffer( JoinPath( ToBuffer( world->GetRootDirectory() ), ToBuffer( name ) ) ) : VString();
		VFFile *opened = new ( std::nothrow ) VFFile;
		VStrongRef<VFile> file( opened );
		if ( opened == nullptr || path.IsEmpty() || !opened->Open( path, VFileFlag::Read ) ) {
			VLOG( 3, "Failed to open texture file %s .", path );
			loaded = false;
		} else {
			const ReaderEntry *chosen = nullptr;
			for ( const ReaderEntry &entry : kReaders ) {
				if ( lowered.EndsWith( VString( entry.suffix ) ) ) {
					chosen = &entry;
					break;
				}
			}
			if ( chosen == nullptr ) {
				VLOG( 3, "Unsupported texture extension type for file %s .", name );
				loaded = false;
			} else {
				loaded = chosen->read( file, this );
			}
			if ( !loaded ) {
				VLOG( 3, "Failed to load texture %s .", name );
			}
			file->Close();
		}
	}
	RefreshRenderingObjs();
	return loaded;
}

void VTextureObj::RefreshRenderingObjs() {
	VWorld_Services::RunRendererWalk( GetWorldServices(), VStrongRef<VTextureObj>( LockSelf() ), &VRenderer::UpdateTextureRenderingObjs );
}

} // namespace VGE
