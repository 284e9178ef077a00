#include "engine/anim/vanimation.h"

#include <utility>

namespace VGE {

void VAnimation::AddLink( VWeakRef<VGeneralObj> target, VStrongRef<VControllerLink> link ) {
	if ( !link.IsValid() ) {
		return;
	}
	link->ExtendClock( clock );
	entries.PushBack( VAnimationEntry{ std::move( target ), std::move( link ) } );
}

// A finished clock keeps its time at end, so a playing animation whose passes are used up
// applies its last pose every frame until it is stopped.
void VAnimation::Advance( float seconds ) {
	if ( state != Playing ) {
		return;
	}
	clock.Advance( seconds, speed );
	for ( VList<VAnimationEntry>::Node *node = entries.GetFirst(); node != nullptr; node = node->next ) {
		node->value.link->Update( node->value.target.Lock(), clock.time );
	}
}

void VAnimation::Play( float newSpeed ) {
	speed = newSpeed;
	if ( state != Playing ) {
		state = Playing;
		clock.loops = -1;
		clock.time = clock.start;
	}
}

} // namespace VGE
