// Compiles arbitrary text: must never crash, hang or leak, whatever the input.
#include "fuzz/fuzz_long_inputs.h"
#include "squirrel_fuzz_common.h"

// the parser recurses on brackets, blocks and operators: deep nesting needs long inputs
VELMOR_FUZZ_MAX_LEN( 262144 )

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	HSQUIRRELVM v = FuzzOpen();
	std::u16string src = FuzzSource( data, size );
	if ( SQ_SUCCEEDED( sq_compilebuffer( v, src.data(), SQInteger( src.size() ), u"fuzz", SQTrue ) ) )
		sq_pop( v, 1 );
	sq_close( v );
	return 0;
}
