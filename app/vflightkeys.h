#pragma once
// The time each flight key is held between two updates of a world, from its press to its
// release as the key events tell them. A loaded machine draws a frame in a good part of a
// second and handles the keys only between frames, so which keys are down at an update says
// little of how long they were held since the one before: a key handled a frame late would turn
// the view a frame too far, and one pressed and let go between two updates not at all. The
// game modules and the editor's free look fly their cameras by these times.
#include <array>
#include <cstdint>

#include "engine/base/vinputobj.h"
#include "engine/base/vmsghandler.h"
#include "vcore/delegates/vdelegate.h"

namespace VGE::ModControls {

// clang-format off
class VFlightKeys {
public:
	using Clock = VDelegate<uint64_t()>; // milliseconds
	static constexpr size_t	kKeyCount = 9;                       // Shift first, as the controls list them

	void					SetClock( Clock clock );             // tests step the keys' time; empty: the monotonic clock
	void					Track( const VMsgHandler::Source &source, uint16_t key, bool down ); // a press or release; only flight keys count
	// At an update: counts the held keys up to now, takes which are down from the input (a key
	// whose press was not seen counts from now, one the input let go of no longer counts) and
	// starts the next count. True when a flight key or Shift is down.
	bool					Take( const VInputObj *input );
	float					SecondsOf( uint16_t key ) const;     // what the last Take counted of a key, Shift's four times in it

private:
	uint64_t				Now() const;
	int64_t					KeyTime( const VMsgHandler::Source &source ); // the key event's, on the window system's clock
	void					CountTo( int64_t time );             // adds the time from the last count to then

	Clock					clock;
	int64_t					heldSince = 0;                  // the last count, on the window system's clock
	int64_t					keyClockLag = 0;                // the clock's milliseconds less the window system's, the least seen
	uint64_t				lastKeyTime = 0;                // the last key event's time; 0 before the first
	std::array<bool, kKeyCount>		down{};
	std::array<int64_t, kKeyCount>	held{};                 // milliseconds since the last update; less than 0 to take back
	std::array<int64_t, kKeyCount>	shifted{};              // the part of that with Shift held
	std::array<float, kKeyCount>	counted{};              // seconds, as the last update took them
};
// clang-format on

} // namespace VGE::ModControls
