#pragma once
// The progress record a node-map build reports through: the fields the progress dialog shows
// and the cancel request it sets. The worker writes, the dialog's thread reads, so every field
// is atomic and the text is kept under a lock of its own.
#include <atomic>
#include <cstdint>

#include "vcore/vmemoryallocator.h"
#include "vcore/vmutex.h"
#include "vcore/vstring.h"

namespace VGE {

class VPathfindingProgress : public VMemoryAllocator {
public:
							VPathfindingProgress() = default;
							VPathfindingProgress( const VPathfindingProgress & ) = delete;
	VPathfindingProgress &	operator=( const VPathfindingProgress & ) = delete;

	void					SetText( const VString &value );
	VString					GetText();

	std::atomic<uint8_t>	cancel{ 0 };          // set by the dialog; the operation stops early
	std::atomic<uint8_t>	determinate{ 0 };     // 1: the fraction is shown; 0: the dialog pulses
	std::atomic<float>		fraction{ 0.0f };     // 0..1
	std::atomic<float>		secondFraction{ 0.0f }; // progress of the inner loop; not shown

private:
	VMutex					textLock;
	VString					text;
};

} // namespace VGE
