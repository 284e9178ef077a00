// Everything the layer offers.
#pragma once

#include "PxFoundation.h"
#include "PxGeometry.h"
#include "PxCooking.h"
#include "PxActors.h"
#include "PxScene.h"
#include "PxPhysics.h"
#include "PxExtensions.h"
#include "PxRuntimeLibraries.h"
