// The sanitizers' default suppressions, linked into every test and benchmark program of a
// sanitizer build (the program includes the same header in its main source).
#include "app/vleaksuppressions.h"
