#pragma once
// This build's entry of the application's renderer table: the test whether the renderer can run
// on this machine, the function that makes it, and the entry that holds both under the entry's
// name.
#include "engine/render/vrenderertableentry.h"
#include "ren_build.h"

namespace REN_NAMESPACE {

// clang-format off
bool						TestRInterface();                       // the four libraries load and a device of this level can be made
VGE::VRenderer *			CreateRInterface( bool mainContext );   // a new renderer; null when memory is exhausted
// clang-format on

inline constexpr VGE::VRendererTableEntry RendererEntry = { kBuildLevel.entryName, &TestRInterface, &CreateRInterface };

} // namespace REN_NAMESPACE
