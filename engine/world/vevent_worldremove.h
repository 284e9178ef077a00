#pragma once
// Payload of a registry key whose object was replaced, moved away or destroyed.
#include <utility>

#include "vcore/veventdata.h"
#include "vcore/vstring.h"

namespace VGE {

template <typename T>
class VEvent_WorldRemove : public VEventData {
public:
	explicit				VEvent_WorldRemove( VString key ) : key( std::move( key ) ) {}
							~VEvent_WorldRemove() override = default;

	const VString &			GetKey() const { return key; }

private:
	VString					key;
};

} // namespace VGE
