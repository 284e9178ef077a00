/*
 * Holds what the links share: the list of weak children, the widening of a clock to the key
 * ranges, and the helpers that apply a scalar curve to one axis. Seconds become key units by
 * multiplying with the controller's TimeScale just before Evaluate; ExtendClock goes the other way
 * with the inverse. Children are locked at each use, and dead ones are passed over.
 */
#include "engine/anim/vcontrollerlink.h"

#include <utility>

namespace VGE {

VControllerLink::VControllerLink( VWeakRef<VWorld> world, VStrongRef<VController> controller )
	: world( std::move( world ) ), controller( std::move( controller ) ) {
}

VControllerLink::~VControllerLink() = default;

uint64_t VControllerLink::GetParentTypeId() const {
	return ClassId();
}

// The base moves nothing. A child link does its work when its parent calls ApplyChannel, not
// through Update.
void VControllerLink::Update( VStrongRef<VGeneralObj>, float ) {
}

bool VControllerLink::AcceptsTarget( VStrongRef<VGeneralObj> target ) {
	return target.IsValid();
}

// The new child takes the place of a live child of the same type; entries whose links are gone
// are neither matched nor removed.
void VControllerLink::AddChildLink( VWeakRef<VControllerLink> child ) {
	const VStrongRef<VControllerLink> added = child.Lock();
	if ( !added.IsValid() ) {
		return;
	}
	const uint64_t type = added->GetClassId();
	for ( Node *node = GetFirst(); node != nullptr; node = node->next ) {
		const VStrongRef<VControllerLink> present = node->value.Lock();
		if ( present.IsValid() && present->GetClassId() == type ) {
			// Replacing in place keeps the child's position in the list, and so the order of the
			// visits. Appending instead would leave two links of one type, and two PosX links
			// would both add to the same axis.
			node->value = std::move( child );
			return;
		}
	}
	PushBack( std::move( child ) );
}

// Key times are unsigned, so a clock that starts at 0 keeps start 0 and gets the latest end.
// Comparisons with NaN change nothing.
void VControllerLink::ExtendClock( VAnimationClock &clock ) {
	if ( controller.IsValid() ) {
		// With a TimeScale of 30, keys 15 to 60 span 0.5 to 2 seconds: a clock of 0 to 0 keeps its
		// start and gets end 2.
		const float inverse = controller->GetInvTimeScale();
		const float first = static_cast<float>( controller->GetStartTime() ) * inverse;
		const float last = static_cast<float>( controller->GetEndTime() ) * inverse;
		if ( clock.start > first ) {
			clock.start = first;
		}
		if ( clock.start < 0.0f ) {
			clock.start = 0.0f;
		}
		if ( last > clock.end ) {
			clock.end = last;
		}
	}
	// Recursion also reaches the axis links below an Euler rotation link. The links must form a
	// tree, since a cycle would never end.
	for ( Node *node = GetFirst(); node != nullptr; node = node->next ) {
		const VStrongRef<VControllerLink> child = node->value.Lock();
		if ( child.IsValid() ) {
			child->ExtendClock( clock );
		}
	}
}

void VControllerLink::MultiplyComponents( VVector3nrf &into, const VVector3nrf &factors ) {
	into.x *= factors.x;
	into.y *= factors.y;
	into.z *= factors.z;
}

bool VControllerLink::AddToAxis( float time, VVector3nrf &into, int axis ) const {
	const VStrongRef<VControllernrf> curve = ControllerAs<VControllernrf>();
	if ( !curve.IsValid() ) {
		return false;
	}
	// The axis must be 0, 1 or 2. Adding to what is there lets several links contribute to one
	// component.
	into[axis] += curve->Evaluate( curve->GetTimeScale() * time );
	return true;
}

bool VControllerLink::MultiplyAxis( float time, VVector3nrf &into, int axis ) const {
	const VStrongRef<VControllernrf> curve = ControllerAs<VControllernrf>();
	if ( !curve.IsValid() ) {
		return false;
	}
	into[axis] *= curve->Evaluate( curve->GetTimeScale() * time );
	return true;
}

bool VControllerLink::Reset() {
	controller.Release();
	return true;
}

bool VControllerLink::WriteClassId( VDataBlock &block ) {
	return block.IsOk() && block.WriteU64( GetClassId() );
}

} // namespace VGE
