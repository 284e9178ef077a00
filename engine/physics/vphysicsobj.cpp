#include "engine/physics/vphysicsobj.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "engine/physics/vphysicsinterface.h"
#include "engine/physics/vphysicsscene.h"
#include "vcore/vmutexlock.h"

namespace VGE {

namespace {

enum : uint64_t { kChunkData = 1, kChunkModels = 2 };

template <typename T>
T ReadLocked( VMutex &lock, const T &field ) {
	VMutexLock hold( lock );
	return field;
}

template <typename T>
void WriteLocked( VMutex &lock, T &field, const T &value ) {
	VMutexLock hold( lock );
	field = value;
}

} // namespace

VPhysicsObj::VPhysicsObj( VWeakRef<VWorld> world ) : VWorld_Keeper( std::move( world ) ), blocks( *this ) {
}

// The world's back end may already be gone at shut-down; it released the body itself then.
VPhysicsObj::~VPhysicsObj() {
	if ( body.IsValid() ) {
		const VStrongRef<VPhysicsInterface> backEnd = GetPhysicsInterface();
		if ( backEnd.IsValid() ) {
			backEnd->UnregisterObj( body );
		}
	}
	body.Release();
	models.Clear();
}

uint32_t VPhysicsObj::GetPhysicsType() { return ReadLocked( GetPhysicsLock(), type ); }
uint8_t VPhysicsObj::GetPhysicsIsConvex() { return ReadLocked( GetPhysicsLock(), isConvex ); }
float VPhysicsObj::GetPhysicsVolume() { return ReadLocked( GetPhysicsLock(), volume ); }
float VPhysicsObj::GetPhysicsMass() { return ReadLocked( GetPhysicsLock(), mass ); }
float VPhysicsObj::GetPhysicsStaticFriction() { return ReadLocked( GetPhysicsLock(), staticFriction ); }
float VPhysicsObj::GetPhysicsDynamicFriction() { return ReadLocked( GetPhysicsLock(), dynamicFriction ); }
float VPhysicsObj::GetPhysicsRestitution() { return ReadLocked( GetPhysicsLock(), restitution ); }
VVector3nrf VPhysicsObj::GetPhysicsLinearVelocity() { return ReadLocked( GetPhysicsLock(), linearVelocity ); }
VVector3nrf VPhysicsObj::GetPhysicsAngularVelocity() { return ReadLocked( GetPhysicsLock(), angularVelocity ); }

void VPhysicsObj::SetPhysicsIsConvex( uint8_t value ) { WriteLocked( GetPhysicsLock(), isConvex, value ); }
void VPhysicsObj::SetPhysicsVolume( float value ) { WriteLocked( GetPhysicsLock(), volume, value ); }
void VPhysicsObj::SetPhysicsMass( float value ) { WriteLocked( GetPhysicsLock(), mass, value ); }
void VPhysicsObj::SetPhysicsStaticFriction( float value ) { WriteLocked( GetPhysicsLock(), staticFriction, value ); }
void VPhysicsObj::SetPhysicsDynamicFriction( float value ) { WriteLocked( GetPhysicsLock(), dynamicFriction, value ); }
void VPhysicsObj::SetPhysicsRestitution( float value ) { WriteLocked( GetPhysicsLock(), restitution, value ); }
void VPhysicsObj::SetPhysicsLinearVelocity( const VVector3nrf &value ) { WriteLocked( GetPhysicsLock(), linearVelocity, value ); }
void VPhysicsObj::SetPhysicsAngularVelocity( const VVector3nrf &value ) { WriteLocked( GetPhysicsLock(), angularVelocity, value ); }

// The body is rebuilt in place even for None: the back end then holds no SDK actor. It is
// rebuilt after the hold, as the change notice does: a rebuild reads the object's matrices,
// and the frame takes the object's lock before this data's.
void VPhysicsObj::SetPhysicsType( uint32_t value ) {
	VStrongRef<VIPhysicsObj> existing;
	{
		VMutexLock hold( GetPhysicsLock() );
		type = value;
		existing = body;
	}
	if ( existing.IsValid() ) {
		existing->Create( transform, this );
	}
}

void VPhysicsObj::AddPhysicsModel( const VPhysicsModel &model ) {
	VMutexLock hold( GetPhysicsLock() );
	models.PushBack( model );
}

void VPhysicsObj::ClearPhysicsModels() {
	VMutexLock hold( GetPhysicsLock() );
	models.Clear();
}

uint64_t VPhysicsObj::GetPhysicsModelCount() {
	VMutexLock hold( GetPhysicsLock() );
	return models.GetCount();
}

void VPhysicsObj::ForEachModel( ModelVisitor visitor ) {
	VMutexLock hold( GetPhysicsLock() );
	if ( visitor.IsSet() ) {
		uint64_t index = 0;
		for ( VList<VPhysicsModel>::Node *node = models.GetFirst(); node != nullptr; node = node->next ) {
			visitor( index++, node->value );
		}
	}
	visitor = ModelVisitor();
}

VStrongRef<VIPhysicsObj> VPhysicsObj::GetBody() {
	VMutexLock hold( GetPhysicsLock() );
	return body;
}

// Both calls run after the hold: the back end reads the object's matrices and this data and
// writes the pose back through the object, in the frame's order (object, data, back end).
void VPhysicsObj::AddBodyToScene( VStrongRef<VPhysicsScene> scene ) {
	const VStrongRef<VIPhysicsObj> current = GetBody();
	if ( current.IsValid() ) {
		current->AddToScene( transform, this, scene.Get() );
	}
}

void VPhysicsObj::SyncBody() {
	const VStrongRef<VIPhysicsObj> current = GetBody();
	if ( current.IsValid() ) {
		current->Sync( transform );
	}
}

// The body is made here but joins a scene only through AddBodyToScene. No lock is held across
// the back end's calls: its creation path takes the body list's lock, then its own, then this
// data's lock through the getters. A body made by a racing notice is given back at once.
void VPhysicsObj::OnPhysicsChanged( bool ok ) {
	if ( !ok ) {
		return;
	}
	VStrongRef<VIPhysicsObj> existing;
	uint32_t currentType = PhysicsType_None;
	{
		VMutexLock hold( GetPhysicsLock() );
		existing = body;
		currentType = type;
	}
	if ( existing.IsValid() ) {
		existing->Create( transform, this );
		return;
	}
	if ( currentType == PhysicsType_None ) {
		return;
	}
	const VStrongRef<VPhysicsInterface> backEnd = GetPhysicsInterface();
	if ( !backEnd.IsValid() ) {
		return;
	}
	VStrongRef<VIPhysicsObj> made;
	backEnd->CreateAndRegisterObj( made, this );
	if ( !made.IsValid() ) {
		return;
	}
	{
		VMutexLock hold( GetPhysicsLock() );
		if ( !body.IsValid() ) {
			body = made;
			return;
		}
	}
	backEnd->UnregisterObj( made );
}

// The source is read under its own lock and written under this one, never both at once: two
// copies the opposite ways round must not each hold one and wait for the other. Copying onto
// itself keeps the models.
bool VPhysicsObj::CopyPhysicsFrom( VPhysicsObj &other ) {
	if ( &other != this ) {
		uint32_t copiedType;
		uint8_t copiedConvex;
		float copiedVolume, copiedMass, copiedStatic, copiedDynamic, copiedRestitution;
		VVector3nrf copiedLinear, copiedAngular;
		VList<VPhysicsModel> copiedModels;
		{
			VMutexLock holdSource( other.GetPhysicsLock() );
			copiedType = other.type;
			copiedConvex = other.isConvex;
			copiedVolume = other.volume;
			copiedMass = other.mass;
			copiedStatic = other.staticFriction;
			copiedDynamic = other.dynamicFriction;
			copiedRestitution = other.restitution;
			copiedLinear = other.linearVelocity;
			copiedAngular = other.angularVelocity;
			copiedModels = other.models;
		}
		VMutexLock hold( GetPhysicsLock() );
		type = copiedType;
		isConvex = copiedConvex;
		volume = copiedVolume;
		mass = copiedMass;
		staticFriction = copiedStatic;
		dynamicFriction = copiedDynamic;
		restitution = copiedRestitution;
		linearVelocity = copiedLinear;
		angularVelocity = copiedAngular;
		models = std::move( copiedModels );
	}
	OnPhysicsChanged( true );
	return true;
}

// The generic load and reset send their change notice as their last step, still inside the
// data's hold. The body's work must not run there: the back end's creation takes its list lock
// before this data's. So the notice is kept and sent once the hold has ended.
template <typename Step>
bool VPhysicsObj::WithNoticeAfterHold( Step step ) {
	bool result = false;
	Notice notice = Notice_None;
	{
		VMutexLock hold( GetPhysicsLock() );
		holdingNotice = true;
		heldNotice = Notice_None;
		result = step();
		notice = heldNotice;
		holdingNotice = false;
	}
	if ( notice != Notice_None ) {
		OnPhysicsChanged( notice == Notice_Ok );
	}
	return result;
}

bool VPhysicsObj::LoadPhysicsData( VStrongRef<VFile> file ) {
	return WithNoticeAfterHold( [&] { return blocks.Load( std::move( file ), false ); } );
}

bool VPhysicsObj::ResetPhysicsData() {
	return WithNoticeAfterHold( [&] { return blocks.ResetData(); } );
}

void VPhysicsObj::OnBlocksChanged( bool ok ) {
	if ( holdingNotice ) {
		heldNotice = ok ? Notice_Ok : Notice_Failed;
		return;
	}
	OnPhysicsChanged( ok );
}

bool VPhysicsObj::ResetPhysics() {
	VMutexLock hold( GetPhysicsLock() );
	type = PhysicsType_None;
	isConvex = 0;
	volume = 0.0f;
	mass = 0.0f;
	staticFriction = 0.0f;
	dynamicFriction = 0.0f;
	restitution = 0.0f;
	linearVelocity = VVector3nrf();
	angularVelocity = VVector3nrf();
	models.Clear();
	return true;
}

void VPhysicsObj::LoadChunk( uint64_t id, VDataBlock &block ) {
	switch ( id ) {
	case 0:
		return;
	case kChunkData:
		block.ReadU32( type );
		block.Read( isConvex );
		block.ReadF32( volume );
		block.ReadF32( mass );
		block.ReadF32( staticFriction );
		block.ReadF32( dynamicFriction );
		block.ReadF32( restitution );
		block.ReadVector3( linearVelocity );
		block.ReadVector3( angularVelocity );
		return;
	case kChunkModels: {
		models.Clear();
		uint64_t count = 0;
		if ( !block.ReadU64( count ) || count == 0 ) {
			return;
		}
		for ( uint64_t i = 0; i < count && block.IsOk(); ++i ) {
			VPhysicsModel model;
			model.Read( block );
			if ( block.IsOk() ) {
				models.PushBack( model );
			}
		}
		return;
	}
	default:
		block.SkipChunk();
		return;
	}
}

void VPhysicsObj::SaveChunks( VDataBlock &block ) {
	if ( blocks.ShouldSaveBlock( kChunkData ) && block.BeginChunk( kChunkData ) ) {
		// The 49 bytes go out in one write: every transform object of a map writes them.
		uint8_t data[49];
		uint8_t *at = data;
		const auto put = [&at]( const auto &value ) {
			std::memcpy( at, &value, sizeof( value ) );
			at += sizeof( value );
		};
		put( type );
		put( isConvex );
		put( volume );
		put( mass );
		put( staticFriction );
		put( dynamicFriction );
		put( restitution );
		put( linearVelocity );
		put( angularVelocity );
		assert( at == data + sizeof( data ) );
		block.WriteRaw( data, sizeof( data ) );
		block.EndChunk();
	}
	if ( models.GetCount() != 0 && blocks.ShouldSaveBlock( kChunkModels ) && block.BeginChunk( kChunkModels ) ) {
		block.WriteU64( models.GetCount() );
		for ( VList<VPhysicsModel>::Node *node = models.GetFirst(); node != nullptr; node = node->next ) {
			node->value.Write( block );
		}
		block.EndChunk();
	}
}

// ---------------------------------------------------------------------------------------------

bool VPhysicsObj::Blocks::CopyFrom( uint32_t *, const VStrongRef<VPhysicsObj> &source ) {
	return source.IsValid() && owner.CopyPhysicsFrom( *source );
}

bool VPhysicsObj::Blocks::Reset() {
	return owner.ResetPhysics();
}

void VPhysicsObj::Blocks::OnChanged( bool ok ) {
	owner.OnBlocksChanged( ok );
}

void VPhysicsObj::Blocks::OnLoadEnd( bool ok ) {
	owner.OnBlocksChanged( ok );
}

void VPhysicsObj::Blocks::LoadBlock( uint64_t id, VDataBlock &block ) {
	owner.LoadChunk( id, block );
}

bool VPhysicsObj::Blocks::WriteClassId( VDataBlock &block ) {
	return block.WriteU64( owner.GetClassId() );
}

void VPhysicsObj::Blocks::SaveBlocks( VDataBlock &block ) {
	owner.SaveChunks( block );
}

} // namespace VGE
