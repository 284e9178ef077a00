/*
 * Turns path text into one '/'-separated form and derives joined, relative and parent paths from
 * it. NormalizePath splits a path into parts and rebuilds it from those it keeps; the functions
 * for the program's and the working directory's folders build on it and on GetParentPath.
 * JoinRootPath counts folder depth on the raw path first, since normalising would hide a climb out
 * of the root.
 */
#include "vcore/files/vpath.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "compat/win32/win32_module.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

bool IsBlank( char16_t c ) {
	return c == u' ' || ( c >= u'\t' && c <= u'\r' );
}

// Blanks go from both ends; a part made only of blanks is kept as it is.
std::u16string TrimPart( const std::u16string &part ) {
	size_t first = 0, last = part.size();
	while ( first < last && IsBlank( part[first] ) )
		++first;
	if ( first == last )
		return part;
	while ( last > first && IsBlank( part[last - 1] ) )
		--last;
	return part.substr( first, last - first );
}

VStringBuffer BufferOf( const char16_t *units, uint32_t count ) {
	VStringBuffer b;
	if ( count > 0 )
		b.AssignRange( units, 0, count );
	return b;
}

VStringBuffer BufferOf( const VString &s ) {
	return BufferOf( s.GetData(), s.GetLength() );
}

} // namespace

VString NormalizePath( const VString &path, bool trailingSlash ) {
	std::u16string text( path.GetData(), path.GetLength() );
	for ( char16_t &c : text )
		if ( c == u'\\' )
			c = u'/';
	// Noted before the split, because the empty part in front of a leading '/' is dropped there.
	const bool absolute = !text.empty() && text[0] == u'/';

	std::vector<std::u16string> kept;
	size_t start = 0;
	// With <= an empty path or the end after a last '/' gives one more, empty part; start then
	// becomes size + 1 and the loop ends.
	while ( start <= text.size() ) {
		size_t end = text.find( u'/', start );
		if ( end == std::u16string::npos )
			end = text.size();
		std::u16string part = TrimPart( text.substr( start, end - start ) );
		if ( part.empty() || part == u"." ) {
			// skipped
		} else if ( part == u".." ) {
			// A ".." with nothing left to remove is dropped, so "/../a" becomes "/a" and "../a"
			// becomes "a".
			if ( !kept.empty() )
				kept.pop_back();
		} else {
			kept.push_back( part );
		}
		start = end + 1;
	}

	// "/data/..." names a file below the root, not a folder of the file system.
	const bool rootRelative =
		absolute && !kept.empty() && kept[0] == u"data" && ( kept.size() > 1 || ( !text.empty() && text.back() == u'/' ) );
	// So "/data/x" becomes "data/x", while "/data" alone keeps its slash.
	std::u16string out;
	if ( absolute && !rootRelative )
		out.push_back( u'/' );
	for ( size_t i = 0; i < kept.size(); ++i ) {
		if ( i > 0 )
			out.push_back( u'/' );
		out += kept[i];
	}
	// With no parts kept, "/" is already complete and an empty path must stay empty, so neither
	// gets another slash.
	if ( trailingSlash && !kept.empty() )
		out.push_back( u'/' );

	VString result;
	if ( !out.empty() )
		result.AssignRange( out.data(), 0, static_cast<uint32_t>( out.size() ) );
	return ResolveLongPathName( result.GetArray() );
}

// Linux paths have no drive letters and no short names, and the case given is the case used.
VString ResolveLongPathName( VSharedArray<char16_t> path ) {
	VString result;
	result.AssignShared( path );
	return result;
}

VStringBuffer JoinPath( const VStringBuffer &base, const VStringBuffer &rest ) {
	if ( base.IsEmpty() )
		return rest;
	VStringBuffer out;
	out.CopyFrom( base );
	const bool baseSlash = base.GetData()[base.GetLength() - 1] == u'/';
	const bool restSlash = !rest.IsEmpty() && rest.GetData()[0] == u'/';
	// One of two meeting slashes is dropped: "a/" and "/b" give "a/b". An empty rest adds no
	// separator, so "a" stays "a".
	if ( baseSlash ) {
		if ( restSlash )
			out.Append( rest.Mid( 1 ) );
		else
			out.Append( rest );
	} else if ( !rest.IsEmpty() ) {
		if ( !restSlash )
			out.AppendAscii( "/" );
		out.Append( rest );
	}
	return out;
}

// The base must end at a separator of the path: "/root" is no prefix of "/root2/x".
VString MakeRelativePath( const VString &base, const VString &path ) {
	const uint32_t n = base.GetLength();
	if ( n == 0 || path.GetLength() < n )
		return VString::Empty();
	if ( path.Mid( 0, static_cast<int32_t>( n ) ) != base )
		return VString::Empty();
	// The order of the tests matters: path[n] is read only once the path is known to be longer
	// than the base.
	const bool boundary = base[n - 1] == u'/' || path.GetLength() == n || path[n] == u'/';
	if ( !boundary )
		return VString::Empty();
	return path.Mid( n );
}

VStringBuffer GetParentPath( const VStringBuffer &path ) {
	uint32_t n = path.GetLength();
	const char16_t *units = path.GetData();
	// Stepping over one final '/' makes "a/b/" and "a/b" both give "a/". A bare name, or "/"
	// itself, gives an empty result.
	if ( n > 0 && units[n - 1] == u'/' )
		--n;
	while ( n > 0 && units[n - 1] != u'/' )
		--n;
	return BufferOf( units, n );
}

VStringBuffer GetNormalizedParentPath( const VStringBuffer &path ) {
	return GetParentPath( BufferOf( NormalizePath( VString::FromBuffer( path ), true ) ) );
}

bool HasNulUnit( const VString &path ) {
	const char16_t *units = path.GetData();
	return std::find( units, units + path.GetLength(), u'\0' ) != units + path.GetLength();
}

VStringBuffer JoinRootPath( const VStringBuffer &root, const VString &path ) {
	if ( HasNulUnit( path ) ) {
		VLOG( 3, "Path %s holds a NUL character, which no file name can hold!", path );
		return VStringBuffer();
	}
	// For "a/../../b" the depth runs 1, 0, -1 and the path is refused; NormalizePath alone would
	// drop the surplus ".." and return "b".
	int depth = 0;
	uint32_t start = 0;
	const char16_t *units = path.GetData();
	const uint32_t n = path.GetLength();
	// The pass at i == n stands for a closing separator, so the last part is counted too.
	for ( uint32_t i = 0; i <= n; ++i ) {
		if ( i < n && units[i] != u'/' && units[i] != u'\\' )
			continue;
		std::u16string part = TrimPart( std::u16string( units + start, i - start ) );
		if ( part == u".." ) {
			if ( --depth < 0 ) {
				VLOG( 3, "Path %s leaves the data root!", path );
				return VStringBuffer();
			}
		} else if ( !part.empty() && part != u"." ) {
			++depth;
		}
		start = i + 1;
	}
	return JoinPath( root, BufferOf( NormalizePath( path, false ) ) );
}

VStringBuffer GetAppDirectoryPath() {
	char16_t program[PATH_MAX + 1];
	VStringBuffer result;
	if ( GetModuleFileNameW( nullptr, program, PATH_MAX + 1 ) > 0 ) {
		VString exe = NormalizePath( VString( program ), false );
		// The first call removes the program's name, the second its folder: "/opt/app/bin/prog"
		// gives "/opt/app/bin/", then "/opt/app/".
		result = GetParentPath( GetParentPath( BufferOf( exe ) ) );
	}
	if ( result.IsEmpty() )
		return GetRootDirectoryPath();
	return result;
}

VStringBuffer GetRootDirectoryPath() {
	char cwd[PATH_MAX + 1];
	if ( _getcwd( cwd, sizeof( cwd ) ) == nullptr || cwd[0] == 0 )
		return VStringBuffer();
	return GetNormalizedParentPath( BufferOf( VString::FromUtf8( cwd ) ) );
}

} // namespace VGE
