#pragma once
// Sizes computed from numbers a file gives (widths, heights, counts, lengths): products and
// sums that stop at the largest 64-bit value instead of wrapping, so that a single comparison
// against a limit refuses every absurd size, however its factors were chosen.
#include <cstdint>

namespace VGE {

// clang-format off
constexpr uint64_t			kSaturatedSize = UINT64_MAX;   // what a product or sum past 64 bits gives

inline uint64_t				VSaturatedMul( uint64_t a, uint64_t b );                     // a * b, or kSaturatedSize
template <typename... Rest>
inline uint64_t				VSaturatedMul( uint64_t a, uint64_t b, uint64_t c, Rest... rest ); // the product of them all
inline uint64_t				VSaturatedAdd( uint64_t a, uint64_t b );                     // a + b, or kSaturatedSize
// clang-format on

// ---------------------------------------------------------------------------------------------

inline uint64_t VSaturatedMul( uint64_t a, uint64_t b ) {
	uint64_t product;
	return __builtin_mul_overflow( a, b, &product ) ? kSaturatedSize : product;
}

template <typename... Rest>
inline uint64_t VSaturatedMul( uint64_t a, uint64_t b, uint64_t c, Rest... rest ) {
	return VSaturatedMul( VSaturatedMul( a, b ), c, uint64_t( rest )... );
}

inline uint64_t VSaturatedAdd( uint64_t a, uint64_t b ) {
	uint64_t sum;
	return __builtin_add_overflow( a, b, &sum ) ? kSaturatedSize : sum;
}

} // namespace VGE
