#pragma once
// An engine file over a GUI toolkit input stream, so that the engine's image readers read what
// the toolkit hands its image handlers. Read-only; the stream belongs to the caller: closing
// forgets it and never closes or deletes it.
#include <wx/stream.h>

#include "vcore/files/vfile.h"

namespace VGE {

// clang-format off
class VInputStream : public VFile {
public:
	static constexpr uint32_t kStreamNotOwned = 0x4000;   // a handle the file object does not own

							VInputStream() = default;
							~VInputStream() override;

	bool					Attach( wxInputStream &source );  // false when the stream is not in a good state

	void					Close() override;
	uint64_t				Resize( uint64_t size ) override;                   // not supported: 0
	uint64_t				Write( const void *data, uint64_t count ) override; // not supported: 0
	uint64_t				Read( void *buffer, uint64_t count ) override;
	uint64_t				Seek( int64_t offset, int32_t origin ) override;
	uint64_t				Tell() override;
	uint64_t				GetSize() override;
	void					Flush() override;
	bool					IsEof() override;

private:
	wxInputStream *			stream = nullptr;
};
// clang-format on

} // namespace VGE
