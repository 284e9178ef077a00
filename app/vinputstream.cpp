/*
 * Adapts a toolkit input stream to the engine's file interface by forwarding reads, seeks and
 * queries to a borrowed pointer. Attach must succeed first; before it, and again after Close, the
 * forwarding calls return 0 and IsEof returns true.
 */
#include "app/vinputstream.h"

namespace VGE {

VInputStream::~VInputStream() {
	Close();
}

// Keeps only the address, so the source must outlive its use here. A refused source leaves any
// earlier attachment as it was.
bool VInputStream::Attach( wxInputStream &source ) {
	if ( !source.IsOk() ) {
		return false;
	}
	stream = &source;
	flags = VFileFlag::Opened | VFileFlag::Read | kStreamNotOwned;
	lastOperation = OpNone;
	return true;
}

void VInputStream::Close() {
	stream = nullptr;
	flags = 0;
	lastOperation = OpNone;
	path.Clear();
}

uint64_t VInputStream::Resize( uint64_t ) {
	return 0;
}

uint64_t VInputStream::Write( const void *, uint64_t ) {
	return 0;
}

uint64_t VInputStream::Read( void *buffer, uint64_t count ) {
	if ( stream == nullptr || !IsOpenFor( VFileFlag::Read ) ) {
		return 0;
	}
	lastOperation = OpRead;
	// The count returned is what the stream delivered, which can be less than asked for near the
	// end.
	return stream->Read( buffer, static_cast<size_t>( count ) ).LastRead();
}

// A stream that cannot seek answers wxInvalidOffset; the readers see that as a huge position
// and refuse the file.
uint64_t VInputStream::Seek( int64_t offset, int32_t origin ) {
	if ( stream == nullptr || !IsOpenFor( 0 ) ) {
		return 0;
	}
	// An origin that is neither current nor end is taken as the start.
	wxSeekMode mode = wxFromStart;
	if ( origin == SeekCurrent ) {
		mode = wxFromCurrent;
	} else if ( origin == SeekEnd ) {
		mode = wxFromEnd;
	}
	lastOperation = OpSeek;
	return static_cast<uint64_t>( stream->SeekI( static_cast<wxFileOffset>( offset ), mode ) );
}

uint64_t VInputStream::Tell() {
	if ( stream == nullptr || !IsOpenFor( 0 ) ) {
		return 0;
	}
	return static_cast<uint64_t>( stream->TellI() );
}

uint64_t VInputStream::GetSize() {
	if ( stream == nullptr || !IsOpenFor( 0 ) ) {
		return 0;
	}
	return static_cast<uint64_t>( stream->GetLength() );
}

void VInputStream::Flush() {
}

// Without a stream this reports the end, so a loop that reads until the end stops.
bool VInputStream::IsEof() {
	if ( stream == nullptr || !IsOpenFor( 0 ) ) {
		return true;
	}
	return stream->Eof();
}

} // namespace VGE
