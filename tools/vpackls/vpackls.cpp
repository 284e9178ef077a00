// vpackls: prints the tree of a data pack ("VL.MP" material packs, "VL.SP" shader packs, or any
// signature given with --signature), with each entry's data offset and size.
//
//   vpackls [--signature TEXT] pack-file
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "vcore/vatdatapack.h"
#include "vcore/vffile.h"

using namespace VGE;

namespace {

class ListedEntry : public VATDataPackFile {
 public:
  VStrongRef<VATDataPackVFile> CreateObject() override { return VStrongRef<VATDataPackVFile>(); }
};

class ListedPack : public VATDataPack {
 public:
  explicit ListedPack( std::string sig ) : VATDataPack( VString() ), signature( std::move( sig ) ) {}
  const uint8_t *GetSignature() const override { return reinterpret_cast<const uint8_t *>( signature.data() ); }
  uint32_t GetSignatureLength() const override { return static_cast<uint32_t>( signature.size() ); }
  VStrongRef<VATDataPackFile> CreateEntry() override { return VStrongRef<VATDataPackFile>( new ListedEntry ); }

 private:
  std::string signature;
};

std::string Utf8( const VString &s ) {
  VSharedArray<char> a = s.ToUtf8();
  return a.IsEmpty() ? std::string() : std::string( a.Get() );
}

void PrintList( const VStrongRef<VATDataPackFile> &parent, int depth, uint64_t &entries, uint64_t &bytes ) {
  for ( auto *n = parent->GetChildren().GetFirst(); n; n = n->next ) {
    const VStrongRef<VATDataPackFile> &node = n->value;
    const uint64_t size = node->GetDataSize();
    printf( "%*s%-*s offset %12" PRIu64 "  size %10" PRIu64 "\n", depth * 2, "", 40 - depth * 2,
            Utf8( node->GetName() ).c_str(), node->GetDataOffset(), size );
    ++entries;
    bytes += size;
    PrintList( node, depth + 1, entries, bytes );
  }
}

// The signature of a known pack kind at the start of the file, or empty.
std::string DetectSignature( VFFile &f ) {
  char head[5] = {};
  if ( f.Read( head, 5 ) != 5 ) return std::string();
  for ( const char *known : { "VL.MP", "VL.SP" } )
    if ( std::memcmp( head, known, 5 ) == 0 ) return known;
  return std::string();
}

}  // namespace

int main( int argc, char **argv ) {
  std::string signature;
  const char *path = nullptr;
  for ( int i = 1; i < argc; ++i ) {
    if ( std::strcmp( argv[i], "--signature" ) == 0 && i + 1 < argc )
      signature = argv[++i];
    else if ( argv[i][0] == '-' ) {
      fprintf( stderr, "usage: vpackls [--signature TEXT] pack-file\n" );
      return 2;
    } else
      path = argv[i];
  }
  if ( !path ) {
    fprintf( stderr, "usage: vpackls [--signature TEXT] pack-file\n" );
    return 2;
  }
  // A path that cannot be read is reported as such, before any guess at the pack's kind.
  std::error_code error;
  VFFile file;
  if ( std::filesystem::is_directory( path, error ) ) {
    fprintf( stderr, "vpackls: cannot open %s: it is a directory\n", path );
    return 1;
  }
  if ( !file.Open( VString::FromUtf8( path ), VFileFlag::Read ) ) {
    fprintf( stderr, "vpackls: cannot open %s\n", path );
    return 1;
  }
  if ( signature.empty() ) signature = DetectSignature( file );
  file.Close();
  if ( signature.empty() ) {
    fprintf( stderr, "vpackls: %s: not a material or shader pack (give --signature)\n", path );
    return 1;
  }
  VStrongRef<ListedPack> pack( new ListedPack( signature ) );
  if ( !pack->Open( VString::FromUtf8( path ) ) ) {
    fprintf( stderr, "vpackls: %s: cannot open as a \"%s\" pack (bad header or directory)\n", path, signature.c_str() );
    return 1;
  }
  const uint64_t fileSize = pack->GetFile()->GetSize();
  printf( "%s: \"%s\" pack, %" PRIu64 " bytes, data from %" PRIu64 ", directory at %" PRIu64 "\n", path,
          signature.c_str(), fileSize, pack->GetDataStart(), pack->GetDirectoryOffset() );
  uint64_t entries = 0, bytes = 0;
  PrintList( VStrongRef<VATDataPackFile>( pack ), 0, entries, bytes );
  const uint64_t area = pack->GetDirectoryOffset() - pack->GetDataStart();
  printf( "%" PRIu64 " entries, %" PRIu64 " bytes of data, %" PRIu64 " bytes of gaps before the directory\n", entries,
          bytes, area >= bytes ? area - bytes : 0 );
  pack->Close();
  return 0;
}
