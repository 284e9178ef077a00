#include "app/velmormain.h"
#include "app/vleaksuppressions.h"

#if defined( VELMOR_HAS_EDITOR )
#include "app/velmorcoreapp.h"
#include "editor/veditorwnd.h"
#endif

int main( int argc, char **argv ) {
#if defined( VELMOR_HAS_EDITOR )
	VGE::VelmorCoreApp::SetEditorFrameHook( VGE::MakeEditorFrame );
#endif
	return VelmorProcessEntry( argc, argv );
}
