// vhelpers: writes the renderer's helper data below an installation root (see vhelperdata.h):
// the helper shader pack, the helper material pack and the two helper models, with the engine's
// own save code; the stale generated shader pack is deleted. Then the editor's helper models
// with their material pack (see veditorhelpers.h) and the pathfinding test tool's
// marker (vhelpers_pathfinding.h), and the material editor's preview map and models
// (vmaterialeditorhelpers.h).
//
//   vhelpers shader-folder root
#include <cstdio>
#include <filesystem>

#include "tools/common/vtoolswitches.h"
#include "vcore/logs/vcore.h"
#include "veditorhelpers.h"
#include "vhelperdata.h"
#include "vhelpers_pathfinding.h"
#include "vmaterialeditorhelpers.h"

int main( int argc, char **argv ) {
	const char *usage = "usage: vhelpers shader-folder root\nWrites the helper shaders, materials and models below root/data/Helpers.\n";
	if ( const int status = VGE::Tools::AnswerSwitches( argc, argv, usage ); status >= 0 )
		return status;
	if ( argc != 3 ) {
		fputs( usage, stderr );
		return 2;
	}
	VGE::StartCore();
	const std::filesystem::path root( argv[2] );
	const bool ok = VGE::HelperData::WriteHelperData( std::filesystem::path( argv[1] ), root ) &&
					VGE::EditorHelpers::WriteEditorHelpers( root ) && VGE::PathfindingHelpers::WritePathfindingHelpers( root ) &&
					VGE::MaterialEditorHelpers::WriteMaterialEditorHelpers( root );
	VGE::StopCore();
	return ok ? 0 : 1;
}
