#pragma once
// Payload of a world map whose load was asked to announce itself. It holds the map strongly,
// so the map lives until the event has been delivered even when nobody else keeps it.
#include <utility>

#include "vcore/events/veventdata.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/strings/vstring.h"

namespace VGE {

template <typename T>
class VEvent_WorldLoad : public VEventData {
public:
	VEvent_WorldLoad( VString key, VStrongRef<T> map ) : key( std::move( key ) ), map( std::move( map ) ) {}
	~VEvent_WorldLoad() override = default;

	const VString &GetKey() const { return key; }
	const VStrongRef<T> &GetMap() const { return map; }

	// clang-format off
private:
	VString					key;
	VStrongRef<T>			map;
};
// clang-format on

} // namespace VGE
