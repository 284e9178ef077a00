#include "app/vflightkeys.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/vmodcontrols.h"
#include "engine/render/vrenderingcontext.h"
#include "vcore/logs/vcore.h"

namespace VGE::ModControls {

namespace {

static_assert( std::size( kFlightKeys ) == VFlightKeys::kKeyCount );

int FlightIndex( uint16_t key ) {
	for ( size_t i = 0; i < std::size( kFlightKeys ); ++i ) {
		if ( kFlightKeys[i] == key ) {
			return static_cast<int>( i );
		}
	}
	return -1;
}

} // namespace

void VFlightKeys::SetClock( Clock value ) {
	clock = std::move( value );
	heldSince = static_cast<int64_t>( Now() ) - keyClockLag;
}

uint64_t VFlightKeys::Now() const {
	return clock.IsSet() ? clock() : GetMonotonicMilliseconds();
}

// A key event says when its key went down or up, on the window system's clock; the holds are
// counted on that clock, so a press or release handled only after the frame that was being
// drawn still counts from when it happened. This process's clock, which times the updates, is
// read on it through the least lag yet seen between an event's time and its handling: an
// update is never counted past the present that way, though it may be counted past a release
// still waiting to be handled (Track takes that time back). An event without a time counts as
// handled. A window system's clock that goes back (its 32 bits wrap after 49 days, a new
// server starts again) is taken up afresh.
int64_t VFlightKeys::KeyTime( const VMsgHandler::Source &source ) {
	const int64_t now = static_cast<int64_t>( Now() );
	const VStrongRef<VGeneralObj> sender = source.Lock();
	const auto *view = dynamic_cast<const VRenderingContext *>( sender.Get() );
	const uint64_t stamp = view != nullptr ? view->GetKeyEventTime() : 0;
	if ( stamp == 0 ) {
		return now - keyClockLag;
	}
	const int64_t lag = now - static_cast<int64_t>( stamp );
	if ( lastKeyTime == 0 || stamp < lastKeyTime ) {
		heldSince += keyClockLag - lag; // the same moment, read on the new clock
		keyClockLag = lag;
	} else {
		keyClockLag = std::min( keyClockLag, lag );
	}
	lastKeyTime = stamp;
	return static_cast<int64_t>( stamp );
}

// The keys held since the last count count the time from it to then.
void VFlightKeys::CountTo( int64_t time ) {
	if ( time <= heldSince ) {
		return;
	}
	const int64_t span = time - heldSince;
	heldSince = time;
	for ( size_t i = 1; i < kKeyCount; ++i ) {
		if ( down[i] ) {
			held[i] += span;
			if ( down[0] ) {
				shifted[i] += span;
			}
		}
	}
}

// A press or release counts the held keys up to its time. One that an update has already been
// counted past changed its key that much before the count: the time is added for a press and
// taken back for a release (Shift's for the keys it sped up). A repeated press of a held key
// changes nothing.
void VFlightKeys::Track( const VMsgHandler::Source &source, uint16_t key, bool isDown ) {
	const int index = FlightIndex( key );
	if ( index < 0 ) {
		return;
	}
	const int64_t time = KeyTime( source );
	if ( time >= heldSince ) {
		CountTo( time );
	} else if ( down[index] != isDown ) {
		const int64_t early = isDown ? heldSince - time : time - heldSince;
		if ( index == 0 ) {
			for ( size_t i = 1; i < kKeyCount; ++i ) {
				shifted[i] += down[i] ? early : 0;
			}
		} else {
			held[index] += early;
			shifted[index] += down[0] ? early : 0;
		}
	}
	down[index] = isDown;
}

// Each key counts the time it was held since the update before, from its press to its release,
// and a key pressed and let go between two updates still counts at the next one; time counted
// past a release comes off at the next update, which turns the view back by it. Shift counts
// four times for the part of that time during which it was held too.
bool VFlightKeys::Take( const VInputObj *input ) {
	CountTo( static_cast<int64_t>( Now() ) - keyClockLag );
	if ( input != nullptr ) {
		for ( size_t i = 0; i < kKeyCount; ++i ) {
			down[i] = input->IsKeyDown( kFlightKeys[i] );
		}
	}
	for ( size_t i = 1; i < kKeyCount; ++i ) {
		const float plain = static_cast<float>( held[i] ) / 1000.0f;
		const float boosted = static_cast<float>( shifted[i] ) / 1000.0f;
		counted[i] = plain + ( kShiftFactor - 1.0f ) * boosted;
	}
	held.fill( 0 );
	shifted.fill( 0 );
	return std::find( down.begin(), down.end(), true ) != down.end();
}

float VFlightKeys::SecondsOf( uint16_t key ) const {
	const int index = FlightIndex( key );
	return index > 0 ? counted[static_cast<size_t>( index )] : 0.0f;
}

} // namespace VGE::ModControls
