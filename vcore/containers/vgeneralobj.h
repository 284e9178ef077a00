#pragma once
// Root of every engine object: a class id and a weak reference to itself, so that code holding
// a plain pointer can make a counted reference (GetSelfRef). Classes that combine several
// engine bases derive from it virtually, so one object has one self-reference.
#include <cstdint>

#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/refs/vtracker.h"

namespace VGE {

// clang-format off
class VGeneralObj : public VTracker<VGeneralObj>, public VMemoryAllocator {
public:
							VGeneralObj() = default;
	virtual uint64_t		GetClassId() const;          // the most derived class that declares an id
	virtual					~VGeneralObj();               // releases the self-reference

	static uint64_t			ClassId();                    // hash of "VGeneralObj"
};

// The class id of a class name: the engine hash of the name made from 8-bit text. Callers keep
// the result in a function-local static, so the id is made on first use.
uint64_t					MakeClassId( const char *className );
// clang-format on

// The object as class T, or null. An object whose most derived class is exactly T is told by its
// class id without the dynamic cast across the virtual bases; every other class (classes derived
// from T among them) takes the cast.
template <typename T, typename From>
T *VExactOrDynamicCast( From *object ) {
	if ( object == nullptr ) {
		return nullptr;
	}
	if ( object->GetClassId() == T::ClassId() ) {
		return static_cast<T *>( object );
	}
	return dynamic_cast<T *>( object );
}

} // namespace VGE

// Declares a class's own id (the hash of its name, made on first use) and reports it:
//     class VWorldMap : ... { public: VGE_CLASS_ID( VWorldMap ) ... };
#define VGE_CLASS_ID( Name ) \
	static uint64_t ClassId() { \
		static const uint64_t id = ::VGE::MakeClassId( #Name ); \
		return id; \
	} \
	uint64_t GetClassId() const override { \
		return ClassId(); \
	}
