#include "vcore/vffile.h"

#include "compat/win32/win32_file.h"

namespace VGE {

namespace F = VFileFlag;

VFFile::~VFFile() { Close(); }

const char16_t *VFFile::OpenMode( uint32_t f, bool creating ) {
  const bool temporary = ( f & F::Temporary ) != 0;
  if ( creating ) return temporary ? u"wb+D" : u"wb+";
  if ( ( f & F::Read ) && !( f & F::Write ) ) return temporary ? u"rbD" : u"rb";
  return temporary ? u"rb+D" : u"rb+";
}

// A failed open leaves the object closed with an empty path, ready to be opened again.
bool VFFile::Open( const VString &newPath, uint32_t newFlags ) {
  Close();
  if ( !( newFlags & ( F::Read | F::Write ) ) ) return false;
  if ( ( newFlags & F::Truncate ) && !( newFlags & F::Write ) ) return false;
  newFlags &= ~F::Opened;
  FILE *f = _wfopen( newPath.GetData(), OpenMode( newFlags, false ) );
  if ( !f && ( newFlags & F::Create ) ) f = _wfopen( newPath.GetData(), OpenMode( newFlags, true ) );
  if ( !f ) return false;
  stream = f;
  flags = newFlags | F::Opened;
  path = newPath;
  lastOperation = OpNone;
  if ( newFlags & F::Truncate ) Resize( 0 );
  if ( newFlags & F::AtEnd ) Seek( 0, SeekEnd );
  return true;
}

void VFFile::Close() {
  if ( stream ) {
    fflush( stream );
    fclose( stream );
    stream = nullptr;
    if ( ( flags & ( F::Temporary | F::RemoveOnClose ) ) && !path.IsEmpty() ) _wremove( path.GetData() );
  }
  flags = 0;
  lastOperation = OpNone;
  path.Clear();
}

// The C runtime needs a flush (or a seek) between a write and a read on one stream.
uint64_t VFFile::Write( const void *data, uint64_t count ) {
  if ( !data || count == 0 || !IsOpenFor( F::Write ) ) return 0;
  if ( lastOperation != OpWrite ) fflush( stream );
  const char *bytes = static_cast<const char *>( data );
  uint64_t total = TransferInPieces( count, [&]( uint64_t offset, uint64_t size ) {
    return static_cast<uint64_t>( fwrite( bytes + offset, 1, static_cast<size_t>( size ), stream ) );
  } );
  lastOperation = OpWrite;
  return total;
}

uint64_t VFFile::Read( void *buffer, uint64_t count ) {
  if ( !buffer || count == 0 || !IsOpenFor( F::Read ) ) return 0;
  if ( lastOperation != OpRead ) fflush( stream );
  char *bytes = static_cast<char *>( buffer );
  uint64_t total = TransferInPieces( count, [&]( uint64_t offset, uint64_t size ) {
    return static_cast<uint64_t>( fread( bytes + offset, 1, static_cast<size_t>( size ), stream ) );
  } );
  lastOperation = OpRead;
  return total;
}

uint64_t VFFile::Seek( int64_t offset, int32_t origin ) {
  if ( !stream ) return 0;
  const int whence = origin == SeekCurrent ? SEEK_CUR : origin == SeekEnd ? SEEK_END : SEEK_SET;
  _fseeki64( stream, offset, whence );
  lastOperation = OpSeek;
  const int64_t pos = _ftelli64( stream );
  return pos < 0 ? 0 : static_cast<uint64_t>( pos );
}

// Asking for the position moves nothing, so it needs no flush before the next transfer.
uint64_t VFFile::Tell() {
  if ( !stream ) return 0;
  const int64_t pos = _ftelli64( stream );
  return pos < 0 ? 0 : static_cast<uint64_t>( pos );
}

uint64_t VFFile::GetSize() {
  if ( !stream ) return 0;
  const uint64_t here = Tell();
  const uint64_t size = Seek( 0, SeekEnd );
  Seek( static_cast<int64_t>( here ), SeekStart );
  return size;
}

void VFFile::Flush() {
  if ( stream ) fflush( stream );
}

bool VFFile::IsEof() {
  if ( !stream ) return true;
  return Tell() >= GetSize();
}

// A shorter file keeps the position inside it; a longer one reads zeros in the new part.
uint64_t VFFile::Resize( uint64_t size ) {
  if ( !IsOpenFor( F::Write ) ) return 0;
  if ( size < Tell() ) Seek( static_cast<int64_t>( size ), SeekStart );
  fflush( stream );
  _chsize_s( _fileno( stream ), static_cast<int64_t>( size ) );
  fflush( stream );
  return GetSize();
}

}  // namespace VGE
