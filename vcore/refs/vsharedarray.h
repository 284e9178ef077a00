#pragma once
// A heap array shared by several holders through one count block; the last holder frees it.
// Text arrays always carry a terminating 0 after the text.
#include <cstdint>
#include <new>

#include "vcore/refs/vstrongref.h"

namespace VGE {

// clang-format off
template <typename T>
class VSharedArray {
public:
	static constexpr uint32_t kMaxElements = 0x10000000;  // larger requests get no array

							VSharedArray() = default;

	static VSharedArray		Allocate( uint32_t count );   // uninitialised elements; empty when over the limit or out of memory
	static VSharedArray		Adopt( T *array );            // takes ownership of an array made with new[]

	void					Release();                    // the last holder frees the array
	T *						Get() const;                  // the elements, or null
	bool					IsEmpty() const;              // no array or no count block
	bool					IsShared() const;             // another holder exists (changes must copy first)
	VRefCountBlock *		GetCounts() const;

private:
	VStrongRef<T[]>			ref;
};
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename T>
VSharedArray<T> VSharedArray<T>::Allocate( uint32_t count ) {
	if ( count >= kMaxElements ) {
		return VSharedArray();
	}
	return Adopt( new ( std::nothrow ) T[count] );
}

template <typename T>
VSharedArray<T> VSharedArray<T>::Adopt( T *array ) {
	VSharedArray result;
	result.ref.Reset( array );
	return result;
}

template <typename T>
void VSharedArray<T>::Release() {
	ref.Release();
}

template <typename T>
T *VSharedArray<T>::Get() const {
	return ref.Get();
}

template <typename T>
bool VSharedArray<T>::IsEmpty() const {
	return !ref.IsValid();
}

template <typename T>
bool VSharedArray<T>::IsShared() const {
	return ref.GetCounts() != nullptr && ref.GetCounts()->GetStrong() > 1;
}

template <typename T>
VRefCountBlock *VSharedArray<T>::GetCounts() const {
	return ref.GetCounts();
}

} // namespace VGE
