// Feeds arbitrary bytes to the mesh's chunk reader. A sequence that loads must hang together:
// it is saved again, read back, and put through the mesh operations (normals, expand, tangent
// frames, weld), none of which may read or write outside its arrays. Nothing may crash, hang,
// leak or allocate beyond what the input can justify.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/geometry/vmeshobj.h"
#include "vcore_files/files_test_util.h"

using namespace VGE;

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem, std::vector<uint8_t>( data, data + size ) );
	const VStrongRef<VMeshObj> mesh( new VMeshObj( VWeakRef<VWorld>() ) );
	if ( !mesh->LoadMeshData( file ) ) {
		if ( mesh->GetVertexCount() != 0 || mesh->GetStreamFlags() != 0 ) {
			abort(); // a refused sequence leaves the mesh empty
		}
		return 0;
	}
	FilesTest::MemFile *saved = nullptr;
	const VStrongRef<VFile> copy = FilesTest::Mem( saved );
	if ( !mesh->SaveMeshData( copy ) ) {
		abort();
	}
	saved->pos = 0;
	const VStrongRef<VMeshObj> back( new VMeshObj( VWeakRef<VWorld>() ) );
	if ( !back->LoadMeshData( copy ) || back->GetVertexCount() != mesh->GetVertexCount() ||
		 back->GetTriangleCount() != mesh->GetTriangleCount() ||
		 ( back->GetStreamFlags() & VMeshObj::Stream_Positions ) != ( mesh->GetStreamFlags() & VMeshObj::Stream_Positions ) ) {
		abort(); // what a mesh saves it reads back (a lone bone stream or tangents alone are not saved)
	}
	VProgressInterface progress;
	mesh->ComputeNormals( progress, VStrongRef<VTaskMan>() );
	mesh->Expand( progress );
	mesh->ComputeTBN( progress, VStrongRef<VTaskMan>() );
	mesh->Weld( progress );
	mesh->UpdateBounds();
	return 0;
}
