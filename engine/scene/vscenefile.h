#pragma once
// What world maps and complex objects share about their own files: opening the file at a path
// below the world's root (a save goes to "<path>.tmp" and replaces the file when complete), and
// what the relays of object events read from their payloads.
#include <cstdint>

#include "engine/scene/vbasicobj.h"
#include "vcore/vfile.h"

namespace VGE {

// The file at path below the owner's world root; logs (level 3) and answers empty when it
// cannot be opened. source and function name the caller in the log line.
VStrongRef<VFile>			OpenSceneFile( const VWorld_Keeper &owner, const VString &path, bool write, const char *source, const char *function );

// The object an object event concerns: the child of a child-added event, else the object.
// parent receives the object that got the child (child-added only).
VStrongRef<VBasicObj>		EventSubject( const VStrongRef<VEventData> &data, VStrongRef<VBasicObj> *parent );

} // namespace VGE
