#pragma once
// Bounded waits for tests: a condition polled until it holds or the limit passes. A wait that
// must time out (to show another thread stays blocked) uses a short limit and expects false.
#include <chrono>
#include <thread>

namespace VGE::Test {

// true as soon as the condition holds; false when it still does not after the limit
template <typename Condition>
bool WaitUntil( Condition condition, std::chrono::milliseconds limit = std::chrono::seconds( 30 ) ) {
	const auto deadline = std::chrono::steady_clock::now() + limit;
	while ( !condition() ) {
		if ( std::chrono::steady_clock::now() >= deadline ) {
			return false;
		}
		// a short sleep, not a yield: spinning would take the core the awaited thread needs
		std::this_thread::sleep_for( std::chrono::microseconds( 200 ) );
	}
	return true;
}

// The time limit of a loop that does steps of its own until another thread has caught up with
// them: how many steps that takes says nothing on a loaded machine, so the loop ends on time.
class Deadline {
public:
	explicit Deadline( std::chrono::milliseconds limit = std::chrono::seconds( 30 ) ) : end( std::chrono::steady_clock::now() + limit ) {}
	bool Passed() const { return std::chrono::steady_clock::now() >= end; }

private:
	std::chrono::steady_clock::time_point end;
};

// how long a wait that must time out lasts: long enough for a thread that is not blocked to
// get through, even on a loaded machine or under emulation
inline constexpr std::chrono::milliseconds kBlockedFor{ 200 };

} // namespace VGE::Test
