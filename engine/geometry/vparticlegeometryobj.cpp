#include "engine/geometry/vparticlegeometryobj.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "engine/render/vrenderer.h"
#include "engine/world/vworld_services.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/logs/vlog.h"

namespace VGE {

static_assert( sizeof( VParticleGeometryObj::Particle ) == 16, "a particle record is 16 bytes" );

namespace {

// clang-format off
const VVector3nrf kParked( VParticleGeometryObj::kParkedCoordinate, VParticleGeometryObj::kParkedCoordinate,
						   VParticleGeometryObj::kParkedCoordinate );
// clang-format on

int32_t DrawFromLibrary() {
	return std::rand();
}

void StorePosition( float *positions, uint64_t index, const VVector3nrf &value ) {
	float *at = positions + index * 3;
	at[0] = value.x;
	at[1] = value.y;
	at[2] = value.z;
}

} // namespace

VParticleGeometryObj::VParticleGeometryObj( VWeakRef<VWorld> world )
	: VWorld_Keeper( world ), VMGeometryObj( world ), random( RandomSource::FromFunction( &DrawFromLibrary ) ) {
}

VParticleGeometryObj::~VParticleGeometryObj() {
	particles.Release();
	ReturnParticles();
}

// Gives the world back the particles of the pool that went.
void VParticleGeometryObj::ReturnParticles() {
	if ( takenParticles == 0 ) {
		return;
	}
	if ( const VStrongRef<VWorld_Services> world = GetWorldServices(); world.IsValid() ) {
		world->ReturnParticles( takenParticles );
	}
	takenParticles = 0;
}

uint64_t VParticleGeometryObj::GetParticleCount() {
	return GetLocked( particleCount );
}

void VParticleGeometryObj::SetParticleCount( uint64_t count ) {
	SetSetting( particleCount, count );
}

uint64_t VParticleGeometryObj::GetActiveParticleCount() {
	return GetLocked( activeParticleCount );
}

void VParticleGeometryObj::SetActiveParticleCount( uint64_t count ) {
	SetSetting( activeParticleCount, count );
}

VVector2nrf VParticleGeometryObj::GetEmitterSize() {
	return GetLocked( emitterSize );
}

void VParticleGeometryObj::SetEmitterSize( const VVector2nrf &size ) {
	SetSetting( emitterSize, size );
}

float VParticleGeometryObj::GetMinLife() {
	return GetLocked( minLife );
}

void VParticleGeometryObj::SetMinLife( float seconds ) {
	SetSetting( minLife, seconds );
}

float VParticleGeometryObj::GetMaxLife() {
	return GetLocked( maxLife );
}

void VParticleGeometryObj::SetMaxLife( float seconds ) {
	SetSetting( maxLife, seconds );
}

float VParticleGeometryObj::GetMinSpeed() {
	return GetLocked( minSpeed );
}

void VParticleGeometryObj::SetMinSpeed( float unitsPerSecond ) {
	SetSetting( minSpeed, unitsPerSecond );
}

float VParticleGeometryObj::GetMaxSpeed() {
	return GetLocked( maxSpeed );
}

void VParticleGeometryObj::SetMaxSpeed( float unitsPerSecond ) {
	SetSetting( maxSpeed, unitsPerSecond );
}

void VParticleGeometryObj::SetRandomSource( RandomSource source ) {
	VMutexLock hold( GetLock() );
	random = source.IsSet() ? std::move( source ) : RandomSource::FromFunction( &DrawFromLibrary );
}

VStrongRef<VParticleGeometryObj::Particle[]> VParticleGeometryObj::GetParticles() {
	return GetLocked( particles );
}

// Any change of a setting restarts the emitter: every particle parked with life 0.
template <typename T>
void VParticleGeometryObj::SetSetting( T &field, const T &value ) {
	VMutexLock hold( GetLock() );
	field = value;
	RebuildParticles();
	NotifyChanged();
}

void VParticleGeometryObj::ResetSettings() {
	particleCount = 0;
	activeParticleCount = 10;
	emitterSize = VVector2nrf( 0.0f, 0.0f );
	minLife = 1.0f;
	maxLife = 5.0f;
	minSpeed = 0.1f;
	maxSpeed = 1.0f;
}

// The pool and the mesh's positions are made here and nowhere else, so a step allocates
// nothing. A pool over the size limit, or one that cannot be made, leaves no particles. The
// positions are parked under the mesh's lock before a renderer can read the new mesh.
void VParticleGeometryObj::RebuildParticles() {
	VMutexLock hold( GetLock() );
	localBoundsDirty = 1;
	MarkTransformDirty();
	particles.Release();
	ReturnParticles();
	if ( particleCount == 0 ) {
		return;
	}
	if ( particleCount > kMaxParticleBytes / sizeof( Particle ) ) {
		VLOG( 3, u"Particle system %s: %llu particles are more than it can hold.", GetName(),
			static_cast<unsigned long long>( particleCount ) );
		return;
	}
	// Checked before anything is allocated: a map of many emitters at the largest pool asked for
	// over a gigabyte each. An object outside a world has no budget to keep.
	const VStrongRef<VWorld_Services> world = GetWorldServices();
	if ( world.IsValid() ) {
		if ( !world->TakeParticles( particleCount ) ) {
			VLOG( 3, u"Particle system %s: %llu particles are more than the world's particles left allow (%llu in all).", GetName(),
				static_cast<unsigned long long>( particleCount ), static_cast<unsigned long long>( VWorld_Services::kMaxParticles ) );
			return;
		}
		takenParticles = particleCount;
	}
	Particle *pool = new ( std::nothrow ) Particle[particleCount]();
	if ( pool == nullptr ) {
		VLOG( 3, u"Particle system %s: no memory for %llu particles.", GetName(), static_cast<unsigned long long>( particleCount ) );
		ReturnParticles();
		return;
	}
	particles.Reset( pool );
	VMutexLock holdMesh( GetMeshLock() );
	SetVertexCount( particleCount );
	const FloatArray positions = GetPositions();
	if ( !positions.IsValid() || GetVertexCount() < particleCount ) {
		VLOG( 3, u"Particle system %s: no memory for the mesh of %llu particles.", GetName(),
			static_cast<unsigned long long>( particleCount ) );
		particles.Release();
		ReturnParticles();
		return;
	}
	for ( uint64_t i = 0; i < particleCount; ++i ) {
		StorePosition( positions.Get(), i, kParked );
	}
}

// (draw % 1000) / 1000 of the way from low to high, in double precision: 1000 steps from low up
// to just below high.
float VParticleGeometryObj::RandomRange( float low, float high ) {
	const double fraction = static_cast<double>( random() % 1000 ) / 1000.0;
	return static_cast<float>( fraction * ( static_cast<double>( high ) - low ) + low );
}

// Straight down, tilted by up to 45 degrees along each emitter axis.
VVector3nrf VParticleGeometryObj::GetRandomVelocity() {
	const float y = static_cast<float>( static_cast<double>( random() % 1000 ) / 1000.0 * 2.0 - 1.0 );
	const float x = static_cast<float>( static_cast<double>( random() % 1000 ) / 1000.0 * 2.0 - 1.0 );
	return VVector3nrf( x, y, -1.0f ).Normalized() * RandomRange( minSpeed, maxSpeed );
}

VVector3nrf VParticleGeometryObj::GetRandomEmitterOffset() {
	VVector3nrf offset( 0.0f, 0.0f, 0.0f );
	if ( emitterSize.x != 0.0f ) {
		offset.x += RandomRange( -emitterSize.x / 2, emitterSize.x / 2 );
	}
	if ( emitterSize.y != 0.0f ) {
		offset.y += RandomRange( -emitterSize.y / 2, emitterSize.y / 2 );
	}
	return offset;
}

// Ageing moves the living and parks the dead; emission then gives birth in pool order until the
// active count is alive. A particle that died during the step is reborn with the rest of the
// step as its first flight. A rebirth that does not outlive its first flight is not tried again
// in the same step (a life range at or below 0 would otherwise never end the step): the particle
// stays parked and waits for the next one. A mesh that lost its positions meanwhile (a reset or
// a mesh command) is rebuilt instead of written.
void VParticleGeometryObj::UpdateParticles( float seconds ) {
	{
		VMutexLock hold( GetLock() );
		if ( !particles.IsValid() || particleCount == 0 ) {
			return;
		}
		VMutexLock holdMesh( GetMeshLock() );
		const FloatArray positionArray = GetPositions();
		if ( !positionArray.IsValid() || GetVertexCount() < particleCount ) {
			RebuildParticles();
			return;
		}
		float *positions = positionArray.Get();
		Particle *pool = particles.Get();

		uint64_t alive = 0;
		for ( uint64_t i = 0; i < particleCount; ++i ) {
			Particle &particle = pool[i];
			if ( particle.life < 0.0f ) {
				particle.life = 0.0f;
			} else if ( particle.life > 0.0f ) {
				particle.life -= seconds;
				if ( particle.life > 0.0f ) {
					float *at = positions + i * 3;
					at[0] += seconds * particle.velocity.x;
					at[1] += seconds * particle.velocity.y;
					at[2] += seconds * particle.velocity.z;
					++alive;
				} else if ( particle.life < 0.0f ) {
					StorePosition( positions, i, kParked );
				}
			}
		}

		if ( minLife != 0.0f || maxLife != 0.0f ) {
			for ( uint64_t i = 0; i < particleCount && alive < activeParticleCount; ++i ) {
				Particle &particle = pool[i];
				if ( particle.life > 0.0f ) {
					continue;
				}
				const float elapsed = particle.life < 0.0f ? -particle.life : seconds;
				particle.life = RandomRange( minLife, maxLife );
				particle.velocity = GetRandomVelocity();
				particle.life -= elapsed;
				if ( particle.life < 0.0f ) {
					StorePosition( positions, i, kParked );
					continue;
				}
				StorePosition( positions, i, GetRandomEmitterOffset() + particle.velocity * elapsed );
				++alive;
			}
		}
	}
	RefreshParticleRenderingObjs();
}

// Only contexts that already hold a GPU copy of the mesh are asked to update it; the others
// make theirs when they first draw the object.
void VParticleGeometryObj::RefreshParticleRenderingObjs() {
	VWorld_Services::RunRendererWalk( GetWorldServices(), VStrongRef<VMeshObj>( LockSelf() ), &VRenderer::RefreshRenderingObjs<VMeshObj> );
}

// Every particle stays inside: a particle flies at most max speed x max life from a point of
// the emitter rectangle.
void VParticleGeometryObj::ResetBounds() {
	VMutexLock hold( GetLock() );
	const float reach = maxSpeed * maxLife;
	localBounds = VBoundingBox(
		VVector3nrf( 0.0f, 0.0f, 0.0f ), VVector3nrf( reach + emitterSize.x + 1.0f, reach + emitterSize.y + 1.0f, reach + 1.0f ) );
}

// The settings are copied and the copy gets a pool and mesh of its own: the geometry copy may
// share the source's position array, which the source's steps write in place.
bool VParticleGeometryObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	if ( !VMGeometryObj::CopyFrom( options, source ) ) {
		return false;
	}
	const bool copied = CopyLevel<VParticleGeometryObj>( source, [this]( const VParticleGeometryObj &other ) {
		particleCount = other.particleCount;
		activeParticleCount = other.activeParticleCount;
		emitterSize = other.emitterSize;
		minLife = other.minLife;
		maxLife = other.maxLife;
		minSpeed = other.minSpeed;
		maxSpeed = other.maxSpeed;
	} );
	if ( copied ) {
		RebuildParticles();
	}
	return copied;
}

// The settings go back to their defaults too, so a file without the settings block loads them.
bool VParticleGeometryObj::Reset() {
	VMGeometryObj::Reset();
	ResetSettings();
	particles.Release();
	return true;
}

bool VParticleGeometryObj::IsBlockKnown( uint64_t id ) {
	return id != ChunkMesh;
}

void VParticleGeometryObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VMGeometryObj::LoadBlock( id, block );
	if ( block.IsOk() && id == ChunkParticleSettings ) {
		block.ReadU64( particleCount );
		block.ReadU64( activeParticleCount );
		block.ReadF32( emitterSize.x );
		block.ReadF32( emitterSize.y );
		block.ReadF32( minLife );
		block.ReadF32( maxLife );
		block.ReadF32( minSpeed );
		block.ReadF32( maxSpeed );
	}
}

void VParticleGeometryObj::OnLoadEnd( bool ok ) {
	VMGeometryObj::OnLoadEnd( ok );
	if ( ok ) {
		RebuildParticles();
	}
}

bool VParticleGeometryObj::ShouldSaveBlock( uint64_t id ) {
	return id != ChunkMesh;
}

void VParticleGeometryObj::SaveBlocks( VDataBlock &block ) {
	VMGeometryObj::SaveBlocks( block );
	SaveChunk( block, ChunkParticleSettings, [&] {
		block.WriteU64( particleCount );
		block.WriteU64( activeParticleCount );
		block.WriteF32( emitterSize.x );
		block.WriteF32( emitterSize.y );
		block.WriteF32( minLife );
		block.WriteF32( maxLife );
		block.WriteF32( minSpeed );
		block.WriteF32( maxSpeed );
	} );
}

} // namespace VGE
