// Everything the layer offers: the part of the PhysX 3.2.1 interfaces that the engine's physics
// back end calls, simulated by Bullet. Where the layer had to choose:
// - every simulate() is one whole step of exactly its time, done before it returns; steps under
//   1e-5 s are carried into the next one;
// - a body's contacts use the material of its first shape (the back end gives all of a body's
//   shapes one material); friction and restitution combine by averaging, friction by the
//   dynamic value;
// - PxScene::setGravity reaches sleeping bodies but wakes none;
// - setKinematicTarget on a kinematic body in no scene places it at once;
// - convex hulls are built from all points, whatever their number (over 256 is a warning).
#pragma once

#include "PxActors.h"
#include "PxCooking.h"
#include "PxExtensions.h"
#include "PxFoundation.h"
#include "PxGeometry.h"
#include "PxPhysics.h"
#include "PxRuntimeLibraries.h"
#include "PxScene.h"
