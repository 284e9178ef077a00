// The byte stream behind blob and file objects, and the script methods they share.
#pragma once

#include "squirrel.h"

namespace sqstd {

// clang-format off
class Stream {
public:
    virtual ~Stream() = default;
    virtual SQInteger Read(void *buffer, SQInteger size) = 0;        // bytes read
    virtual SQInteger Write(const void *buffer, SQInteger size) = 0; // bytes written
    virtual bool Flush() = 0;
    virtual SQInteger Tell() = 0;
    virtual SQInteger Len() = 0;                                     // -1 if unknown
    virtual bool Seek(SQInteger offset, int whence) = 0;             // SEEK_SET / CUR / END
    virtual bool IsValid() = 0;
    virtual bool EOS() = 0;
};
// clang-format on

// Release hook of every stream instance.
SQInteger ReleaseStream( SQUserPointer p, SQInteger size );

// The stream whose instance is at `idx` (checked against `tag`); on failure a script error
// has been raised and nullptr is returned (the native then returns SQ_ERROR).
Stream *GetStream( HSQUIRRELVM v, SQInteger idx, SQUserPointer tag );

// Attaches a new native stream to the instance at `idx`, which must belong to a class tagged
// `tag`; takes ownership. A stream the instance held before is released unless it is `shared`
// (a copy made by `clone` may still point at the original's). On failure a script error has
// been raised, the stream is deleted and false is returned.
bool AttachStream( HSQUIRRELVM v, SQInteger idx, SQUserPointer tag, Stream *stream, const Stream *shared = nullptr );

// Creates `name` in the table at -1 as a class derived from the stream class, with `members`,
// tagged `tag`, and keeps it in the registry under `registryKey`.
void DeclareStreamClass( HSQUIRRELVM v, const SQChar *name, SQUserPointer tag, const SQChar *registryKey, const SQRegFunction *members,
	const SQRegFunction *globals );

} // namespace sqstd
