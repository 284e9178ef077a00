#pragma once
// Listener of the log: receives every record written by a thread that has an open log. It runs
// on the writing thread with the log manager's lock held, so it must not log itself and must
// hand the text to its own thread when it needs one.
#include <cstdint>

namespace VGE {

class VString;

// clang-format off
class VLogRedirect {
public:
	virtual					~VLogRedirect() = default;
	virtual void			OnLog( uint8_t level, const VString &text ) = 0;
};
// clang-format on

} // namespace VGE
