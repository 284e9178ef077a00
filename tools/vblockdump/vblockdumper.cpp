#include "tools/vblockdump/vblockdumper.h"

#include <cinttypes>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/vcontroller.h"
#include "engine/anim/vcontrollerlink.h"
#include "engine/geometry/vgeometryobj.h"
#include "engine/geometry/vmeshobj.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vshaderobj.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vobjtreereader.h"
#include "engine/scene/vtransformobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworldclasses.h"
#include "tools/common/vtoolclassname.h"
#include "vcore/files/vdatablock.h"

namespace VGE::Tools {

namespace {

// The sequences whose chunks the tool knows as the engine reads them: a scene object's (a scene
// file's own, or a record of its object tree), a mesh's, a material's; Leaf for those whose
// chunks all hold values (physics, bounds, shader groups, shaders, controllers); Unknown for
// the rest, whose payloads are guessed at.
enum class Kind {
	Unknown,
	Object,
	Mesh,
	Material,
	Leaf
};

// What a chunk's payload holds, and the kind of the sequences inside it.
enum class Holds {
	Values,
	Sequence,
	Tree,
	Controllers
};
struct Payload {
	Holds holds;
	Kind inner;
};

Payload Classify( Kind kind, uint64_t id ) {
	switch ( kind ) {
	case Kind::Object:
		switch ( id ) {
		case VBasicObj::ChunkControllers:
			return { Holds::Controllers, Kind::Leaf };
		case VWorldMap::ChunkTree:
		case VComplexObj::ChunkTree:
			return { Holds::Tree, Kind::Object };
		case VWorldMap::ChunkPhysicsScene:
		case VTransformObj::ChunkPhysics:
			return { Holds::Sequence, Kind::Leaf };
		case VGeometryObj::ChunkMesh:
			return { Holds::Sequence, Kind::Mesh };
		default:
			break;
		}
		break;
	case Kind::Mesh:
		if ( id == VMeshObj::ChunkBounds )
			return { Holds::Sequence, Kind::Leaf };
		break;
	case Kind::Material:
		if ( id == VMaterialObj::Chunk_ShaderGroup )
			return { Holds::Sequence, Kind::Leaf };
		break;
	default:
		break;
	}
	return { Holds::Values, Kind::Unknown };
}

// Whether [start, end) holds exactly one chunk sequence.
bool IsSequence( VFile &file, uint64_t start, uint64_t end ) {
	uint64_t pos = start;
	for ( int guard = 0; guard < 1000000; ++guard ) {
		if ( end - pos < 16 )
			return false;
		uint64_t head[2];
		if ( file.Seek( static_cast<int64_t>( pos ), VFile::SeekStart ) != pos || file.Read( head, 16 ) != 16 )
			return false;
		pos += 16;
		if ( head[1] > end - pos )
			return false;
		pos += head[1];
		if ( head[0] == 0 )
			return head[1] == 0 && pos == end;
	}
	return false;
}

// Whether [start, end) opens with a plausible chunk head and closes with 16 zero bytes.
bool LooksLikeSequence( VFile &file, uint64_t start, uint64_t end ) {
	if ( end - start < 32 )
		return false;
	uint64_t head[2], last[2];
	if ( file.Seek( static_cast<int64_t>( start ), VFile::SeekStart ) != start || file.Read( head, 16 ) != 16 ||
		 file.Seek( static_cast<int64_t>( end - 16 ), VFile::SeekStart ) != end - 16 || file.Read( last, 16 ) != 16 )
		return false;
	return head[0] != 0 && head[0] < 0x10000 && head[1] <= end - start - 16 && last[0] == 0 && last[1] == 0;
}

void PrintBytes( FILE *out, VFile &file, uint64_t start, uint64_t size ) {
	uint8_t buf[16];
	const uint64_t n = size < sizeof( buf ) ? size : sizeof( buf );
	if ( file.Seek( static_cast<int64_t>( start ), VFile::SeekStart ) != start || file.Read( buf, n ) != n )
		return;
	fprintf( out, " :" );
	for ( uint64_t i = 0; i < n; ++i )
		fprintf( out, " %02x", buf[i] );
	if ( n < size )
		fprintf( out, " ..." );
}

// The line that names where and why a block stopped reading; a failure without a reason of its
// own is one the engine's reader refuses for what it read, as its load message says.
void PrintFault( FILE *out, int depth, const char *what, const VDataBlock &block ) {
	const VDataBlockFault fault = block.GetFault();
	fprintf( out, "%*s(%s broken off at offset %" PRIu64 ": %s)\n", depth * 2, "", what, block.GetFaultOffset(),
		fault != VDataBlockFault::None ? DescribeFault( fault ) : "data its reader refuses" );
}

// The classes the engine's factories make: an object or controller of any other class fails
// its reader.
template <class T, class Register>
std::set<uint64_t> ClassesOf( Register &&reg ) {
	VStrongRef<VWorld_Factory<T>> factory( new VWorld_Factory<T> );
	reg( *factory );
	std::set<uint64_t> ids;
	factory->ForEachKey( [&]( uint64_t id ) { ids.insert( id ); } );
	return ids;
}

class Dumper {
public:
	explicit Dumper( FILE *output )
		: out( output ), objects( new VWorld_Factory<VBasicObj> ),
		  controllerClasses( ClassesOf<VController>( []( VWorld_Factory<VController> &f ) {
			  VStrongRef<VWorld_Factory<VControllerLink>> links( new VWorld_Factory<VControllerLink> );
			  RegisterAnimationClasses( f, *links );
		  } ) ) {
		RegisterSceneGraphClasses( *objects );
		RegisterGeometryClasses( *objects );
	}

	// The sequence at the file's position, every chunk a line indented by depth; false when it
	// is damaged (named on the last line printed). The values of an object's chunks are read by
	// reader, a new object of its class.
	bool Dump( const VStrongRef<VFile> &file, int depth, Kind kind, VBasicObj *reader = nullptr ) {
		VDataBlock block( file );
		bool sawTree = false;
		std::map<uint64_t, uint64_t> heads; // by id: no writer puts an id twice into a sequence
		// Each chunk's reader moves to its end itself (SkipKnownChunk): what the engine's readers
		// pass over is noted by their own reads, once.
		block.ReadChunks( [&]( uint64_t id, VDataBlock &b ) {
			const uint64_t start = b.GetPayloadStart(), size = b.GetChunkSize();
			const Payload payload = Classify( kind, id );
			fprintf( out, "%*schunk %" PRIu64 " at %" PRIu64 ", %" PRIu64 " bytes", depth * 2, "", id, start - 16, size );
			if ( const auto earlier = heads.find( id ); earlier != heads.end() )
				fprintf( out, " (replaces the chunk of its id at %" PRIu64 ")", earlier->second );
			heads[id] = start - 16;
			if ( const auto skipped = passedOver.find( start - 16 ); skipped != passedOver.end() ) {
				PrintBytes( out, *file, start, size );
				PrintPassedOver( b, skipped->second, depth );
				return b.SkipKnownChunk();
			}
			switch ( payload.holds ) {
			case Holds::Tree:
				sawTree = true;
				fprintf( out, ", object tree\n" );
				ReadTree( b, depth + 1 );
				return true; // the loop checks that the tree took the whole chunk
			case Holds::Controllers:
				PrintBytes( out, *file, start, size );
				fprintf( out, "\n" );
				file->Seek( static_cast<int64_t>( start ), VFile::SeekStart );
				ReadControllers( b, depth + 1 );
				return true;
			case Holds::Sequence:
				if ( reader != nullptr )
					ReadPassedOver( b, *reader, id );
				break;
			case Holds::Values:
				if ( reader != nullptr && size != 0 ) {
					PrintBytes( out, *file, start, size );
					ReadValues( b, *reader, id, depth );
					return b.SkipKnownChunk();
				}
				if ( size == 0 || !( IsSequence( *file, start, start + size ) ||
									  ( kind == Kind::Unknown && LooksLikeSequence( *file, start, start + size ) ) ) ) {
					PrintBytes( out, *file, start, size );
					fprintf( out, "\n" );
					return b.SkipKnownChunk();
				}
				break;
			}
			fprintf( out, "\n" );
			file->Seek( static_cast<int64_t>( start ), VFile::SeekStart );
			if ( !Dump( file, depth + 1, payload.inner ) )
				b.Fail();
			return b.SkipKnownChunk();
		} );
		// an object without its tree, as the engine's load refuses it
		if ( block.IsOk() && reader != nullptr && !sawTree && !reader->HasNeededBlocks( block ) )
			block.Fail( VDataBlockFault::ChunkMissing, block.GetPayloadStart() - 16 );
		const bool ok = block.IsOk();
		if ( !ok )
			PrintFault( out, depth, "sequence", block );
		return ok;
	}

	// The chunks the engine's reader of a pack entry passed over (see ReadPassedOver): marked where
	// the listing meets them.
	void MarkPassedOver( const VUnreadChunks &unread ) {
		for ( const VUnreadChunk &chunk : unread )
			passedOver.emplace( chunk.offset, chunk );
	}

private:
	// A chunk that holds nested sequences (a mesh, physics data) read by the object's own reader,
	// on a block of its own, for the chunks inside that the engine's load passes over: they are
	// noted in the blocks around (the listing's count) and marked where the listing meets them.
	void ReadPassedOver( VDataBlock &block, VBasicObj &reader, uint64_t id ) {
		const VStrongRef<VFile> &file = block.GetFile();
		const uint64_t start = block.GetPayloadStart(), end = block.GetChunkEnd();
		VDataBlock values( block );
		if ( values.OpenRegion( start, end - start ) && file->Seek( static_cast<int64_t>( start ), VFile::SeekStart ) == start ) {
			reader.LoadBlock( id, values );
			MarkPassedOver( values.GetUnread() );
		}
	}

	// A chunk the engine's load passes over, met by the listing: not read by this build, or
	// damage when its reader takes it in part, as ReadValues names it.
	void PrintPassedOver( VDataBlock &block, const VUnreadChunk &chunk, int depth ) {
		if ( chunk.why == VUnreadWhy::Replaced ) {
			fprintf( out, " (replaced by a later chunk of its id)\n" );
			return;
		}
		if ( chunk.taken == 0 ) {
			fprintf( out, " (not read by this build)\n" );
			return;
		}
		fprintf( out, "\n%*s(its reader takes %" PRIu64 " of its %" PRIu64 " bytes)\n", depth * 2 + 2, "", chunk.taken, chunk.size );
		block.Fail( VDataBlockFault::ChunkUnderrun, chunk.offset );
	}

	// A chunk of values as the object's own readers take it, on a block of its own: a reader
	// that refuses the values (or needs a world to take them) names nothing here. A chunk none of
	// them reads is one of a newer version or a class this build reads less of, which the engine
	// passes over; one its reader takes in part has a size that is wrong (a chunk grown over the
	// head after it) and is named as damage, though the engine's load passes over the rest too.
	void ReadValues( VDataBlock &block, VBasicObj &reader, uint64_t id, int depth ) {
		const VStrongRef<VFile> &file = block.GetFile();
		const uint64_t start = block.GetPayloadStart(), end = block.GetChunkEnd();
		uint64_t taken = 0;
		bool read = false;
		{
			VDataBlock values( block );
			if ( values.OpenRegion( start, end - start ) && file->Seek( static_cast<int64_t>( start ), VFile::SeekStart ) == start ) {
				reader.LoadBlock( id, values );
				read = values.IsOk();
				taken = file->Tell() - start;
			}
		}
		if ( read && taken == 0 ) {
			fprintf( out, " (not read by this build)\n" );
			block.NoteUnread( 0 );
			return;
		}
		if ( !read || taken == end - start ) {
			fprintf( out, "\n" );
			return;
		}
		if ( taken > end - start ) {
			fprintf( out, "\n" );
			block.Fail( VDataBlockFault::ChunkOverrun, end );
		} else {
			PrintPassedOver( block, { start - 16, id, end - start, taken }, depth );
		}
	}

	// The engine's own tree reader walks the tree; each record it meets is read here. The object
	// it is handed back becomes the parent of the record's children: one stand-in object a level,
	// so that the parent tells the level.
	void ReadTree( VDataBlock &block, int depth ) {
		std::vector<VStrongRef<VBasicObj>> levels{ StandIn() };
		const VObjTreeReader::ChildMaker maker( [&]( VStrongRef<VFile> file, VStrongRef<VBasicObj> parent ) {
			size_t level = 0;
			while ( level + 1 < levels.size() && levels[level].Get() != parent.Get() )
				++level;
			if ( level + 1 == levels.size() )
				levels.push_back( StandIn() );
			// the stand-in carries the record's Transient flag, which the tree reader notes
			uint32_t flags = 0;
			if ( !ReadObject( file, depth + static_cast<int>( level ), flags ) )
				return VStrongRef<VBasicObj>();
			levels[level + 1]->ClearFlags( VBasicObj::Transient );
			levels[level + 1]->SetFlags( flags & VBasicObj::Transient );
			return levels[level + 1];
		} );
		if ( !VObjTreeReader( maker ).Read( block, levels[0] ) )
			PrintFault( out, depth, "object tree", block );
	}

	// An object record: the class id, then the object's chunks, ending at its own end chunk;
	// flags: the object's, as its chunks set them.
	bool ReadObject( const VStrongRef<VFile> &file, int depth, uint32_t &flags ) {
		const uint64_t at = file->Tell();
		uint64_t classId = 0;
		{
			VDataBlock block( file );
			if ( !block.ReadU64( classId ) )
				return false;
		}
		fprintf( out, "%*sobject %s at %" PRIu64 "\n", depth * 2, "", ClassName( classId ).c_str(), at );
		const VStrongRef<VBasicObj> reader( objects->Create( classId ) );
		if ( !reader.IsValid() ) {
			fprintf( out, "%*s(no scene object class %016" PRIx64 ")\n", depth * 2 + 2, "", classId );
			file->Seek( static_cast<int64_t>( at ), VFile::SeekStart );
			return false;
		}
		// a class with a file of its own (a complex object) opens its record with its signature too
		if ( const uint32_t size = reader->GetSignatureSize(); size != 0 ) {
			std::string signature( size, '\0' );
			if ( file->Read( signature.data(), size ) != size || std::memcmp( signature.data(), reader->GetSignature(), size ) != 0 ) {
				fprintf( out, "%*s(not the signature of its class at %" PRIu64 ")\n", depth * 2 + 2, "", at + 8 );
				return false;
			}
		}
		const bool ok = Dump( file, depth + 1, Kind::Object, reader.Get() );
		flags = reader->GetFlags();
		if ( ok && ( flags & VBasicObj::Transient ) != 0 )
			fprintf( out, "%*s(marked Transient, which no save writes: a save drops the object at %" PRIu64 " and everything below it)\n",
				depth * 2 + 2, "", at );
		return ok;
	}

	// The controller list: a count, then each controller's link type, class id and chunks, which
	// end at its own end chunk; the list ends where its chunk ends.
	void ReadControllers( VDataBlock &block, int depth ) {
		const VStrongRef<VFile> &file = block.GetFile();
		uint64_t count = 0;
		if ( block.ReadU64( count ) ) {
			block.BeginRecords();
			for ( uint64_t i = 0; i < count && block.IsOk(); ++i ) {
				const uint64_t at = file->Tell();
				uint64_t linkType = 0, classId = 0;
				if ( !block.ReadU64( linkType ) || !block.ReadU64( classId ) )
					break;
				fprintf( out, "%*scontroller class %016" PRIx64 ", link type %" PRIu64 ", at %" PRIu64 "\n", depth * 2, "", classId,
					linkType, at );
				if ( !VControllerLink::IsLinkType( linkType ) ) {
					fprintf( out, "%*s(link type %" PRIu64 " out of range)\n", depth * 2 + 2, "", linkType );
					file->Seek( static_cast<int64_t>( at ), VFile::SeekStart );
					block.Fail();
				} else if ( controllerClasses.count( classId ) == 0 ) {
					fprintf( out, "%*s(no controller class %016" PRIx64 ")\n", depth * 2 + 2, "", classId );
					file->Seek( static_cast<int64_t>( at ), VFile::SeekStart );
					block.Fail();
				} else if ( !Dump( file, depth + 1, Kind::Leaf ) ) {
					block.Fail();
				}
			}
			block.EndRecords();
		}
		if ( !block.IsOk() )
			PrintFault( out, depth, "controller list", block );
	}

	static VStrongRef<VBasicObj> StandIn() {
		return VStrongRef<VBasicObj>( VWorld_Factory<VBasicObj>::Make<VBasicObj>( VWeakRef<VWorld>() ) );
	}

	FILE *const out;
	std::map<uint64_t, VUnreadChunk> passedOver;		 // by offset
	const VStrongRef<VWorld_Factory<VBasicObj>> objects; // makes each record's reader, outside any world
	const std::set<uint64_t> controllerClasses;
};

// The kind of the sequence at skip: a scene file's own, a material's or shader's in an entry of
// such a pack, or one the tool does not know.
Kind KindAt( VFile &file, bool sceneFile, bool packEntry ) {
	if ( sceneFile )
		return Kind::Object;
	char signature[5] = {};
	if ( !packEntry || file.Seek( 0, VFile::SeekStart ) != 0 || file.Read( signature, 5 ) != 5 )
		return Kind::Unknown;
	if ( std::memcmp( signature, "VL.MP", 5 ) == 0 )
		return Kind::Material;
	return std::memcmp( signature, "VL.SP", 5 ) == 0 ? Kind::Leaf : Kind::Unknown;
}

} // namespace

bool DumpBlocks( const VStrongRef<VFile> &file, const char *name, int64_t skip, int64_t size, FILE *out ) {
	// the root's values are read by a new object of the file's kind
	VStrongRef<VBasicObj> reader;
	if ( skip < 0 ) {
		char head[14] = {};
		skip = 0;
		if ( file->Seek( 0, VFile::SeekStart ) == 0 && file->Read( head, 14 ) == 14 ) {
			if ( std::memcmp( head + 8, "VL.MAP", 6 ) == 0 )
				reader = VStrongRef<VBasicObj>( new VWorldMap( VWeakRef<VWorld>(), VString() ) );
			else if ( std::memcmp( head + 8, "VL.OBJ", 6 ) == 0 )
				reader = VStrongRef<VBasicObj>( new VComplexObj( VWeakRef<VWorld>() ) );
		}
		if ( reader.IsValid() ) {
			uint64_t classId;
			std::memcpy( &classId, head, 8 );
			fprintf( out, "class id 0x%016" PRIx64 ", signature %.6s\n", classId, head + 8 );
			skip = 14;
		}
	}
	const Kind kind = KindAt( *file, reader.IsValid(), size >= 0 );
	file->Seek( skip, VFile::SeekStart );
	fprintf( out, "%s: %" PRIu64 " bytes, sequence at %" PRId64 "\n", name, file->GetSize(), skip );
	Dumper dumper( out );
	VDataBlock region( file );
	if ( size >= 0 && !region.OpenRegion( static_cast<uint64_t>( skip ), static_cast<uint64_t>( size ) ) ) {
		fprintf( out, "(no %" PRId64 " bytes at offset %" PRId64 ")\n", size, skip );
		return false;
	}
	uint64_t engineNoted = UINT64_MAX;
	if ( size >= 0 && ( kind == Kind::Material || kind == Kind::Leaf ) ) {
		// the entry read as the engine reads it, for the chunks it passes over at any depth
		VStrongRef<VATDataPackVFile> entry;
		if ( kind == Kind::Material )
			entry = VStrongRef<VATDataPackVFile>( new VMaterialObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), {} ) );
		else
			entry = VStrongRef<VATDataPackVFile>( new VShaderObj( VWeakRef<VWorld>(), VWeakRef<VATDataPack>(), {} ) );
		if ( entry->Load( file ) ) {
			dumper.MarkPassedOver( region.GetUnread() );
			engineNoted = region.GetUnreadCount();
		}
		file->Seek( skip, VFile::SeekStart );
	}
	// What the engine's readers pass over leaves the sequence not read whole, though they take it.
	// An entry the engine read has its count from that read: the listing's own blocks note a
	// repeated id once more.
	const bool ok = dumper.Dump( file, 0, kind, reader.Get() );
	const uint64_t passedOver = engineNoted != UINT64_MAX ? engineNoted : region.GetUnreadCount();
	if ( ok && passedOver != 0 )
		fprintf( out, "(%" PRIu64 " chunks passed over by this build's readers: a save drops them)\n", passedOver );
	return ok && passedOver == 0;
}

} // namespace VGE::Tools
