#include "app/velmormain.h"

int main( int argc, char **argv ) {
	return VelmorProcessEntry( argc, argv );
}
