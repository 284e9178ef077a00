// vdamagesweep: damaged copies of every map, model and pack a staged root ships, each run
// through the inspection tools (vmapdump and vblockdump for scene files, vpackls and vpackls
// --decode for packs) and through the engine's own load of it. A copy is made by one edit: a
// byte complemented, set to 0x00 or to 0xFF (at sampled places of the file and of a pack's
// directory, at every place of a pack's header and at every record marker of its directory), a
// chunk id plus one or zeroed, a chunk id set to that of the chunk before or after it in its
// sequence, a named bit of a scene object's flags set (Transient among them), a chunk size one
// more or one less, grown or shrunk by a head's 16
// bytes or set to 0, a pack's directory offset moved. It counts
//
//   - signals: a tool or the engine's load ended by a signal or stopped at the time limit;
//   - copies read as whole: every tool ended with 0 and the engine's load reported no damage and
//     no chunk passed over, yet the file holds more than was read: a re-save of what the load
//     read differs in length from the file (a scene file, a pack entry), or the pack's directory
//     is longer than the records read from it.
//
// The last line sums the figures; every offending copy is a line of the list file. Exit 0 when
// there is none, 1 otherwise, 2 on wrong arguments.
//
//   vdamagesweep [--sample N] [--seed S] [--jobs J] [--timeout SECONDS] [--list FILE] [--tools DIR] ROOT
//
// ROOT is the staged installation root (its data folder is swept); the tools are looked for
// beside this program's folder (build/tools/<tool>/<tool>) unless --tools names their parent.
// --sample takes N sampled places a file for the byte edits, N more in a pack's directory, N of
// its chunk heads and N pairs of neighbouring chunks (0: every byte, head and pair; 200 by
// default; --seed picks another sample); every flags chunk of a scene file gets its bit edits.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vshaderobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "tools/common/vtoolpack.h"
#include "tools/common/vtoolswitches.h"
#include "vcore/files/vatdatapack.h"
#include "vcore/files/vffile.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"

namespace fs = std::filesystem;
using namespace VGE;
using VGE::Tools::ListedPack;

namespace {

using Bytes = std::vector<uint8_t>;

// --- the engine's load of one copy (the program runs itself with --reread on each) -------------

// What --reread's exit code says of a copy.
enum Reread : int {
	Whole = 0,		// read whole, and everything the file holds was read
	Refused = 1,	// the load named damage
	PassedOver = 2, // read, with chunks passed over and noted
	Short = 3		// read as whole, yet the file holds more than was read (printed)
};

// The length of what obj writes, through a scratch file beside the copy.
template <class Save>
uint64_t SavedLength( const std::string &scratch, Save &&save ) {
	VFFile *disk = new VFFile;
	const VStrongRef<VFile> file( disk );
	if ( !disk->Open( VString::FromUtf8( scratch.c_str() ), VFileFlag::Read | VFileFlag::Write | VFileFlag::Create | VFileFlag::Truncate ) )
		return UINT64_MAX;
	const bool saved = save( file );
	const uint64_t length = saved ? file->GetSize() : UINT64_MAX;
	file->Close();
	fs::remove( scratch );
	return length;
}

int RereadScene( const std::string &path, const Bytes &head ) {
	VFFile *disk = new VFFile;
	const VStrongRef<VFile> file( disk );
	if ( !disk->Open( VString::FromUtf8( path.c_str() ), VFileFlag::Read ) )
		return Refused;
	const uint64_t size = file->GetSize();
	const VStrongRef<VWorld> world( new VWorld( VString( "/" ), {}, {} ) );
	VStrongRef<VBasicObj> root;
	if ( std::memcmp( head.data() + 8, "VL.MAP", 6 ) == 0 )
		root = VStrongRef<VBasicObj>( new VWorldMap( VWeakRef<VWorld>( world ), VString() ) );
	else
		root = VStrongRef<VBasicObj>( new VComplexObj( VWeakRef<VWorld>( world ), VString() ) );
	VUnreadChunks unread;
	int result = Whole;
	if ( !root->VDataBlock_Obj<VBasicObj>::Load( file, true, &unread ) ) {
		result = Refused;
	} else if ( !unread.empty() ) {
		result = PassedOver;
	} else {
		const uint64_t saved = SavedLength(
			path + ".saved", [&]( const VStrongRef<VFile> &out ) { return root->VDataBlock_Obj<VBasicObj>::Save( out, true ); } );
		if ( saved != size ) {
			printf( "the file holds %" PRIu64 " bytes, a save of what was read %" PRIu64 "\n", size, saved );
			result = Short;
		}
	}
	root.Release();
	world->StopTaskProcessors();
	return result;
}

// The directory's records as the reader takes them: a marker, offset and size, the name, and
// each list's end marker.
uint64_t DirectoryLength( const VStrongRef<VATDataPackFile> &parent ) {
	uint64_t length = 1;
	for ( const VStrongRef<VATDataPackFile> &node : parent->GetChildren() )
		length += 1 + 16 + 4 + 2 * uint64_t( node->GetName().GetLength() ) + DirectoryLength( node );
	return length;
}

bool RereadEntries(
	const VStrongRef<ListedPack> &pack, const VStrongRef<VATDataPackFile> &parent, bool shaders, const std::string &scratch, int &result ) {
	for ( const VStrongRef<VATDataPackFile> &node : parent->GetChildren() ) {
		const uint64_t size = node->GetDataSize();
		if ( size != 0 ) {
			VStrongRef<VATDataPackVFile> object;
			if ( shaders )
				object = VStrongRef<VATDataPackVFile>( new VShaderObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>( pack ), node ) );
			else
				object = VStrongRef<VATDataPackVFile>( new VMaterialObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>( pack ), node ) );
			if ( !pack->ReadEntryData( node, object ) ) {
				result = Refused;
				return false;
			}
			if ( object->HasUnreadParts() ) {
				if ( result == Whole )
					result = PassedOver;
			} else if ( const uint64_t saved = SavedLength( scratch, [&]( const VStrongRef<VFile> &out ) { return object->Save( out ); } );
						saved != size && result == Whole ) {
				printf( "entry at %" PRIu64 " holds %" PRIu64 " bytes, a save of what was read %" PRIu64 "\n", node->GetDataOffset(), size,
					saved );
				result = Short;
			}
		}
		if ( !RereadEntries( pack, node, shaders, scratch, result ) )
			return false;
	}
	return true;
}

int RereadPack( const std::string &path, const Bytes &head ) {
	const std::string signature( head.begin(), head.begin() + 5 );
	const VStrongRef<ListedPack> pack( new ListedPack( signature ) );
	if ( !pack->Open( VString::FromUtf8( path.c_str() ) ) )
		return Refused;
	if ( pack->IsDamaged() ) {
		pack->Close();
		return Refused;
	}
	int result = Whole;
	const uint64_t directory = pack->GetFile()->GetSize() - pack->GetDirectoryOffset();
	const uint64_t read = DirectoryLength( VStrongRef<VATDataPackFile>( pack ) );
	if ( directory != read ) {
		printf( "the directory holds %" PRIu64 " bytes, its records read %" PRIu64 "\n", directory, read );
		result = Short;
	}
	RereadEntries( pack, VStrongRef<VATDataPackFile>( pack ), signature == "VL.SP", path + ".saved", result );
	pack->Close();
	return result;
}

int Reread( const std::string &path ) {
	Bytes head( 14 );
	std::ifstream in( path, std::ios::binary );
	if ( !in.read( reinterpret_cast<char *>( head.data() ), 14 ) )
		return Refused;
	const bool scene = std::memcmp( head.data() + 8, "VL.MAP", 6 ) == 0 || std::memcmp( head.data() + 8, "VL.OBJ", 6 ) == 0;
	const bool pack = std::memcmp( head.data(), "VL.MP", 5 ) == 0 || std::memcmp( head.data(), "VL.SP", 5 ) == 0;
	if ( !scene && !pack )
		return Refused;
	StartCore();
	const int result = scene ? RereadScene( path, head ) : RereadPack( path, head );
	StopCore();
	return result;
}

// --- running a tool ----------------------------------------------------------------------------

struct Run {
	bool signalled = false; // a signal, or the time limit
	int status = 0;			// the exit code, or the signal
	bool timedOut = false;
};

// Runs argv with its output to out (or nowhere), killed at the time limit.
Run RunTool( const std::vector<std::string> &argv, double timeout, const std::string &out = "/dev/null" ) {
	Run run;
	const pid_t child = fork();
	if ( child < 0 ) {
		run.signalled = true;
		return run;
	}
	if ( child == 0 ) {
		const int to = open( out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644 );
		const int nowhere = open( "/dev/null", O_WRONLY );
		if ( to >= 0 )
			dup2( to, 1 );
		if ( nowhere >= 0 )
			dup2( nowhere, 2 );
		std::vector<char *> args;
		for ( const std::string &a : argv )
			args.push_back( const_cast<char *>( a.c_str() ) );
		args.push_back( nullptr );
		execv( args[0], args.data() );
		_exit( 127 );
	}
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>( timeout );
	int status = 0;
	for ( ;; ) {
		const pid_t done = waitpid( child, &status, WNOHANG );
		if ( done == child )
			break;
		if ( done < 0 && errno != EINTR )
			break;
		if ( std::chrono::steady_clock::now() > deadline ) {
			kill( child, SIGKILL );
			waitpid( child, &status, 0 );
			run.timedOut = run.signalled = true;
			run.status = SIGKILL;
			return run;
		}
		std::this_thread::sleep_for( std::chrono::milliseconds( 2 ) );
	}
	if ( WIFSIGNALED( status ) ) {
		run.signalled = true;
		run.status = WTERMSIG( status );
	} else {
		run.status = WEXITSTATUS( status );
	}
	return run;
}

std::string ReadText( const std::string &path ) {
	std::ifstream in( path, std::ios::binary );
	return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

// --- the edits ---------------------------------------------------------------------------------

struct Edit {
	uint64_t offset;
	Bytes bytes;
	std::string what;
};

struct Shipped {
	fs::path path;
	Bytes bytes;
	bool pack;
	std::vector<Edit> edits;
};

struct Options {
	uint64_t sample = 200;
	uint64_t seed = 1;
	unsigned jobs = 4;
	double timeout = 20.0;
	std::string list = "damage-sweep.txt";
	fs::path tools;
	fs::path root;
};

std::string Tool( const Options &o, const char *name ) {
	return ( o.tools / name / name ).string();
}

Bytes U64( uint64_t v ) {
	Bytes b( 8 );
	std::memcpy( b.data(), &v, 8 );
	return b;
}

uint64_t U64At( const Bytes &bytes, uint64_t at ) {
	uint64_t v = 0;
	if ( at + 8 <= bytes.size() )
		std::memcpy( &v, bytes.data() + at, 8 );
	return v;
}

// Every chunk head of the listing: its offset.
std::set<uint64_t> HeadsOf( const std::string &listing ) {
	static const std::regex chunk( R"(chunk \d+ at (\d+), \d+ bytes)" );
	std::set<uint64_t> heads;
	for ( std::sregex_iterator it( listing.begin(), listing.end(), chunk ), end; it != end; ++it )
		heads.insert( std::stoull( ( *it )[1] ) );
	return heads;
}

void AddHeadEdits( Shipped &file, uint64_t at ) {
	const uint64_t id = U64At( file.bytes, at ), size = U64At( file.bytes, at + 8 );
	const std::string where = " of the chunk at " + std::to_string( at );
	file.edits.push_back( { at, U64( id + 1 ), "id plus one" + where } );
	if ( id != 0 )
		file.edits.push_back( { at, U64( 0 ), "id zeroed" + where } );
	file.edits.push_back( { at + 8, U64( size + 1 ), "size one more" + where } );
	file.edits.push_back( { at + 8, U64( size + 16 ), "size grown by 16" + where } );
	if ( size > 0 ) {
		file.edits.push_back( { at + 8, U64( size - 1 ), "size one less" + where } );
		file.edits.push_back( { at + 8, U64( 0 ), "size zeroed" + where } );
	}
	if ( size >= 16 )
		file.edits.push_back( { at + 8, U64( size - 16 ), "size shrunk by 16" + where } );
}

// A chunk line of a listing: its indent (the depth of its sequence), id, head and size.
struct Listed {
	size_t indent;
	uint64_t id;
	uint64_t head;
	uint64_t size;
};

// Each chunk of the listing after the chunk before it in the same sequence, as pairs: any line
// less indented than a chunk's (an object record, the chunk that holds its sequence) begins
// another sequence at that depth.
std::vector<std::pair<Listed, Listed>> NeighboursOf( const std::string &listing, std::vector<Listed> &chunks ) {
	static const std::regex chunk( R"(^( *)chunk (\d+) at (\d+), (\d+) bytes)" );
	std::vector<std::pair<Listed, Listed>> pairs;
	std::vector<std::pair<bool, Listed>> last; // by indent
	size_t begin = 0;
	while ( begin < listing.size() ) {
		size_t end = listing.find( '\n', begin );
		end = end == std::string::npos ? listing.size() : end;
		const std::string line = listing.substr( begin, end - begin );
		begin = end + 1;
		const size_t indent = line.find_first_not_of( ' ' );
		if ( indent == std::string::npos )
			continue;
		if ( last.size() > indent )
			last.resize( indent + 1 );
		std::smatch m;
		if ( !std::regex_search( line, m, chunk ) ) {
			if ( last.size() > indent )
				last.resize( indent );
			continue;
		}
		const Listed here{ indent, std::stoull( m[2] ), std::stoull( m[3] ), std::stoull( m[4] ) };
		chunks.push_back( here );
		if ( last.size() <= indent )
			last.resize( indent + 1 );
		if ( last[indent].first )
			pairs.push_back( { last[indent].second, here } );
		last[indent] = { true, here };
	}
	return pairs;
}

// A chunk id made into its neighbour's: a sequence that holds one id twice.
void AddRepeatEdits( Shipped &file, const std::pair<Listed, Listed> &pair ) {
	const auto &[before, after] = pair;
	if ( before.id == after.id )
		return;
	file.edits.push_back( { after.head, U64( before.id ),
		"id of the chunk at " + std::to_string( after.head ) + " set to that of the chunk before it at " +
			std::to_string( before.head ) } );
	file.edits.push_back( { before.head, U64( after.id ),
		"id of the chunk at " + std::to_string( before.head ) + " set to that of the chunk after it at " + std::to_string( after.head ) } );
}

// Each named bit of a scene object's flags set where it is clear (Transient among them).
void AddFlagEdits( Shipped &file, const Listed &flags ) {
	const uint64_t at = flags.head + 16;
	if ( at + 4 > file.bytes.size() )
		return;
	uint32_t was = 0;
	std::memcpy( &was, file.bytes.data() + at, 4 );
	for ( const uint32_t bit : { 0x1u, 0x4u, 0x8u, 0x10u, 0x20u, 0x40u, 0x100u, 0x200u } ) {
		if ( ( was & bit ) != 0 )
			continue;
		const uint32_t now = was | bit;
		Bytes bytes( 4 );
		std::memcpy( bytes.data(), &now, 4 );
		char what[64];
		snprintf( what, sizeof( what ), "flag 0x%x set in the flags at %" PRIu64, bit, at );
		file.edits.push_back( { at, bytes, what } );
	}
}

void AddByteEdits( Shipped &file, uint64_t at ) {
	const uint8_t was = file.bytes[at];
	const std::string where = " at " + std::to_string( at );
	file.edits.push_back( { at, { uint8_t( ~was ) }, "byte complemented" + where } );
	if ( was != 0 )
		file.edits.push_back( { at, { 0 }, "byte set to 0x00" + where } );
	if ( was != 0xFF )
		file.edits.push_back( { at, { 0xFF }, "byte set to 0xFF" + where } );
}

// Every place of [begin, end), or sample of them (distinct, in order) when there are more.
std::vector<uint64_t> Places( uint64_t begin, uint64_t end, uint64_t sample, std::mt19937_64 &random ) {
	std::set<uint64_t> places;
	if ( sample == 0 || end - begin <= sample ) {
		for ( uint64_t at = begin; at < end; ++at )
			places.insert( at );
	} else {
		while ( places.size() < sample )
			places.insert( begin + random() % ( end - begin ) );
	}
	return std::vector<uint64_t>( places.begin(), places.end() );
}

// Where each record of the directory list at `at` starts (its marker), as the format reads it.
void RecordMarkers( const Bytes &bytes, uint64_t &at, std::set<uint64_t> &markers, int depth = 0 ) {
	while ( depth < 64 && at < bytes.size() && bytes[at] == 1 && at + 21 <= bytes.size() ) {
		markers.insert( at );
		uint32_t length = 0;
		std::memcpy( &length, bytes.data() + at + 17, 4 );
		at += 21 + 2 * uint64_t( length );
		RecordMarkers( bytes, at, markers, depth + 1 );
	}
	++at;
}

// The chunk heads come from vblockdump's listing of the file (of each entry of a pack, as vpackls
// lists them); a pack's header and directory get every byte edited.
bool PlanEdits( Shipped &file, const Options &o, const fs::path &scratch ) {
	const std::string listing = ( scratch / "listing" ).string();
	std::mt19937_64 random( o.seed ^ std::hash<std::string>()( file.path.filename().string() ) );
	std::set<uint64_t> heads, bytes;
	std::vector<std::pair<Listed, Listed>> neighbours;
	std::vector<Listed> chunks;
	const auto take = [&]( const std::string &text ) {
		const std::set<uint64_t> more = HeadsOf( text );
		heads.insert( more.begin(), more.end() );
		const std::vector<std::pair<Listed, Listed>> pairs = NeighboursOf( text, chunks );
		neighbours.insert( neighbours.end(), pairs.begin(), pairs.end() );
	};
	if ( file.pack ) {
		if ( RunTool( { Tool( o, "vpackls" ), file.path.string() }, o.timeout, listing ).status != 0 )
			return false;
		const std::string text = ReadText( listing );
		static const std::regex entry( R"(offset +(\d+) +size +(\d+))" );
		for ( std::sregex_iterator it( text.begin(), text.end(), entry ), end; it != end; ++it ) {
			if ( std::stoull( ( *it )[2] ) == 0 )
				continue;
			RunTool( { Tool( o, "vblockdump" ), "--at", ( *it )[1], "--size", ( *it )[2], file.path.string() }, o.timeout, listing );
			take( ReadText( listing ) );
		}
		const uint64_t directory = std::min<uint64_t>( U64At( file.bytes, 5 ), file.bytes.size() );
		for ( uint64_t at = 5; at < 21; ++at )
			bytes.insert( at );
		const std::vector<uint64_t> records = Places( directory, file.bytes.size(), o.sample, random );
		bytes.insert( records.begin(), records.end() );
		// every record marker, so that each is also set to 0x00, as a list's end reads
		uint64_t at = directory;
		RecordMarkers( file.bytes, at, bytes );
		file.edits.push_back( { 5, U64( directory + 1 ), "first directory offset one more" } );
		for ( const int64_t by : { -1, 1, 16 } ) {
			Bytes both = U64( directory + by );
			both.insert( both.end(), both.begin(), both.end() );
			file.edits.push_back( { 5, both, "both directory offsets moved by " + std::to_string( by ) } );
		}
	} else {
		if ( RunTool( { Tool( o, "vblockdump" ), file.path.string() }, o.timeout, listing ).status != 0 )
			return false;
		take( ReadText( listing ) );
		for ( const Listed &chunk : chunks )
			if ( chunk.id == VBasicObj::ChunkFlags && chunk.size == 4 )
				AddFlagEdits( file, chunk );
	}
	for ( const uint64_t i : Places( 0, neighbours.size(), o.sample, random ) )
		AddRepeatEdits( file, neighbours[i] );
	const std::vector<uint64_t> listed( heads.begin(), heads.end() );
	for ( const uint64_t i : Places( 0, listed.size(), o.sample, random ) )
		if ( listed[i] + 16 <= file.bytes.size() )
			AddHeadEdits( file, listed[i] );
	const std::vector<uint64_t> sampled = Places( 0, file.bytes.size(), o.sample, random );
	bytes.insert( sampled.begin(), sampled.end() );
	for ( const uint64_t at : bytes )
		AddByteEdits( file, at );
	return true;
}

// --- the sweep ---------------------------------------------------------------------------------

// One copy's verdict, a line of a job's results: kind, file, edit, detail.
std::string Sweep( const Shipped &file, const Edit &edit, const Options &o, const fs::path &scratch, const std::string &self ) {
	Bytes bytes = file.bytes;
	std::copy( edit.bytes.begin(), edit.bytes.end(), bytes.begin() + edit.offset );
	const std::string copy = ( scratch / file.path.filename() ).string();
	std::ofstream( copy, std::ios::binary ).write( reinterpret_cast<const char *>( bytes.data() ), std::streamsize( bytes.size() ) );
	std::vector<std::pair<std::string, std::vector<std::string>>> runs;
	if ( file.pack ) {
		runs.push_back( { "vpackls", { Tool( o, "vpackls" ), copy } } );
		runs.push_back( { "vpackls --decode", { Tool( o, "vpackls" ), "--decode", copy } } );
	} else {
		runs.push_back( { "vmapdump", { Tool( o, "vmapdump" ), copy } } );
		runs.push_back( { "vblockdump", { Tool( o, "vblockdump" ), copy } } );
	}
	bool allZero = true;
	std::string signals;
	for ( const auto &[name, argv] : runs ) {
		const Run run = RunTool( argv, o.timeout );
		if ( run.signalled )
			signals += ( signals.empty() ? "" : ", " ) + name + ( run.timedOut ? " timed out" : " signal " + std::to_string( run.status ) );
		allZero = allZero && !run.signalled && run.status == 0;
	}
	const std::string note = ( scratch / "reread" ).string();
	const Run reread = RunTool( { self, "--reread", copy }, o.timeout, note );
	if ( reread.signalled )
		signals += std::string( signals.empty() ? "" : ", " ) + "the engine's load" +
				   ( reread.timedOut ? " timed out" : " signal " + std::to_string( reread.status ) );
	std::string verdict;
	if ( !signals.empty() )
		verdict = "signal\t" + signals;
	else if ( allZero && reread.status == Short ) {
		std::string detail = ReadText( note );
		detail.erase( std::remove( detail.begin(), detail.end(), '\n' ), detail.end() );
		verdict = "whole\t" + detail;
	} else if ( reread.status == Refused )
		verdict = "refused\t";
	else if ( reread.status == PassedOver )
		verdict = "noted\t";
	else if ( !allZero )
		verdict = "refused\t";
	else
		verdict = "intact\t";
	fs::remove( copy );
	return verdict + "\t" + file.path.string() + "\t" + edit.what;
}

bool ParseArguments( int argc, char **argv, Options &o ) {
	for ( int i = 1; i < argc; ++i ) {
		const std::string a = argv[i];
		const bool hasValue = i + 1 < argc;
		if ( a == "--sample" && hasValue )
			o.sample = std::strtoull( argv[++i], nullptr, 10 );
		else if ( a == "--seed" && hasValue )
			o.seed = std::strtoull( argv[++i], nullptr, 10 );
		else if ( a == "--jobs" && hasValue )
			o.jobs = std::max( 1u, unsigned( std::strtoul( argv[++i], nullptr, 10 ) ) );
		else if ( a == "--timeout" && hasValue )
			o.timeout = std::strtod( argv[++i], nullptr );
		else if ( a == "--list" && hasValue )
			o.list = argv[++i];
		else if ( a == "--tools" && hasValue )
			o.tools = argv[++i];
		else if ( a[0] == '-' || !o.root.empty() )
			return false;
		else
			o.root = a;
	}
	return !o.root.empty() && o.timeout > 0;
}

} // namespace

int main( int argc, char **argv ) {
	const char *usage = "usage: vdamagesweep [--sample N] [--seed S] [--jobs J] [--timeout SECONDS] [--list FILE] [--tools DIR] ROOT\n";
	if ( const int status = Tools::AnswerSwitches( argc, argv, usage,
			 { { "--reread", 1 }, { "--sample", 1 }, { "--seed", 1 }, { "--jobs", 1 }, { "--timeout", 1 }, { "--list", 1 },
				 { "--tools", 1 } } );
		 status >= 0 )
		return status;
	if ( argc == 3 && std::strcmp( argv[1], "--reread" ) == 0 )
		return Reread( argv[2] );
	Options o;
	if ( !ParseArguments( argc, argv, o ) ) {
		fputs( usage, stderr );
		return 2;
	}
	const std::string self = fs::canonical( "/proc/self/exe" ).string();
	if ( o.tools.empty() )
		o.tools = fs::path( self ).parent_path().parent_path();
	const fs::path scratch = fs::temp_directory_path() / ( "vdamagesweep-" + std::to_string( getpid() ) );
	fs::create_directories( scratch );

	// every map, model and pack below the data folder (CEGUI's data is not the engine's)
	std::vector<Shipped> files;
	for ( const fs::directory_entry &e : fs::recursive_directory_iterator( o.root / "data" ) ) {
		const std::string ext = e.path().extension().string();
		const bool scene = ext == ".vmap" || ext == ".xmap" || ext == ".mdl";
		const bool pack = ext == ".mtp" || ext == ".shp";
		if ( !e.is_regular_file() || ( !scene && !pack ) || e.path().string().find( "/CEGUI/" ) != std::string::npos )
			continue;
		std::ifstream in( e.path(), std::ios::binary );
		files.push_back( { e.path(), Bytes( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() ), pack, {} } );
	}
	std::sort( files.begin(), files.end(), []( const Shipped &a, const Shipped &b ) { return a.path < b.path; } );
	std::vector<std::pair<size_t, size_t>> copies; // file, edit
	for ( size_t f = 0; f < files.size(); ++f ) {
		if ( !PlanEdits( files[f], o, scratch ) ) {
			fprintf( stderr, "vdamagesweep: %s: the intact file is not listed whole; left out\n", files[f].path.c_str() );
			continue;
		}
		const fs::path whole = scratch / files[f].path.filename();
		fs::copy_file( files[f].path, whole, fs::copy_options::overwrite_existing );
		const Run intact = RunTool( { self, "--reread", whole.string() }, o.timeout );
		fs::remove( whole );
		if ( intact.signalled || intact.status != Whole ) {
			fprintf( stderr, "vdamagesweep: %s: the intact file does not read back whole (%d); left out\n", files[f].path.c_str(),
				intact.status );
			continue;
		}
		for ( size_t e = 0; e < files[f].edits.size(); ++e )
			copies.push_back( { f, e } );
	}

	// the jobs take every jobs-th copy, each in a folder of its own, its verdicts to a file
	std::vector<pid_t> jobs;
	for ( unsigned j = 0; j < o.jobs; ++j ) {
		const pid_t pid = fork();
		if ( pid == 0 ) {
			const fs::path own = scratch / ( "job" + std::to_string( j ) );
			fs::create_directories( own );
			std::ofstream verdicts( scratch / ( "verdicts" + std::to_string( j ) ) );
			for ( size_t c = j; c < copies.size(); c += o.jobs )
				verdicts << Sweep( files[copies[c].first], files[copies[c].first].edits[copies[c].second], o, own, self ) << "\n";
			verdicts.close(); // _exit runs no destructor: what the stream holds is written now
			_exit( 0 );
		}
		if ( pid > 0 )
			jobs.push_back( pid );
	}
	for ( const pid_t pid : jobs )
		waitpid( pid, nullptr, 0 );

	uint64_t signals = 0, whole = 0, refused = 0, noted = 0, intact = 0, total = 0;
	std::vector<std::string> offending;
	for ( unsigned j = 0; j < o.jobs; ++j ) {
		std::ifstream verdicts( scratch / ( "verdicts" + std::to_string( j ) ) );
		for ( std::string line; std::getline( verdicts, line ); ) {
			++total;
			const std::string kind = line.substr( 0, line.find( '\t' ) );
			if ( kind == "signal" || kind == "whole" )
				offending.push_back( line );
			signals += kind == "signal";
			whole += kind == "whole";
			refused += kind == "refused";
			noted += kind == "noted";
			intact += kind == "intact";
		}
	}
	fs::remove_all( scratch );
	std::sort( offending.begin(), offending.end() );
	std::ofstream list( o.list );
	for ( const std::string &line : offending )
		list << line << "\n";
	printf( "vdamagesweep: %" PRIu64 " copies of %zu files: %" PRIu64 " signals, %" PRIu64
			" read as whole though the file holds more, %" PRIu64 " refused, %" PRIu64 " read with a note of what was passed over, %" PRIu64
			" read whole; offending copies in %s\n",
		total, files.size(), signals, whole, refused, noted, intact, o.list.c_str() );
	return signals == 0 && whole == 0 ? 0 : 1;
}
