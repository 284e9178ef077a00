#pragma once
// A deadline test on the monotonic clock: elapsed-time checks must not jump with the wall clock.
#include <cstdint>

namespace VGE {

class VTimeout {
public:
	void Disarm() { armed = false; }
	// clang-format off
	void					SetDeadline( int64_t deadlineMs, bool whileAhead ); // monotonic milliseconds
	void					SetFromNow( int64_t durationMs, bool whileAhead );  // deadline = now + duration

	// clang-format on
	bool IsArmed() const { return armed; }
	int64_t GetDeadline() const { return deadline; }

	// clang-format off
	// false when not armed; otherwise, with whileAhead set: the deadline is still ahead, else it has passed
	bool					IsExpired() const;
	bool					IsExpiredAt( uint64_t nowMs ) const;                 // the same test against a reading of another clock

private:
	bool					armed = false;
	bool					whileAhead = false;
	int64_t					deadline = 0;
};
// clang-format on

} // namespace VGE
