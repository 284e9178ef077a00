#include "property_grid_fixture.h"
