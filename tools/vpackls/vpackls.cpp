// vpackls: prints the tree of a data pack ("VL.MP" material packs, "VL.SP" shader packs, or any
// signature given with --signature), with each entry's data offset and size. With --decode, each
// entry of a shader pack is read as a shader and its type, source length and compiled-code size
// are printed under it; each entry of a material pack is read as a material and its flags (by
// their labels), colours, amounts, texture paths and shader group are printed under it. An
// entry that cannot be decoded, or whose read passed over chunks (a save over the entry drops
// them), is named on stderr and the exit code is 1. A pack whose directory is damaged lists the
// entries read before the damage, names the damage on stderr and exits with 1.
//
//   vpackls [--signature TEXT] [--decode] pack-file
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vshadernames.h"
#include "engine/resource/vshaderobj.h"
#include "tools/common/vtoolpack.h"
#include "tools/common/vtoolswitches.h"
#include "tools/common/vtooltext.h"
#include "tools/common/vtoolunread.h"
#include "vcore/files/vatdatapack.h"
#include "vcore/files/vffile.h"

using namespace VGE;
using VGE::Tools::ListedPack;

using VGE::Tools::ShownText;

namespace {

// The entry read by object, as the engine reads it; false when it could not be read whole: a read
// that failed, or one that passed over chunks, each named on stderr.
bool ReadWhole( const VStrongRef<VATDataPack> &pack, const VStrongRef<VATDataPackFile> &node, const VStrongRef<VATDataPackVFile> &object ) {
	VUnreadChunks unread;
	if ( !pack->ReadEntryData( node, object, &unread ) )
		return false;
	if ( unread.empty() )
		return true;
	const std::string what = ShownText( pack->GetPath() ) + ": entry \"" + ShownText( node->GetName() ) + "\"";
	Tools::PrintUnread( "vpackls", what.c_str(), unread );
	return false;
}

// The entry read as a shader (no world: nothing is handed to a renderer); false when it could
// not be read whole.
bool PrintShader( const VStrongRef<VATDataPack> &pack, const VStrongRef<VATDataPackFile> &node, int depth ) {
	VStrongRef<VShaderObj> shader( new VShaderObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>( pack ), node ) );
	const bool ok = ReadWhole( pack, node, VStrongRef<VATDataPackVFile>( shader ) );
	uint32_t codeSize = 0;
	VShaderObj::Code code;
	shader->GetCompiledCode( codeSize, code );
	printf( "%*s  %s, source %u units, compiled code %u bytes%s\n", depth * 2, "",
		ShownText( GetShaderTypeName( shader->GetShaderType() ) ).c_str(), shader->GetSource().GetLength(), codeSize,
		ok ? "" : " (entry cannot be read whole)" );
	return ok;
}

// The entry read as a material (no world: no texture is loaded, no shader located); false when
// it could not be read whole.
bool PrintMaterial( const VStrongRef<VATDataPack> &pack, const VStrongRef<VATDataPackFile> &node, int depth ) {
	VStrongRef<VMaterialObj> material( new VMaterialObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>( pack ), node ) );
	const bool ok = ReadWhole( pack, node, VStrongRef<VATDataPackVFile>( material ) );
	const uint32_t flags = *material->GetFlags();
	std::string labels;
	for ( uint32_t bit = 1; bit != 0; bit <<= 1 ) {
		if ( ( flags & bit ) == 0 )
			continue;
		const char *label = VMaterialObj::GetFlagLabel( bit );
		char unnamed[16];
		snprintf( unnamed, sizeof( unnamed ), "0x%X", bit );
		labels += ( labels.empty() ? "" : ", " ) + std::string( label ? label : unnamed );
	}
	const int pad = depth * 2;
	printf(
		"%*s  flags 0x%X (%s)%s\n", pad, "", flags, labels.empty() ? "none" : labels.c_str(), ok ? "" : " (entry cannot be read whole)" );
	const std::pair<const char *, const float *> colors[] = { { "ambient", material->GetAmbientColor() },
		{ "diffuse", material->GetDiffuseColor() }, { "specular", material->GetSpecularColor() } };
	for ( const auto &[name, c] : colors )
		printf( "%*s  %s %g %g %g %g\n", pad, "", name, c[0], c[1], c[2], c[3] );
	printf( "%*s  parallax amount %g, displace amount %g\n", pad, "", material->GetParallaxAmount(), material->GetDisplaceAmount() );
	for ( int32_t slot = 0; slot < VMaterialObj::kTextureCount; ++slot ) {
		const VString path = material->GetTexturePath( slot );
		if ( !path.IsEmpty() )
			printf( "%*s  %s: %s\n", pad, "", VMaterialObj::GetTextureLabel( slot ), ShownText( path ).c_str() );
	}
	const VStrongRef<VShaderGroupObj> group = material->GetShaderGroup();
	printf( "%*s  shaders: pack \"%s\", base name \"%s\"\n", pad, "", ShownText( group->GetShaderPackPath() ).c_str(),
		ShownText( group->GetShaderName() ).c_str() );
	return ok;
}

enum class Decode {
	None,
	Shaders,
	Materials
};

void PrintList( const VStrongRef<VATDataPack> &pack, const VStrongRef<VATDataPackFile> &parent, int depth, Decode decode, uint64_t &entries,
	uint64_t &bytes, uint64_t &undecoded ) {
	for ( const VStrongRef<VATDataPackFile> &node : parent->GetChildren() ) {
		const uint64_t size = node->GetDataSize();
		printf( "%*s%-*s offset %12" PRIu64 "  size %10" PRIu64 "\n", depth * 2, "", 40 - depth * 2, ShownText( node->GetName() ).c_str(),
			node->GetDataOffset(), size );
		const bool decoded = size == 0 || decode == Decode::None ||
							 ( decode == Decode::Shaders ? PrintShader( pack, node, depth ) : PrintMaterial( pack, node, depth ) );
		if ( !decoded ) {
			fprintf( stderr, "vpackls: entry \"%s\" (offset %" PRIu64 ", size %" PRIu64 ") cannot be decoded\n",
				ShownText( node->GetName() ).c_str(), node->GetDataOffset(), size );
			++undecoded;
		}
		++entries;
		bytes += size;
		PrintList( pack, node, depth + 1, decode, entries, bytes, undecoded );
	}
}

// The signature of a known pack kind at the start of the file, or empty.
std::string DetectSignature( VFFile &f ) {
	char head[5] = {};
	if ( f.Read( head, 5 ) != 5 )
		return std::string();
	for ( const char *known : { "VL.MP", "VL.SP" } )
		if ( std::memcmp( head, known, 5 ) == 0 )
			return known;
	return std::string();
}

} // namespace

int main( int argc, char **argv ) {
	const char *usage = "usage: vpackls [--signature TEXT] [--decode] pack-file\n";
	if ( const int status = Tools::AnswerSwitches( argc, argv, usage, { { "--signature", 1 }, { "--decode", 0 } } ); status >= 0 )
		return status;
	std::string signature;
	const char *path = nullptr;
	bool decode = false;
	for ( int i = 1; i < argc; ++i ) {
		if ( std::strcmp( argv[i], "--signature" ) == 0 && i + 1 < argc )
			signature = argv[++i];
		else if ( std::strcmp( argv[i], "--decode" ) == 0 )
			decode = true;
		else if ( argv[i][0] == '-' ) {
			fputs( usage, stderr );
			return 2;
		} else
			path = argv[i];
	}
	if ( !path ) {
		fputs( usage, stderr );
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
	if ( signature.empty() )
		signature = DetectSignature( file );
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
	printf( "%s: \"%s\" pack, %" PRIu64 " bytes, data from %" PRIu64 ", directory at %" PRIu64 "\n", path, signature.c_str(), fileSize,
		pack->GetDataStart(), pack->GetDirectoryOffset() );
	uint64_t entries = 0, bytes = 0, undecoded = 0;
	const Decode kind = !decode				   ? Decode::None
						: signature == "VL.SP" ? Decode::Shaders
						: signature == "VL.MP" ? Decode::Materials
											   : Decode::None;
	PrintList( VStrongRef<VATDataPack>( pack ), VStrongRef<VATDataPackFile>( pack ), 0, kind, entries, bytes, undecoded );
	// a damaged directory may lie before the data
	const uint64_t area = pack->GetDirectoryOffset() > pack->GetDataStart() ? pack->GetDirectoryOffset() - pack->GetDataStart() : 0;
	printf( "%" PRIu64 " entries, %" PRIu64 " bytes of data, %" PRIu64 " bytes of gaps before the directory\n", entries, bytes,
		area >= bytes ? area - bytes : 0 );
	// what a killed write left, or what lies after a directory a header points at too early
	if ( const uint64_t end = pack->GetDirectoryEnd(); fileSize > end )
		printf( "%" PRIu64 " bytes of gaps after the directory\n", fileSize - end );
	const VString damage = pack->GetDamage();
	pack->Close();
	// a listing of a damaged directory or with entries it could not decode did not do what it was asked
	if ( !damage.IsEmpty() )
		fprintf( stderr, "vpackls: %s: the pack is damaged: %s; only the entries listed above could be read\n", path,
			ShownText( damage ).c_str() );
	if ( undecoded != 0 )
		fprintf( stderr, "vpackls: %s: %" PRIu64 " of %" PRIu64 " entries could not be decoded\n", path, undecoded, entries );
	return damage.IsEmpty() && undecoded == 0 ? 0 : 1;
}
