#include "engine/resource/vworld_datapack.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "vcore/files/vffile.h"
#include "vcore/logs/vlog.h"

namespace VGE {

// renameat2 with RENAME_NOREPLACE: a file already under a name is never replaced, so a second
// damaged file takes the next number.
VString MovePackFileAside( const VString &packPath, const VString &filePath ) {
	const VSharedArray<char> from = filePath.ToUtf8();
	int error = EINVAL;
	if ( !from.IsEmpty() ) {
		for ( unsigned n = 1; n <= 1000; ++n ) {
			const std::string suffix = ".damaged-" + std::to_string( n );
			const std::string to = std::string( from.Get() ) + suffix;
			if ( renameat2( AT_FDCWD, from.Get(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE ) == 0 ) {
				const VString aside = packPath.Append( VString::FromUtf8( suffix.c_str() ) );
				VLOG( 3, "Pack file %s cannot be used whole: it is kept as %s, and a new one is made!", packPath, aside );
				return aside;
			}
			error = errno;
			if ( error != EEXIST ) {
				break;
			}
		}
	}
	VLOG( 3, "Pack file %s cannot be used whole, and it cannot be moved aside: %s!", packPath, DescribeFileError( error ) );
	return VString();
}

} // namespace VGE
