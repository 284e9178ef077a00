#include "engine/physics/vphysicsobj.h"

#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "engine/physics/vphysicsinterface.h"
#include "engine/physics/vphysicsscene.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"
#include "vcore/refs/vmadeonwrite.h"

namespace VGE {

namespace {

enum : uint64_t {
	kChunkData = 1,
	kChunkModels = 2
};

constexpr size_t kCacheLineBytes = 64;

// Compared bit for bit: a stored -0.0 is not the default, and must be written back as it was read.
template <typename... T>
bool AllZeroBits( const T &...values ) {
	const auto zero = []( const auto &value ) {
		const auto *bytes = reinterpret_cast<const uint8_t *>( &value );
		for ( size_t i = 0; i < sizeof( value ); ++i ) {
			if ( bytes[i] != 0 ) {
				return false;
			}
		}
		return true;
	};
	return ( zero( values ) && ... );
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
	madeBody.store( nullptr, std::memory_order_relaxed );
	body.Release();
}

const VPhysicsObj::Settings &VPhysicsObj::Values() const {
	static const Settings defaults;
	return settings ? *settings : defaults;
}

VPhysicsObj::Settings *VPhysicsObj::Writable() {
	Settings *values = MakeOnFirstWrite( settings );
	if ( values == nullptr ) {
		VLOG( 3, "Out of memory for the physics data of an object." );
	}
	return values;
}

template <typename T>
T VPhysicsObj::ReadValue( T Settings::*field ) {
	VMutexLock hold( GetPhysicsLock() );
	return Values().*field;
}

template <typename T>
void VPhysicsObj::WriteValue( T Settings::*field, const T &value ) {
	VMutexLock hold( GetPhysicsLock() );
	if ( Settings *values = Writable() ) {
		values->*field = value;
	}
}

uint32_t VPhysicsObj::GetPhysicsType() {
	return ReadValue( &Settings::type );
}
uint8_t VPhysicsObj::GetPhysicsIsConvex() {
	return ReadValue( &Settings::isConvex );
}
float VPhysicsObj::GetPhysicsVolume() {
	return ReadValue( &Settings::volume );
}
float VPhysicsObj::GetPhysicsMass() {
	return ReadValue( &Settings::mass );
}
float VPhysicsObj::GetPhysicsStaticFriction() {
	return ReadValue( &Settings::staticFriction );
}
float VPhysicsObj::GetPhysicsDynamicFriction() {
	return ReadValue( &Settings::dynamicFriction );
}
float VPhysicsObj::GetPhysicsRestitution() {
	return ReadValue( &Settings::restitution );
}
VVector3nrf VPhysicsObj::GetPhysicsLinearVelocity() {
	return ReadValue( &Settings::linearVelocity );
}
VVector3nrf VPhysicsObj::GetPhysicsAngularVelocity() {
	return ReadValue( &Settings::angularVelocity );
}

void VPhysicsObj::SetPhysicsIsConvex( uint8_t value ) {
	WriteValue( &Settings::isConvex, value );
}
void VPhysicsObj::SetPhysicsVolume( float value ) {
	WriteValue( &Settings::volume, value );
}
void VPhysicsObj::SetPhysicsMass( float value ) {
	WriteValue( &Settings::mass, value );
}
void VPhysicsObj::SetPhysicsStaticFriction( float value ) {
	WriteValue( &Settings::staticFriction, value );
}
void VPhysicsObj::SetPhysicsDynamicFriction( float value ) {
	WriteValue( &Settings::dynamicFriction, value );
}
void VPhysicsObj::SetPhysicsRestitution( float value ) {
	WriteValue( &Settings::restitution, value );
}
void VPhysicsObj::SetPhysicsLinearVelocity( const VVector3nrf &value ) {
	WriteValue( &Settings::linearVelocity, value );
}
void VPhysicsObj::SetPhysicsAngularVelocity( const VVector3nrf &value ) {
	WriteValue( &Settings::angularVelocity, value );
}

// The body is rebuilt in place even for None: the back end then holds no SDK actor. It is
// rebuilt after the hold, as the change notice does: a rebuild reads the object's matrices,
// and the frame takes the object's lock before this data's.
void VPhysicsObj::SetPhysicsType( uint32_t value ) {
	VStrongRef<VIPhysicsObj> existing;
	{
		VMutexLock hold( GetPhysicsLock() );
		if ( Settings *values = Writable() ) {
			values->type = value;
		}
		existing = body;
	}
	if ( existing.IsValid() ) {
		existing->Create( transform, this );
	}
}

void VPhysicsObj::AddPhysicsModel( const VPhysicsModel &model ) {
	VMutexLock hold( GetPhysicsLock() );
	if ( Settings *values = Writable() ) {
		values->models.PushBack( model );
	}
}

void VPhysicsObj::ClearPhysicsModels() {
	VMutexLock hold( GetPhysicsLock() );
	if ( settings ) {
		settings->models.Clear();
	}
}

uint64_t VPhysicsObj::GetPhysicsModelCount() {
	VMutexLock hold( GetPhysicsLock() );
	return Values().models.GetCount();
}

void VPhysicsObj::ForEachModel( ModelVisitor visitor ) {
	VMutexLock hold( GetPhysicsLock() );
	if ( visitor.IsSet() ) {
		uint64_t index = 0;
		for ( const VList<VPhysicsModel>::Node *node = Values().models.GetFirst(); node != nullptr; node = node->next ) {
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

// The body, once made, stays until this data is destroyed, and the caller keeps the data alive:
// the frame's exchange reads it without the data's lock and without a count of its own.
void VPhysicsObj::SyncBody() {
	if ( VIPhysicsObj *current = madeBody.load( std::memory_order_acquire ) ) {
		current->Sync( transform );
	}
}

void VPhysicsObj::PrefetchPhysicsLines() {
	__builtin_prefetch( &madeBody );
	__builtin_prefetch( &transform );
}

void VPhysicsObj::PrefetchBody() {
	if ( VIPhysicsObj *current = madeBody.load( std::memory_order_relaxed ) ) {
		const char *first = reinterpret_cast<const char *>( current );
		for ( size_t offset = 0; offset < VIPhysicsObj::SyncLineBytes; offset += kCacheLineBytes ) {
			__builtin_prefetch( first + offset );
		}
		__builtin_prefetch( first + VIPhysicsObj::SyncLineBytes - 1 );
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
		currentType = Values().type;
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
			madeBody.store( body.Get(), std::memory_order_release );
			return;
		}
	}
	backEnd->UnregisterObj( made );
}

// The source is read under its own lock and written under this one, never both at once: two
// copies the opposite ways round must not each hold one and wait for the other. Copying onto
// itself keeps the models; a source at the defaults leaves this object without a block.
bool VPhysicsObj::CopyPhysicsFrom( VPhysicsObj &other ) {
	if ( &other != this ) {
		std::unique_ptr<Settings> copied;
		{
			VMutexLock holdSource( other.GetPhysicsLock() );
			if ( other.settings ) {
				copied.reset( new ( std::nothrow ) Settings( *other.settings ) );
				if ( !copied ) {
					VLOG( 3, "Out of memory for the physics data of an object." );
					return false;
				}
			}
		}
		VMutexLock hold( GetPhysicsLock() );
		settings = std::move( copied );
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

// The body is kept; the values go back to the defaults by dropping the block.
bool VPhysicsObj::ResetPhysics() {
	VMutexLock hold( GetPhysicsLock() );
	settings.reset();
	return true;
}

void VPhysicsObj::LoadChunk( uint64_t id, VDataBlock &block ) {
	switch ( id ) {
	case 0:
		return;
	case kChunkData: {
		// read aside: a block is kept only for values other than the defaults
		Settings read;
		block.ReadU32( read.type );
		block.Read( read.isConvex );
		block.ReadF32( read.volume );
		block.ReadF32( read.mass );
		block.ReadF32( read.staticFriction );
		block.ReadF32( read.dynamicFriction );
		block.ReadF32( read.restitution );
		block.ReadVector3( read.linearVelocity );
		block.ReadVector3( read.angularVelocity );
		if ( !settings && AllZeroBits( read.type, read.isConvex, read.volume, read.mass, read.staticFriction, read.dynamicFriction,
							  read.restitution, read.linearVelocity, read.angularVelocity ) ) {
			return;
		}
		if ( Settings *values = Writable() ) {
			read.models = std::move( values->models );
			*values = std::move( read );
		} else {
			block.Fail();
		}
		return;
	}
	case kChunkModels: {
		if ( settings ) {
			settings->models.Clear();
		}
		uint64_t count = 0;
		if ( !block.ReadU64( count ) || count == 0 ) {
			return;
		}
		VList<VPhysicsModel> read;
		for ( uint64_t i = 0; i < count && block.IsOk(); ++i ) {
			VPhysicsModel model;
			model.Read( block );
			if ( block.IsOk() ) {
				read.PushBack( model );
			}
		}
		if ( read.GetCount() == 0 ) {
			return;
		}
		if ( Settings *values = Writable() ) {
			values->models = std::move( read );
		} else {
			block.Fail();
		}
		return;
	}
	default:
		// a newer version's values: passed over, and noted as every reader notes them, since a
		// save of the object drops them
		block.SkipChunk();
		return;
	}
}

void VPhysicsObj::SaveChunks( VDataBlock &block ) {
	const Settings &values = Values();
	if ( blocks.ShouldSaveBlock( kChunkData ) ) {
		// The chunk goes out in one write: every transform object of a map writes it.
		uint8_t data[49];
		uint8_t *at = data;
		const auto put = [&at]( const auto &value ) {
			std::memcpy( at, &value, sizeof( value ) );
			at += sizeof( value );
		};
		put( values.type );
		put( values.isConvex );
		put( values.volume );
		put( values.mass );
		put( values.staticFriction );
		put( values.dynamicFriction );
		put( values.restitution );
		put( values.linearVelocity );
		put( values.angularVelocity );
		assert( at == data + sizeof( data ) );
		block.WriteChunk( kChunkData, data );
	}
	if ( values.models.GetCount() != 0 && blocks.ShouldSaveBlock( kChunkModels ) && block.BeginChunk( kChunkModels ) ) {
		block.WriteU64( values.models.GetCount() );
		for ( const VList<VPhysicsModel>::Node *node = values.models.GetFirst(); node != nullptr; node = node->next ) {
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
