#pragma once
// A named animation of a scene object: a clock, the (target object, link) entries it drives,
// a state (0 stopped, 2 playing) and a speed that multiplies the frame time. The scene object
// makes it, fills it and advances it once per world update under its own lock; the animation
// itself has no lock.
#include <cstdint>

#include "engine/anim/vanimationclock.h"
#include "engine/anim/vcontrollerlink.h"
#include "vcore/containers/vlist.h"
#include "vcore/refs/vmemoryallocator.h"

namespace VGE {

struct VAnimationEntry {
	VWeakRef<VGeneralObj> target;	  // the object the link drives
	VStrongRef<VControllerLink> link; // never empty
};

class VAnimation : public VMemoryAllocator {
public:
	enum : int32_t {
		Stopped = 0,
		Playing = 2
	};

	void SetSelf( VWeakRef<VAnimation> self ) { this->self = static_cast<VWeakRef<VAnimation> &&>( self ); }
	// clang-format off
	void					AddLink( VWeakRef<VGeneralObj> target, VStrongRef<VControllerLink> link ); // widens the clock, appends
	void					Advance( float seconds );                      // one frame while playing
	void					Play( float newSpeed );                        // restarts, endless, unless already playing

	// clang-format on
	void Stop() { state = Stopped; }
	// The object whose links it plays when that is not the animated object's own tree (a
	// complex object): kept alive, so that it stays registered while something plays it.
	void SetSource( VStrongRef<VGeneralObj> object ) { source = static_cast<VStrongRef<VGeneralObj> &&>( object ); }
	const VStrongRef<VGeneralObj> &GetSource() const { return source; }

	VAnimationClock &GetClock() { return clock; }
	const VList<VAnimationEntry> &GetEntries() const { return entries; }
	int32_t GetState() const { return state; }
	float GetSpeed() const { return speed; }

	// clang-format off
private:
	VWeakRef<VAnimation>	self;
	VAnimationClock			clock;
	VList<VAnimationEntry>	entries;
	VStrongRef<VGeneralObj>	source;
	int32_t					state = Stopped;
	float					speed = 1.0f;
};
// clang-format on

} // namespace VGE
