/*
 * Passes progress and the cancel request between an operation and its observer. Flags and
 * fractions are separate relaxed atomics, so a reader may see a new value of one beside an old
 * value of another; the text is copied in and out under its lock.
 */
#include "vcore/tasks/vprogressinterface.h"

#include "vcore/locks/vmutexlock.h"

namespace VGE {

namespace {

// NaN compares false both ways and ends up 0.
float Clamp01( float value ) {
	if ( !( value > 0.0f ) ) {
		return 0.0f;
	}
	return value < 1.0f ? value : 1.0f;
}

} // namespace

bool VProgressInterface::IsCancelRequested() const {
	return cancel.load( std::memory_order_relaxed ) != 0;
}

void VProgressInterface::RequestCancel( bool request ) {
	cancel.store( request ? 1 : 0, std::memory_order_relaxed );
}

bool VProgressInterface::IsDeterminate() const {
	return determinate.load( std::memory_order_relaxed ) != 0;
}

void VProgressInterface::SetDeterminate( bool value ) {
	determinate.store( value ? 1 : 0, std::memory_order_relaxed );
}

float VProgressInterface::GetFraction() const {
	return fraction.load( std::memory_order_relaxed );
}

void VProgressInterface::SetFraction( float value ) {
	fraction.store( Clamp01( value ), std::memory_order_relaxed );
}

void VProgressInterface::SetFraction( uint64_t done, uint64_t total ) {
	// Divided as double because float cannot hold every large count exactly. 1 of 4 gives 0.25; 5
	// of 4 gives 1.25, which the other overload clamps to 1.
	SetFraction( total != 0 ? static_cast<float>( static_cast<double>( done ) / static_cast<double>( total ) ) : 0.0f );
}

float VProgressInterface::GetSecondFraction() const {
	return secondFraction.load( std::memory_order_relaxed );
}

void VProgressInterface::SetSecondFraction( float value ) {
	secondFraction.store( Clamp01( value ), std::memory_order_relaxed );
}

VString VProgressInterface::GetText() {
	VMutexLock hold( textLock );
	// The returned copy is made before the lock is released.
	return text;
}

void VProgressInterface::SetText( const VString &value ) {
	VMutexLock hold( textLock );
	text = value;
}

} // namespace VGE
