#include "app/vclientwnd.h"
#include "app/velmorcoreapp.h"
#include "app/velmormain.h"
#include "app/vleaksuppressions.h"

int main( int argc, char **argv ) {
	VGE::VelmorCoreApp::SetClientFrameHook( VGE::MakeClientFrame );
	return VelmorProcessEntry( argc, argv );
}
