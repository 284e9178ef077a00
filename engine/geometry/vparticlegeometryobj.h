#pragma once
// An emitter of particles: particles start at random points of a rectangle in the object's XY
// plane, fly downward (towards -Z) in a randomly tilted direction at a random speed, live for a
// random time and are reborn while fewer than the wanted number are alive. The object's own mesh
// holds one point a particle; a particle that is not alive is parked far away, so the mesh keeps
// its size. The emitter moves only when UpdateParticles is called.
//
// The settings are saved in their own block and copied; the particles and their mesh are never
// saved: loading, copying and every setter restart the emitter with all particles parked.
// Random numbers come from a source the object holds (the C library's rand() unless replaced),
// so a caller can fix the sequence.
//
// Lock order: the object's own lock, then the mesh's. A step holds both while it writes the
// positions the renderer reads.
#include <cstdint>

#include "engine/geometry/vmgeometryobj.h"
#include "vcore/delegates/vdelegate.h"
#include "vcore/maths/vmathvector.h"

namespace VGE {

// clang-format off
class VParticleGeometryObj : public VMGeometryObj {
public:
	VGE_CLASS_ID( VParticleGeometryObj )

	enum : uint64_t { ChunkParticleSettings = 110 };

	// One particle: seconds left (0 waiting, below 0 died during the running step by that much)
	// and its velocity.
	struct Particle {
		float				life;
		VVector3nrf			velocity;
	};

	using RandomSource = VDelegate<int32_t()>;     // a non-negative number a call

	static constexpr float	kParkedCoordinate = 990000.0f;         // every coordinate of a parked particle
	static constexpr uint64_t kMaxParticleBytes = 0xFFFFFFF;       // the largest particle pool

	explicit				VParticleGeometryObj( VWeakRef<VWorld> world );
							~VParticleGeometryObj() override;

	// settings; every setter restarts the emitter and posts the change
	uint64_t				GetParticleCount();
	void					SetParticleCount( uint64_t count );
	uint64_t				GetActiveParticleCount();
	void					SetActiveParticleCount( uint64_t count );
	VVector2nrf				GetEmitterSize();
	void					SetEmitterSize( const VVector2nrf &size );
	float					GetMinLife();
	void					SetMinLife( float seconds );
	float					GetMaxLife();
	void					SetMaxLife( float seconds );
	float					GetMinSpeed();
	void					SetMinSpeed( float unitsPerSecond );
	float					GetMaxSpeed();
	void					SetMaxSpeed( float unitsPerSecond );

	void					SetRandomSource( RandomSource source ); // an empty source restores rand()
	VStrongRef<Particle[]>	GetParticles();                          // the pool, shared; empty without particles

	virtual void			UpdateParticles( float seconds );        // one step of the simulation
	void					ResetBounds() override;                  // the box every particle of a life stays in

	// persistence steps
	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	bool					IsBlockKnown( uint64_t id ) override;    // the mesh block is skipped
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					OnLoadEnd( bool ok ) override;
	bool					ShouldSaveBlock( uint64_t id ) override; // never the mesh block
	void					SaveBlocks( VDataBlock &block ) override;

private:
	template <typename T>
	void					SetSetting( T &field, const T &value );
	void					ResetSettings();
	void					RebuildParticles();                      // a new pool and mesh, every particle parked
	void					ReturnParticles();                       // what the pool took of the world's particles
	void					RefreshParticleRenderingObjs();          // contexts holding a GPU copy of the mesh update it
	float					RandomRange( float low, float high );
	VVector3nrf				GetRandomVelocity();
	VVector3nrf				GetRandomEmitterOffset();

	uint64_t				particleCount = 0;
	uint64_t				activeParticleCount = 10;
	VVector2nrf				emitterSize{ 0.0f, 0.0f };
	float					minLife = 1.0f;
	float					maxLife = 5.0f;
	float					minSpeed = 0.1f;
	float					maxSpeed = 1.0f;
	VStrongRef<Particle[]>	particles;
	uint64_t				takenParticles = 0;                     // of the world's particles, for the pool
	RandomSource			random;
};
// clang-format on

} // namespace VGE
