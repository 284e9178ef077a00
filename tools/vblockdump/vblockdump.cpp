// vblockdump: prints the chunk tree of a data-block file (scene files, meshes, pack entries), as
// vblockdumper.h describes it; a damaged one, or one with chunks the engine's readers pass over,
// ends the tool with 1.
//
//   vblockdump [--skip N] [--at OFFSET [--size N]] file
//
// Scene files ("VL.MAP", "VL.OBJ") are recognised and their class id and signature skipped. The
// sequence ends where the file ends, or with --size where the N bytes from OFFSET end (a pack
// entry, as vpackls lists it).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/common/vtoolswitches.h"
#include "tools/vblockdump/vblockdumper.h"
#include "vcore/files/vffile.h"
#include "vcore/logs/vcore.h"

using namespace VGE;

int main( int argc, char **argv ) {
	const char *usage = "usage: vblockdump [--skip N] [--at OFFSET [--size N]] file\n";
	if ( const int status = Tools::AnswerSwitches( argc, argv, usage, { { "--skip", 1 }, { "--at", 1 }, { "--size", 1 } } ); status >= 0 )
		return status;
	const char *path = nullptr;
	int64_t skip = -1;
	int64_t size = -1;
	for ( int i = 1; i < argc; ++i ) {
		if ( ( std::strcmp( argv[i], "--skip" ) == 0 || std::strcmp( argv[i], "--at" ) == 0 ) && i + 1 < argc )
			skip = std::strtoll( argv[++i], nullptr, 0 );
		else if ( std::strcmp( argv[i], "--size" ) == 0 && i + 1 < argc )
			size = std::strtoll( argv[++i], nullptr, 0 );
		else if ( argv[i][0] == '-' ) {
			fputs( usage, stderr );
			return 2;
		} else
			path = argv[i];
	}
	if ( !path || ( size >= 0 && skip < 0 ) ) {
		fputs( usage, stderr );
		return 2;
	}
	VFFile *f = new VFFile;
	VStrongRef<VFile> file( f );
	if ( !f->Open( VString::FromUtf8( path ), VFileFlag::Read ) ) {
		fprintf( stderr, "vblockdump: %s: cannot open\n", path );
		return 1;
	}
	StartCore();
	const bool ok = Tools::DumpBlocks( file, path, skip, size, stdout );
	StopCore();
	return ok ? 0 : 1;
}
