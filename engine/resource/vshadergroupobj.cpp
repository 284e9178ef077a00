#include "engine/resource/vshadergroupobj.h"

#include <new>
#include <utility>

#include "engine/render/vrenderer.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine/world/vworld_services.h"
#include "vcore/files/vdatablock.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

enum : uint64_t {
	GroupChunk_End = 0,
	GroupChunk_Names = 1
};

} // namespace

// The virtual base takes its copy before the other bases are made, so the last one may take
// the reference.
VShaderGroupObj::VShaderGroupObj( VWeakRef<VWorld> world )
	: VWorld_Keeper( world ), VRenderingInterface<VShaderGroupObj>( std::move( world ), RenderingKind_ShaderGroup ) {
}

VShaderGroupObj::~VShaderGroupObj() {
	UpdateRenderingObjs();
}

VString VShaderGroupObj::GetShaderPackPath() {
	VMutexLock hold( lock );
	return packPath;
}

VString VShaderGroupObj::GetShaderName() {
	VMutexLock hold( lock );
	return baseName;
}

void VShaderGroupObj::SetShaderPackPathAndName( const VString &newPackPath, const VString &newBaseName ) {
	VMutexLock hold( lock );
	packPath = newPackPath;
	baseName = newBaseName;
}

// The pass is checked before the kind; the line names the operation that was called.
#define VGE_CHECK_SLOT( pass, kind, failed ) \
	if ( ( pass ) < 0 || ( pass ) >= kShaderPassCount ) { \
		VLOG( 3, "Bad shader pass %i", ( pass ) ); \
		failed; \
	} \
	if ( ( kind ) < 0 || ( kind ) >= kShaderKindCount ) { \
		VLOG( 3, "Bad shader type %i", ( kind ) ); \
		failed; \
	}

VStrongRef<VShaderObj> VShaderGroupObj::GetShader( int32_t pass, int32_t kind ) {
	VGE_CHECK_SLOT( pass, kind, return VStrongRef<VShaderObj>() )
	VMutexLock hold( lock );
	return slots ? slots[pass * kShaderKindCount + kind] : VStrongRef<VShaderObj>();
}

void VShaderGroupObj::SetShader( int32_t pass, int32_t kind, VStrongRef<VShaderObj> shader ) {
	VGE_CHECK_SLOT( pass, kind, return )
	bool changed = false;
	{
		VMutexLock hold( lock );
		if ( !slots && shader.IsValid() ) {
			slots.reset( new ( std::nothrow ) VStrongRef<VShaderObj>[kSlotCount] );
			if ( !slots ) {
				VLOG( 3, "No memory for the shader slots of group %s!", baseName );
				return;
			}
		}
		if ( !slots ) {
			return; // empty into empty
		}
		VStrongRef<VShaderObj> &slot = slots[pass * kShaderKindCount + kind];
		if ( slot.Get() == shader.Get() ) {
			return;
		}
		changed = slot.IsValid() || shader.IsValid();
		filledSlots += ( shader.IsValid() ? 1 : 0 ) - ( slot.IsValid() ? 1 : 0 );
		slot = std::move( shader );
	}
	if ( changed ) {
		RefreshRenderingObjs();
	}
}

void VShaderGroupObj::LocateShader( int32_t pass, int32_t kind ) {
	VGE_CHECK_SLOT( pass, kind, return )
	VString path;
	VString name;
	{
		VMutexLock hold( lock );
		if ( slots ) {
			VStrongRef<VShaderObj> &slot = slots[pass * kShaderKindCount + kind];
			filledSlots -= slot.IsValid() ? 1 : 0;
			slot.Release();
		}
		path = packPath;
		name = baseName;
	}
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	const VStrongRef<VRenderer> renderer = world.IsValid() ? world->GetRenderer() : VStrongRef<VRenderer>();
	if ( !renderer.IsValid() || path.IsEmpty() || name.IsEmpty() ) {
		return;
	}
	RequestSlot( *world, path, MakeShaderFilePrefix( name, renderer->GetName() ), pass, kind );
}

// The pack is asked for the slot's entry; its completion reaches the group weakly.
void VShaderGroupObj::RequestSlot( VWorld_Services &world, const VString &path, const std::string &prefix, int32_t pass, int32_t kind ) {
	const VString entryName = FormatShaderFileName( prefix, pass, kind );
	const VWeakRef<VShaderGroupObj> self{ LockSelfAs( this ) };
	world.RequestShaderPack( path, LoadFlag_KeepPresent,
		VWorld_Services::ShaderPackCompletion( [self, pass, kind, entryName]( VStrongRef<VShaderObjPack> pack ) {
			OnShaderPackLoaded( std::move( pack ), self, pass, kind, entryName );
		} ) );
}

#undef VGE_CHECK_SLOT

// LocateShader for every slot in order, with the strings, the world and the renderer's name
// taken once: every slot is emptied first, then each is requested.
void VShaderGroupObj::LocateShaders() {
	VString path;
	VString name;
	{
		VMutexLock hold( lock );
		ReleaseSlots();
		path = packPath;
		name = baseName;
	}
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	const VStrongRef<VRenderer> renderer = world.IsValid() ? world->GetRenderer() : VStrongRef<VRenderer>();
	if ( !renderer.IsValid() || path.IsEmpty() || name.IsEmpty() ) {
		return;
	}
	const std::string prefix = MakeShaderFilePrefix( name, renderer->GetName() );
	for ( int32_t pass = 0; pass < kShaderPassCount; ++pass ) {
		for ( int32_t kind = 0; kind < kShaderKindCount; ++kind ) {
			RequestSlot( *world, path, prefix, pass, kind );
		}
	}
}

void VShaderGroupObj::OnShaderPackLoaded(
	VStrongRef<VShaderObjPack> pack, VWeakRef<VShaderGroupObj> group, int32_t pass, int32_t kind, VString entryName ) {
	if ( !pack.IsValid() ) {
		return;
	}
	const VStrongRef<VShaderGroupObj> live = group.Lock();
	if ( !live.IsValid() ) {
		return;
	}
	const VStrongRef<VShaderObj> shader( pack->FindEntryObject( entryName, VStrongRef<VATDataPackVFile>() ) );
	live->SetShader( pass, kind, shader );
}

void VShaderGroupObj::Reset() {
	UpdateRenderingObjs();
	VMutexLock hold( lock );
	ReleaseSlots();
	baseName = VString();
	packPath = VString();
}

// The names are read first. A group that holds nothing and reads no names stays as it is: no
// GPU object is dropped and no change notice is sent, as nothing changed. Otherwise the group
// is reset, takes the names of the last chunk, locates its shaders and notifies.
bool VShaderGroupObj::ReadBlocks( const VStrongRef<VFile> &file ) {
	bool named = false;
	VString path;
	VString name;
	VDataBlock block( file );
	const bool ok = file.IsValid() && block.ReadChunks( [&]( uint64_t id, VDataBlock &in ) {
		if ( id != GroupChunk_Names ) {
			return false;
		}
		in.ReadString( path );
		in.ReadString( name );
		named = named || !path.IsEmpty() || !name.IsEmpty();
		return true;
	} );
	if ( !named && IsEmpty() ) {
		return ok;
	}
	Reset();
	if ( named ) {
		SetShaderPackPathAndName( path, name );
		LocateShaders();
		RefreshRenderingObjs();
	}
	return ok;
}

bool VShaderGroupObj::IsEmpty() {
	VMutexLock hold( lock );
	return packPath.IsEmpty() && baseName.IsEmpty() && filledSlots == 0;
}

// The slots stay made: a group that held shaders once is located again.
void VShaderGroupObj::ReleaseSlots() {
	if ( filledSlots == 0 ) {
		return;
	}
	for ( int32_t i = 0; i < kSlotCount; ++i ) {
		slots[i].Release();
	}
	filledSlots = 0;
}

bool VShaderGroupObj::WriteBlocks( const VStrongRef<VFile> &file ) {
	if ( !file.IsValid() ) {
		return false;
	}
	VMutexLock hold( lock );
	VDataBlock block( file );
	block.BeginChunk( GroupChunk_Names );
	block.WriteString( packPath );
	block.WriteString( baseName );
	block.EndChunk();
	block.BeginChunk( GroupChunk_End );
	block.EndChunk();
	return block.IsOk();
}

void VShaderGroupObj::RefreshRenderingObjs() {
	VWorld_Services::RunRendererWalk( GetWorldServices(), LockSelfAs( this ), &VRenderer::UpdateShaderGroupRenderingObjs );
}

} // namespace VGE
