// Feeds arbitrary bytes to the scene-file readers: a world map or, when the signature says so,
// a complex object, with every scene-object class the world's factory knows in the object tree.
// Nothing may crash, hang, leak or allocate beyond what the input can justify.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "fuzz/fuzz_long_inputs.h"
#include "vcore_files/files_test_util.h"

using namespace VGE;

namespace {

const VStrongRef<VWorld> &World() {
	static const VStrongRef<VWorld> world( new VWorld( VString( "/tmp/velmor-fuzz-maps" ), {}, {} ) );
	return world;
}

} // namespace

// object trees nest two bytes a level: deep ones, and the stack beyond them, need long inputs
VELMOR_FUZZ_MAX_LEN( 262144 )

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	VWorld &world = *World().Get();
	const VWeakRef<VWorld> weak( World() );
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem, std::vector<uint8_t>( data, data + size ) );
	VStrongRef<VBasicObj> root;
	if ( size >= 14 && std::memcmp( data + 8, "VL.OBJ", 6 ) == 0 ) {
		root = VStrongRef<VBasicObj>( new VComplexObj( weak, VString( "/data/Helpers/fuzz.mdl" ) ) );
	} else {
		root = VStrongRef<VBasicObj>( new VWorldMap( weak, VString( "/data/Maps/fuzz.vmap" ) ) );
	}
	root->VDataBlock_Obj<VBasicObj>::Load( file, true );
	root->UpdateWorldMatrices();
	root.Release();
	// the models that reference objects asked for are read (there are no worker threads) and
	// let go, so no input leaves work or registry entries for the next
	while ( world.RunWorkerTask() ) {
	}
	for ( int i = 0; i < 64 && world.GetQueuedEventCount() != 0; ++i ) {
		world.Update();
	}
	world.GetRegistry<VComplexObj>().RemoveExpired();
	return 0;
}
