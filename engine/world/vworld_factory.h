#pragma once
// A world's map from a u64 key to the function that builds a new T (or a class derived from
// it) for the world. Scene objects and controllers are keyed by class id, controller links by
// their type number. The object comes back as a plain pointer: the caller's first strong
// reference takes ownership; a scene object is made with its count block (see Make) and must
// never go to delete. Creation runs under the factory's recursive lock, so a constructor may
// create further objects of the same family on the same thread.
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "vcore/containers/vgeneralobj.h"
#include "vcore/containers/vobjbtree.h"
#include "vcore/locks/vmutex.h"
#include "vcore/locks/vmutexlock.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vweakref.h"

namespace VGE {

class VWorld;
class VBasicObj;
class VController;
class VControllerLink;

// The world this part belongs to, found through the shared self-reference; empty outside a
// world or while the world is being destroyed.
// clang-format off
VWeakRef<VWorld>			GetOwningWorld( const VGeneralObj *part );
// clang-format on

// Create functions: built with the world, plus the controller for links.
template <typename T>
struct VWorld_FactoryTraits {
	using CreateFunction = T *(*)( VWeakRef<VWorld> world );
};

template <>
struct VWorld_FactoryTraits<VControllerLink> {
	using CreateFunction = VControllerLink *(*)( VWeakRef<VWorld> world, VStrongRef<VController> controller );
};

// clang-format off
template <typename T>
class VWorld_Factory : public virtual VGeneralObj {
public:
	using CreateFunction = typename VWorld_FactoryTraits<T>::CreateFunction;

							VWorld_Factory() = default;
							~VWorld_Factory() override = default;

	bool					Register( uint64_t key, CreateFunction create );  // a present key gets the new function
	template <typename... Extra>
	T *						Create( uint64_t key, Extra... extra );           // null for an unknown key or a failed allocation
	template <typename F>
	void					ForEachKey( F visitor );                          // visitor(key) in ascending key order

	// The create function of class C for this family: `new C( world, extra... )`, null when the
	// allocation fails.
	template <typename C, typename... Extra>
	static T *				Make( VWeakRef<VWorld> world, Extra... extra );

private:
	VMutex					lock;
	VObjBTree<uint64_t, CreateFunction, 8> functions;
};
// clang-format on

// ---------------------------------------------------------------------------------------------

template <typename T>
bool VWorld_Factory<T>::Register( uint64_t key, CreateFunction create ) {
	VMutexLock hold( lock );
	return functions.Insert( key, create );
}

template <typename T>
template <typename... Extra>
T *VWorld_Factory<T>::Create( uint64_t key, Extra... extra ) {
	VMutexLock hold( lock );
	bool found = false;
	const CreateFunction create = functions.FindValue( key, found );
	if ( !found || create == nullptr ) {
		return nullptr;
	}
	return create( GetOwningWorld( this ), std::move( extra )... );
}

template <typename T>
template <typename F>
void VWorld_Factory<T>::ForEachKey( F visitor ) {
	VMutexLock hold( lock );
	functions.ForEach( [&]( const uint64_t &key, CreateFunction & ) { visitor( key ); } );
}

// Scene objects come by the hundred thousand with a map: each is made in one allocation with
// its count block.
template <typename T>
template <typename C, typename... Extra>
T *VWorld_Factory<T>::Make( VWeakRef<VWorld> world, Extra... extra ) {
	if constexpr ( std::is_same_v<T, VBasicObj> ) {
		return MakeWithCounts<C>( std::move( world ), std::move( extra )... );
	} else {
		return new ( std::nothrow ) C( std::move( world ), std::move( extra )... );
	}
}

} // namespace VGE
