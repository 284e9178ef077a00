#pragma once
// Liveness tokens for objects whose lifetime something else owns (windows of the GUI toolkit):
// the object holds the only strong reference to a one-byte token; callbacks keep a weak
// reference to the token beside the plain pointer and reach the object only while it lives.
#include <cstdint>

#include "vcore/refs/vweakref.h"

namespace VGE {

template <typename T>
class VSpecialTrackedRef;

// clang-format off
template <typename T>
class VSpecialTracked {
public:
	explicit				VSpecialTracked( T *self );   // makes the token
							~VSpecialTracked();           // frees the token: every VSpecialTrackedRef yields null from now on
							VSpecialTracked( const VSpecialTracked & ) = delete;
	VSpecialTracked &		operator=( const VSpecialTracked & ) = delete;

	VSpecialTrackedRef<T>	GetRef() const;               // what callbacks of the object keep

private:
	VStrongRef<uint8_t[]>	token;
	T *						self;
};

template <typename T>
class VSpecialTrackedRef {
public:
							VSpecialTrackedRef() = default;
							VSpecialTrackedRef( const VWeakRef<uint8_t[]> &token, T *target );

	T *						GetIfAlive() const;           // the object while its token lives, else null

private:
	VWeakRef<uint8_t[]>		token;
	T *						target = nullptr;
};
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename T>
VSpecialTracked<T>::VSpecialTracked( T *self ) : self( self ) {
	token.Reset( new ( std::nothrow ) uint8_t[1]{ 0 } );
}

template <typename T>
VSpecialTracked<T>::~VSpecialTracked() {
	token.Release();
}

template <typename T>
VSpecialTrackedRef<T> VSpecialTracked<T>::GetRef() const {
	return VSpecialTrackedRef<T>( VWeakRef<uint8_t[]>( token ), self );
}

template <typename T>
VSpecialTrackedRef<T>::VSpecialTrackedRef( const VWeakRef<uint8_t[]> &token, T *target ) : token( token ), target( target ) {
}

// The temporary lock does not keep the object alive after the call: this guards callbacks on
// the thread that also destroys the object, never other threads.
template <typename T>
T *VSpecialTrackedRef<T>::GetIfAlive() const {
	VStrongRef<uint8_t[]> alive = token.Lock();
	return alive.IsValid() ? target : nullptr;
}

} // namespace VGE
