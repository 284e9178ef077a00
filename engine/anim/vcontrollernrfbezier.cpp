/*
 * Solves a segment's time curve for its parameter s, then reads the value curve at that s; a key
 * that holds alone gives its own value, and no keys give 0.
 */
#include "engine/anim/vcontrollernrfbezier.h"

namespace VGE {

float EvaluateBezierSegment(
	float t0, float t1, float time, float va, float vb, float outSlope, float outLength, float inSlope, float inLength ) {
	const float span = t1 - t0;
	const float x1 = t0 + outLength * span;
	const float x2 = t1 - inLength * span;
	const float y1 = va + outSlope * outLength * span;
	const float y2 = vb + inSlope * inLength * span;

	const float p = 9.0f * x1 - 9.0f * x2 - 3.0f * t0 + 3.0f * t1;
	const float q = 6.0f * x2 - 12.0f * x1 + 6.0f * t0;
	const float r = 3.0f * x1 - 3.0f * t0;
	// Each step covers a twentieth of the elapsed time, divided by the time curve's slope at s.
	// With t0 = 0, t1 = 30, both lengths 1/3 and time 15, p and q are 0, r is 30 and h is 0.75, so
	// s grows by 0.025 a step to 0.5.
	const float h = ( time - t0 ) / 20.0f;
	float s = 0.0f;
	for ( int step = 0; step < 20; ++step ) {
		const float d = s * s * p + s * q + r;
		if ( d != 0.0f ) {
			s = s + h / d;
		}
	}

	const float a = vb - va + 3.0f * y1 - 3.0f * y2;
	const float b = 3.0f * va - 6.0f * y1 + 3.0f * y2;
	const float c = 3.0f * y1 - 3.0f * va;
	return ( ( a * s + b ) * s + c ) * s + va;
}

float VControllernrfBezier::Evaluate( float time ) const {
	return EvaluateWith(
		time, 0.0f, []( const VValuenrfBezier &v ) { return v.Value; },
		[time]( const Keys::Slot &a, const Keys::Slot &b ) {
		return EvaluateBezierSegment( static_cast<float>( a.key ), static_cast<float>( b.key ), time, a.value.Value, b.value.Value,
			a.value.OutSlope, a.value.OutLength, b.value.InSlope, b.value.InLength );
		} );
}

} // namespace VGE
