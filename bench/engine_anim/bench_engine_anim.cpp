// Controller evaluation and the per-frame animation path.
//   RotationTcb/Evaluate: 1,000,000 evaluations of a TCB rotation controller at spread times
//     (key lookup, two axis-angle conversions and a blend), against a std::map lookup of the
//     same keys with the same blend (Baseline_MapLerp).
//   Frame/AnimatedObjects: one frame of N objects, each with a TCB position, a Bezier rotation
//     and a linear scale controller under a transform link, advanced through the object's
//     playing self animation, and the delivery of the change events that the new local
//     matrices post (as the next world update delivers them); Frame/ControllersOnly evaluates the same controllers without
//     links, animations or matrices. Reported per object.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "engine/anim/vcontrollerlink.h"
#include "engine/anim/vcontrollerrotationbezier.h"
#include "engine/anim/vcontrollerrotationtcb.h"
#include "engine/anim/vcontrollervector3nrflinear.h"
#include "engine/anim/vcontrollervector3nrftcb.h"
#include "engine/base/vwellknownnames.h"
#include "engine/scene/vtransformobj.h"
#include "engine/world/vworld.h"

using namespace VGE;

namespace {

// Key times run 0, 10, ... 630, while SpreadTimes covers 0 up to 640, so about one time in 64
// falls past the last key and takes the path with nothing to blend towards.
constexpr uint32_t kKeys = 64;
constexpr uint32_t kKeySpacing = 10;

// The axis is z and the fourth component is the angle, the form Baseline_MapLerp passes to
// FromAxisAngle. Only Value is set, so the other members of the key keep whatever its constructor
// gives them.
VValueRotationTCB TcbKey( uint32_t i ) {
	VValueRotationTCB key;
	key.Value = VVector4nrf( 0.0f, 0.0f, 1.0f, 0.1f * static_cast<float>( i ) );
	return key;
}

// Neighbouring times are 7.31 apart, less than one key gap, so each lookup lands in the same
// interval as the last or in the next one until fmod wraps: index 88 gives 643.28, which becomes
// 3.28. Near the end of a million entries the products pass 7 million, where a float resolves only
// halves.
std::vector<float> SpreadTimes( size_t count ) {
	std::vector<float> times( count );
	for ( size_t i = 0; i < count; ++i ) {
		times[i] = std::fmod( static_cast<float>( i ) * 7.31f, static_cast<float>( kKeys * kKeySpacing ) );
	}
	return times;
}

void RotationTcb_Evaluate( benchmark::State &state ) {
	const VStrongRef<VControllerRotationTCB> c( new VControllerRotationTCB( VWeakRef<VWorld>() ) );
	for ( uint32_t i = 0; i < kKeys; ++i ) {
		c->Insert( i * kKeySpacing, TcbKey( i ) );
	}
	const std::vector<float> times = SpreadTimes( 1000000 );
	for ( auto _ : state ) {
		for ( float t : times ) {
			benchmark::DoNotOptimize( c->Evaluate( t ) );
		}
	}
	state.SetItemsProcessed( state.iterations() * static_cast<int64_t>( times.size() ) );
	// The inverted rate is seconds per evaluation, which the console prints with an SI prefix: 50
	// ns shows as 50n.
	state.counters["ns_per_eval"] = benchmark::Counter(
		static_cast<double>( state.iterations() * times.size() ), benchmark::Counter::kIsRate | benchmark::Counter::kInvert );
}

void Baseline_MapLerp( benchmark::State &state ) {
	std::map<uint32_t, VValueRotationTCB> keys;
	for ( uint32_t i = 0; i < kKeys; ++i ) {
		keys[i * kKeySpacing] = TcbKey( i );
	}
	const std::vector<float> times = SpreadTimes( 1000000 );
	for ( auto _ : state ) {
		for ( float t : times ) {
			// Truncating the time cannot change the interval, because the keys are whole numbers.
			// For t = 25.6, upper_bound( 25 ) finds key 30, the one before it is 20, and the blend
			// weight is 5.6 / 10 = 0.56. The key at 0 guarantees that std::prev has an entry to
			// return, as no time is negative.
			const uint32_t k = static_cast<uint32_t>( t );
			auto after = keys.upper_bound( k );
			auto at = std::prev( after );
			VQuaternionnrf a, b;
			a.FromAxisAngle( at->second.Value );
			// Times from 630 on have no following key, so the last rotation is held and after must
			// not be dereferenced.
			if ( after == keys.end() ) {
				benchmark::DoNotOptimize( a );
				continue;
			}
			b.FromAxisAngle( after->second.Value );
			benchmark::DoNotOptimize(
				a.Lerp( ( t - static_cast<float>( at->first ) ) / static_cast<float>( after->first - at->first ), b ) );
		}
	}
	state.SetItemsProcessed( state.iterations() * static_cast<int64_t>( times.size() ) );
	state.counters["ns_per_eval"] = benchmark::Counter(
		static_cast<double>( state.iterations() * times.size() ), benchmark::Counter::kIsRate | benchmark::Counter::kInvert );
}

struct Scene {
	// Declared first, so the world exists before the constructor body uses it and this reference
	// to it is dropped after those to the objects and controllers.
	VStrongRef<VWorld> world{ new VWorld( VString( "/tmp/velmor-anim-bench" ), {}, {} ) };
	std::vector<VStrongRef<VTransformObj>> objects;
	std::vector<VStrongRef<VController>> position, rotation, scale;

	explicit Scene( size_t count ) {
		for ( size_t i = 0; i < count; ++i ) {
			// The raw pointers keep the concrete types that Insert needs. The strong references
			// stored just below own the controllers and keep these pointers valid for the rest of
			// the loop body.
			VControllerVector3nrfTCB *pos = new VControllerVector3nrfTCB_Translate( VWeakRef<VWorld>( world ) );
			VControllerRotationBezier *rot = new VControllerRotationBezier( VWeakRef<VWorld>( world ) );
			VControllerVector3nrfLinear *scl = new VControllerVector3nrfLinear_Scale( VWeakRef<VWorld>( world ) );
			position.emplace_back( pos );
			rotation.emplace_back( rot );
			scale.emplace_back( scl );
			for ( uint32_t k = 0; k < 8; ++k ) {
				VValueVector3nrfTCB p;
				p.Value = VVector3nrf( static_cast<float>( k ), static_cast<float>( i % 13 ), 1.0f );
				pos->Insert( k * 30, p );
				// Sine and cosine of the same angle keep the quaternion at unit length; with half
				// angles of 0.05 * k, neighbouring keys are 0.1 radians apart about z.
				rot->Insert( k * 30, VQuaternionnrf( 0.0f, 0.0f, std::sin( 0.05f * k ), std::cos( 0.05f * k ) ) );
				scl->Insert( k * 30, VVector3nrf( 1.0f + 0.1f * k, 1.0f, 1.0f ) );
			}
			for ( VController *c :
				{ static_cast<VController *>( pos ), static_cast<VController *>( rot ), static_cast<VController *>( scl ) } ) {
				// 210 is the time of the last key, 7 * 30, so the interval covers exactly the
				// keyed range.
				c->SetTimes( 0, 210, 0 );
				c->SetTimeScale( 30.0f );
			}
			const VStrongRef<VTransformObj> obj( new VTransformObj( VWeakRef<VWorld>( world ) ) );
			obj->SetController( VControllerLink::TypePos, position.back() );
			obj->SetController( VControllerLink::TypeRotation, rotation.back() );
			obj->SetController( VControllerLink::TypeScale, scale.back() );
			obj->AddAnimation( Animation_Self );
			obj->PlayAnimation( Animation_Self, 1.0f );
			objects.push_back( obj );
		}
	}
};

void Frame_AnimatedObjects( benchmark::State &state ) {
	Scene scene( static_cast<size_t>( state.range( 0 ) ) );
	for ( auto _ : state ) {
		for ( const VStrongRef<VTransformObj> &obj : scene.objects ) {
			obj->AdvanceAnimations( 1.0f / 60.0f );
		}
		// each new local matrix posts the object-changed event; the next update delivers them
		scene.world->RunDeferredEvents();
	}
	// One iteration advances every object, so the total is iterations times objects: a frame of 5
	// ms over 10,000 objects reads 500n.
	state.counters["ns_per_object"] = benchmark::Counter(
		static_cast<double>( state.iterations() * scene.objects.size() ), benchmark::Counter::kIsRate | benchmark::Counter::kInvert );
}

void Frame_ControllersOnly( benchmark::State &state ) {
	Scene scene( static_cast<size_t>( state.range( 0 ) ) );
	float time = 0.0f;
	for ( auto _ : state ) {
		// The step of 0.5 equals the time scale of 30 times the 1/60 s frame of
		// Frame_AnimatedObjects. It wraps at the last key, so a cycle takes 420 frames.
		time = std::fmod( time + 0.5f, 210.0f );
		for ( size_t i = 0; i < scene.objects.size(); ++i ) {
			// The casts are unchecked and rely on Scene filling each vector with one kind of
			// controller, at the same index as its object.
			benchmark::DoNotOptimize( static_cast<VControllerVector3nrf *>( scene.position[i].Get() )->Evaluate( time ) );
			benchmark::DoNotOptimize( static_cast<VControllerRotation *>( scene.rotation[i].Get() )->Evaluate( time ) );
			benchmark::DoNotOptimize( static_cast<VControllerVector3nrf *>( scene.scale[i].Get() )->Evaluate( time ) );
		}
	}
	state.counters["ns_per_object"] = benchmark::Counter(
		static_cast<double>( state.iterations() * scene.objects.size() ), benchmark::Counter::kIsRate | benchmark::Counter::kInvert );
}

} // namespace

BENCHMARK( RotationTcb_Evaluate )->Unit( benchmark::kMillisecond );
BENCHMARK( Baseline_MapLerp )->Unit( benchmark::kMillisecond );
// The argument is the object count, which reaches the benchmark as state.range( 0 ).
BENCHMARK( Frame_AnimatedObjects )->Arg( 10000 )->Arg( 100000 )->Unit( benchmark::kMillisecond );
BENCHMARK( Frame_ControllersOnly )->Arg( 10000 )->Arg( 100000 )->Unit( benchmark::kMillisecond );

BENCHMARK_MAIN();
