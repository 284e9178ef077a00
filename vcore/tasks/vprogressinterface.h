#pragma once
// The progress record of a long operation (mesh processing, navigation building) that a
// progress dialog shows while the operation runs on another thread. The dialog sets the cancel
// request and reads the rest; the operation reads the request and writes the rest. Flags and
// fractions are atomic, so either side reads them at any time; the text sits behind a lock.
#include <atomic>
#include <cstdint>

#include "vcore/locks/vmutex.h"
#include "vcore/strings/vstring.h"

namespace VGE {

// clang-format off
class VProgressInterface {
public:
							VProgressInterface() = default;
							VProgressInterface( const VProgressInterface & ) = delete;
	VProgressInterface &	operator=( const VProgressInterface & ) = delete;

	bool					IsCancelRequested() const;                // the operation stops early when set
	void					RequestCancel( bool cancel = true );      // the dialog's side
	bool					IsDeterminate() const;                    // true: show the fraction; false: pulse
	void					SetDeterminate( bool determinate );
	float					GetFraction() const;                      // 0..1
	void					SetFraction( float fraction );            // clamped to 0..1
	void					SetFraction( uint64_t done, uint64_t total ); // done / total, clamped; 0 when total is 0
	float					GetSecondFraction() const;                // a second measure the dialog does not show
	void					SetSecondFraction( float fraction );      // clamped to 0..1
	VString					GetText();
	void					SetText( const VString &text );

private:
	std::atomic<uint8_t>	cancel{ 0 };
	std::atomic<uint8_t>	determinate{ 0 };
	std::atomic<float>		fraction{ 0.0f };
	std::atomic<float>		secondFraction{ 0.0f };
	VMutex					textLock;
	VString					text;
};
// clang-format on

// An operation may run without a progress record: then nothing asks it to stop.
inline bool IsCancelled( const VProgressInterface *progress ) {
	return progress != nullptr && progress->IsCancelRequested();
}

} // namespace VGE
