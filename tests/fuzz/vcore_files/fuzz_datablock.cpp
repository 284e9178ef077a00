// Feeds arbitrary bytes to the data-block reader: the reading loop with nested sequences and
// strings, the persistence base's load, and the box reader. Nothing may crash, hang, leak or
// allocate beyond what the input can justify.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files_test_util.h"
#include "fuzz/fuzz_long_inputs.h"
#include "vcore/containers/vgeneralobj.h"
#include "vcore/files/vdatablockobj.h"
#include "vcore/geometry/vboundingbox.h"

using namespace VGE;
using namespace VGE::FilesTest;

namespace {

// Reads every chunk as a nested sequence when its id is odd, as values and strings otherwise.
bool ReadTree( const VStrongRef<VFile> &file, int depth ) {
	VDataBlock block( file );
	return block.ReadChunks( [&]( uint64_t id, VDataBlock &b ) {
		if ( id & 1 ) {
			if ( !ReadTree( b.GetFile(), depth + 1 ) )
				b.Fail();
			return true;
		}
		if ( id % 4 == 2 ) {
			VString s;
			b.ReadString( s );
			return true;
		}
		VMatrixT4nrf m;
		b.ReadMatrix( m );
		return id != 0;
	} );
}

class FuzzObj : public VGeneralObj, public VDataBlock_Obj<FuzzObj> {
public:
	VString name;
	VStrongRef<FuzzObj> child;
	uint32_t GetSignatureSize() const override { return 2; }
	const uint8_t *GetSignature() const override { return reinterpret_cast<const uint8_t *>( "VL" ); }
	void LoadBlock( uint64_t id, VDataBlock &b ) override {
		if ( id == 1 )
			b.ReadString( name );
		if ( id == 2 ) {
			child.Reset( new FuzzObj );
			if ( !child->Load( b.GetFile(), false ) )
				b.Fail();
		}
		if ( id == 3 ) {
			VBoundingBox box;
			if ( !box.Load( b.GetFile() ) )
				b.Fail();
		}
	}
	void OnLoadFail( uint64_t, VString ) override {}
	bool WriteClassId( VDataBlock &b ) override { return b.WriteU64( 1 ); }
};

} // namespace

// a nested block costs a 16-byte head: blocks at the depth limit need long inputs
VELMOR_FUZZ_MAX_LEN( 262144 )

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	std::vector<uint8_t> bytes( data, data + size );
	{
		MemFile *m;
		VStrongRef<VFile> f = Mem( m, bytes );
		ReadTree( f, 0 );
	}
	{
		MemFile *m;
		VStrongRef<VFile> f = Mem( m, bytes );
		VStrongRef<FuzzObj> obj( new FuzzObj );
		obj->Load( f, size > 0 && ( data[0] & 1 ) );
	}
	return 0;
}
