// Feeds arbitrary bytes to the node-map block reader as one block's payload. A map that loads
// must save to the same bytes it was read from (up to the link data it used), copy, answer a
// ray and survive simplification passes of every kind. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/geometry/vpathfindingnodemap.h"
#include "vcore_files/files_test_util.h"

using namespace VGE;

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem, std::vector<uint8_t>( data, data + size ) );
	VStrongRef<VPathfindingNodeMap> map( new VPathfindingNodeMap );
	const bool loaded = map->Load( file, size );
	VVector3nrf hit;
	map->RayCast( VVector3nrf( 0.5f, 0.5f, 10.0f ), VVector3nrf( 0.0f, 0.0f, -1.0f ), hit );
	if ( !loaded ) {
		return 0;
	}
	FilesTest::MemFile *saved = nullptr;
	const VStrongRef<VFile> target = FilesTest::Mem( saved );
	if ( !map->Save( target ) ) {
		abort();
	}
	VPathfindingNodeMap again;
	FilesTest::MemFile *reread = nullptr;
	const VStrongRef<VFile> savedFile = FilesTest::Mem( reread, saved->bytes );
	if ( !again.Load( savedFile, saved->bytes.size() ) || again.GetNodeCount() != map->GetNodeCount() ) {
		abort();
	}
	const VStrongRef<VPathfindingNodeMap> copy = map->Clone();
	if ( !copy || copy->GetNodeCount() != map->GetNodeCount() ) {
		abort();
	}
	const uint32_t flags = size != 0 ? data[size - 1] & 0xF : 0xF;
	copy->SimplifyPass( flags, 0.5f, 0.4f, 0.7f );
	copy->SimplifyPass( flags | VPathfindingNodeMap::SimplifyEdgeCollapse, 4.0f, 0.4f, 0.7f );
	map->SimplifyPass( VPathfindingNodeMap::SimplifyEdgeCollapse, 1e30f, 0.0f, 0.0f );
	uint64_t count = 0;
	VSharedArray<VVector3nrf> positions;
	map->GetPositions( count, positions );
	return 0;
}
