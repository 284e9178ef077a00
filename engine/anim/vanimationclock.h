#pragma once
// The playback clock of a named animation, in seconds. It runs from start towards end; on
// reaching end it wraps by the span (endless when loops is negative) or uses up passes, and a
// finished clock (loops 0) stays at end.
#include <cstdint>

namespace VGE {

// clang-format off
struct VAnimationClock {
	int32_t					loops = 0;          // 0 finished, below 0 endless, above 0 passes left
	float					start = 0.0f;
	float					end = 0.0f;
	float					time = 0.0f;        // handed to the links

	bool					Advance( float seconds, float speed );  // false when finished (and not moved)
};
// clang-format on

} // namespace VGE
