#pragma once
// The few whole-or-nothing steps every part of a pack reads and writes its file with: a short
// read or write is a failure, never a partial result.
#include <cstdint>

#include "vcore/files/vfile.h"
#include "vcore/refs/vstrongref.h"
#include "vcore/strings/vstring.h"

namespace VGE::PackIO {

inline bool WriteAll( const VStrongRef<VFile> &file, const void *data, uint64_t size ) {
	return file->Write( data, size ) == size;
}

inline bool ReadAll( const VStrongRef<VFile> &file, void *data, uint64_t size ) {
	return file->Read( data, size ) == size;
}

inline bool SeekTo( const VStrongRef<VFile> &file, uint64_t position ) {
	return file->Seek( static_cast<int64_t>( position ), VFile::SeekStart ) == position;
}

template <typename... Args>
VString FormatDamage( const char16_t *format, Args... args ) {
	VString text;
	text.FormatWide( format, args... );
	return text;
}

} // namespace VGE::PackIO
