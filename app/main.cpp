/*
 * Sets the frame hooks, the editor's only in builds that have it, before the process entry runs
 * and its result ends the process.
 */
#include "app/vclientwnd.h"
#include "app/velmorcoreapp.h"
#include "app/velmormain.h"
#include "app/vleaksuppressions.h"

#if defined( VELMOR_HAS_EDITOR )
#include "editor/shell/veditorwnd.h"
#endif

int main( int argc, char **argv ) {
#if defined( VELMOR_HAS_EDITOR )
	VGE::VelmorCoreApp::SetEditorFrameHook( VGE::MakeEditorFrame );
#endif
	VGE::VelmorCoreApp::SetClientFrameHook( VGE::MakeClientFrame );
	VEndProcess( VelmorProcessEntry( argc, argv ) );
}
