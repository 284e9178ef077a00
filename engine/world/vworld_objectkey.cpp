#include "engine/world/vworld_objectkey.h"

#include "vcore/files/vpath.h"
#include "vcore/logs/vlog.h"

namespace VGE {

namespace {

bool IsBlank( char16_t c ) {
	return c == u' ' || ( c >= u'\t' && c <= u'\r' );
}

// Path normalisation resolves ".." quietly (and ignores blanks around a part), so a climbing
// part is looked for before it could hide a path that leaves the root.
bool HasParentPart( const VString &path ) {
	const char16_t *units = path.GetData();
	const uint32_t length = path.GetLength();
	uint32_t start = 0;
	while ( start <= length ) {
		uint32_t end = start;
		while ( end < length && units[end] != u'/' && units[end] != u'\\' ) {
			++end;
		}
		uint32_t first = start;
		uint32_t last = end;
		while ( first < last && IsBlank( units[first] ) ) {
			++first;
		}
		while ( last > first && IsBlank( units[last - 1] ) ) {
			--last;
		}
		if ( last - first == 2 && units[first] == u'.' && units[first + 1] == u'.' ) {
			return true;
		}
		start = end + 1;
	}
	return false;
}

bool BeginsWith( const VString &text, const char *prefix ) {
	const char16_t *units = text.GetData();
	uint32_t i = 0;
	for ( ; prefix[i] != 0; ++i ) {
		if ( i >= text.GetLength() || units[i] != static_cast<char16_t>( prefix[i] ) ) {
			return false;
		}
	}
	return true;
}

} // namespace

// Already in the form a key takes: "/data/" and at least one more unit, only '/' separators,
// no empty, "." or ".." part and no part with blanks at its ends. Keys handed back by the
// registries and the folder scans are, so they are taken as they are.
bool VWorld_ObjectKey::IsKeyForm( const VString &path ) {
	const char16_t *units = path.GetData();
	const uint32_t length = path.GetLength();
	if ( length <= 6 || !BeginsWith( path, "/data/" ) ) {
		return false;
	}
	uint32_t partStart = 6;
	for ( uint32_t i = 6; i <= length; ++i ) {
		const char16_t c = i < length ? units[i] : u'/';
		if ( c == u'\\' || c == 0 ) {
			return false;
		}
		if ( c != u'/' ) {
			continue;
		}
		const uint32_t partLength = i - partStart;
		if ( partLength == 0 || IsBlank( units[partStart] ) || IsBlank( units[i - 1] ) ) {
			return false;
		}
		if ( units[partStart] == u'.' && ( partLength == 1 || ( partLength == 2 && units[partStart + 1] == u'.' ) ) ) {
			return false;
		}
		partStart = i + 1;
	}
	return true;
}

// The engine's normalisation writes a root-relative path without its leading '/', so the key
// gets it back: every registry key reads "/data/...".
bool VWorld_ObjectKey::MakeKey( const VString &path, VString &key ) {
	if ( HasNulUnit( path ) ) {
		return false;
	}
	if ( IsKeyForm( path ) ) {
		key = path;
		return true;
	}
	const bool absolute = path.GetLength() > 0 && ( path[0] == u'/' || path[0] == u'\\' );
	if ( absolute && !HasParentPart( path ) ) {
		const VString normal = NormalizePath( path, false );
		if ( BeginsWith( normal, "data/" ) && normal.GetLength() > 5 ) {
			key = VString( "/" ).Append( normal );
			return true;
		}
	}
	return false;
}

bool VWorld_ObjectKey::Prepare( const VString &path, VString &key ) {
	if ( MakeKey( path, key ) ) {
		return true;
	}
	if ( HasNulUnit( path ) ) {
		VLOG( 3, u"Refused resource path %s: it holds a NUL character, which no file name can hold.", path );
		return false;
	}
	VLOG( 3, u"Refused resource path %s: it must lie below /data/ and must not contain \"..\".", path );
	return false;
}

bool VWorld_ObjectKey::Accepts( const VString &path ) {
	VString key;
	return MakeKey( path, key );
}

bool VWorld_ObjectKey::Prepare( uint64_t number, uint64_t &key ) {
	key = number;
	return number != kNoNumber;
}

} // namespace VGE
