#pragma once
// The ids of every event the engine posts, one per event (several events share a payload
// class). The whole table takes one block of consecutive ids from the process-wide counter the
// first time any id is read, so the ids follow the table's order whichever unit's statics are
// built first, and the five object events stay consecutive. Ids are only compared for equality.
#include <cstdint>

namespace VGE {

// clang-format off
enum class VEventIdSlot : uint32_t {
	WorldMapLoaded,            // VEvent_WorldLoad<VWorldMap>: a load asked to announce itself ended
	WorldMapAdded,             // VEvent_WorldAdd<VWorldMap>
	WorldMapRemoved,           // VEvent_WorldRemove<VWorldMap>
	WorldMapChildAdded,        // a scene object was added below a world map
	WorldMapChildFlagsChanged,
	WorldMapChildChanged,
	WorldMapChildNameChanged,
	WorldMapCameraChanged,      // a world map's active camera was set, created, reset or loaded
	WorldMapChildRemoved,
	ComplexObjAdded,           // VEvent_WorldAdd<VComplexObj>
	ComplexObjReloaded,         // on the complex object's own handler
	ComplexObjRemoved,         // VEvent_WorldRemove<VComplexObj>
	ComplexObjChildAdded,
	ComplexObjChildFlagsChanged,
	ComplexObjChildChanged,
	ComplexObjChildNameChanged,
	ComplexObjChildRemoved,
	ObjChildAdded,             // the five object events, consecutive and in this order
	ObjNameChanged,
	ObjFlagsChanged,
	ObjChanged,
	ObjRemoved,
	RefObjRebuilt,
	MaterialObjPackAdded,
	MaterialObjPackRemoved,
	MaterialObjPackEntryAdded,
	MaterialObjPackEntryRenamed,
	MaterialObjPackEntryRemoved,
	ShaderObjPackAdded,
	ShaderObjPackRemoved,
	ShaderObjPackEntryAdded,
	ShaderObjPackEntryRenamed,
	ShaderObjPackEntryRemoved,
	ScriptObjAdded,
	ScriptObjChanged,
	ScriptObjRemoved,
	TransformPhysicsRemove,    // a transform object left its scene: its physics body goes too
	TextureObjAdded,
	TextureObjRemoved,
	Count
};

uint64_t					GetEventId( VEventIdSlot slot );   // non-zero; the same value for the whole run
// clang-format on

inline const uint64_t EventId_WorldMapLoaded = GetEventId( VEventIdSlot::WorldMapLoaded );
inline const uint64_t EventId_WorldMapAdded = GetEventId( VEventIdSlot::WorldMapAdded );
inline const uint64_t EventId_WorldMapRemoved = GetEventId( VEventIdSlot::WorldMapRemoved );
inline const uint64_t EventId_WorldMapChildAdded = GetEventId( VEventIdSlot::WorldMapChildAdded );
inline const uint64_t EventId_WorldMapChildFlagsChanged = GetEventId( VEventIdSlot::WorldMapChildFlagsChanged );
inline const uint64_t EventId_WorldMapChildChanged = GetEventId( VEventIdSlot::WorldMapChildChanged );
inline const uint64_t EventId_WorldMapChildNameChanged = GetEventId( VEventIdSlot::WorldMapChildNameChanged );
inline const uint64_t EventId_WorldMapCameraChanged = GetEventId( VEventIdSlot::WorldMapCameraChanged );
inline const uint64_t EventId_WorldMapChildRemoved = GetEventId( VEventIdSlot::WorldMapChildRemoved );
inline const uint64_t EventId_ComplexObjAdded = GetEventId( VEventIdSlot::ComplexObjAdded );
inline const uint64_t EventId_ComplexObjReloaded = GetEventId( VEventIdSlot::ComplexObjReloaded );
inline const uint64_t EventId_ComplexObjRemoved = GetEventId( VEventIdSlot::ComplexObjRemoved );
inline const uint64_t EventId_ComplexObjChildAdded = GetEventId( VEventIdSlot::ComplexObjChildAdded );
inline const uint64_t EventId_ComplexObjChildFlagsChanged = GetEventId( VEventIdSlot::ComplexObjChildFlagsChanged );
inline const uint64_t EventId_ComplexObjChildChanged = GetEventId( VEventIdSlot::ComplexObjChildChanged );
inline const uint64_t EventId_ComplexObjChildNameChanged = GetEventId( VEventIdSlot::ComplexObjChildNameChanged );
inline const uint64_t EventId_ComplexObjChildRemoved = GetEventId( VEventIdSlot::ComplexObjChildRemoved );
inline const uint64_t EventId_ObjChildAdded = GetEventId( VEventIdSlot::ObjChildAdded );
inline const uint64_t EventId_ObjNameChanged = GetEventId( VEventIdSlot::ObjNameChanged );
inline const uint64_t EventId_ObjFlagsChanged = GetEventId( VEventIdSlot::ObjFlagsChanged );
inline const uint64_t EventId_ObjChanged = GetEventId( VEventIdSlot::ObjChanged );
inline const uint64_t EventId_ObjRemoved = GetEventId( VEventIdSlot::ObjRemoved );
inline const uint64_t EventId_RefObjRebuilt = GetEventId( VEventIdSlot::RefObjRebuilt );
inline const uint64_t EventId_MaterialObjPackAdded = GetEventId( VEventIdSlot::MaterialObjPackAdded );
inline const uint64_t EventId_MaterialObjPackRemoved = GetEventId( VEventIdSlot::MaterialObjPackRemoved );
inline const uint64_t EventId_MaterialObjPackEntryAdded = GetEventId( VEventIdSlot::MaterialObjPackEntryAdded );
inline const uint64_t EventId_MaterialObjPackEntryRenamed = GetEventId( VEventIdSlot::MaterialObjPackEntryRenamed );
inline const uint64_t EventId_MaterialObjPackEntryRemoved = GetEventId( VEventIdSlot::MaterialObjPackEntryRemoved );
inline const uint64_t EventId_ShaderObjPackAdded = GetEventId( VEventIdSlot::ShaderObjPackAdded );
inline const uint64_t EventId_ShaderObjPackRemoved = GetEventId( VEventIdSlot::ShaderObjPackRemoved );
inline const uint64_t EventId_ShaderObjPackEntryAdded = GetEventId( VEventIdSlot::ShaderObjPackEntryAdded );
inline const uint64_t EventId_ShaderObjPackEntryRenamed = GetEventId( VEventIdSlot::ShaderObjPackEntryRenamed );
inline const uint64_t EventId_ShaderObjPackEntryRemoved = GetEventId( VEventIdSlot::ShaderObjPackEntryRemoved );
inline const uint64_t EventId_ScriptObjAdded = GetEventId( VEventIdSlot::ScriptObjAdded );
inline const uint64_t EventId_ScriptObjChanged = GetEventId( VEventIdSlot::ScriptObjChanged );
inline const uint64_t EventId_ScriptObjRemoved = GetEventId( VEventIdSlot::ScriptObjRemoved );
inline const uint64_t EventId_TransformPhysicsRemove = GetEventId( VEventIdSlot::TransformPhysicsRemove );
inline const uint64_t EventId_TextureObjAdded = GetEventId( VEventIdSlot::TextureObjAdded );
inline const uint64_t EventId_TextureObjRemoved = GetEventId( VEventIdSlot::TextureObjRemoved );

} // namespace VGE
