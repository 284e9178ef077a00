#pragma once
// CEGUI keeps each manager in the protected static slot of its Singleton template; a derived
// class reaches it. For CEGUI's own units only (the header pulls in CEGUI).
#include <CEGUI/Singleton.h>

namespace VRendererCegui {

template <typename T>
struct VCeguiSlot : CEGUI::Singleton<T> {
	static T *&Slot() { return CEGUI::Singleton<T>::ms_Singleton; }
};

} // namespace VRendererCegui
