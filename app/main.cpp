#include "app/velmormain.h"
#include "app/vleaksuppressions.h"

int main( int argc, char **argv ) {
	return VelmorProcessEntry( argc, argv );
}
