/*
 * Closes the held file on destruction; a null file is skipped.
 */
#include "vcore/logs/vlogfile.h"

namespace VGE {

VLogFile::~VLogFile() {
	if ( file != nullptr ) {
		fclose( file );
		file = nullptr;
	}
}

} // namespace VGE
