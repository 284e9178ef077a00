// vmapdump: loads a world-map (".vmap") or complex-object (".mdl") file with the engine's own
// readers and prints its object tree, one object a line, indented by depth: class, name, flags
// and the local transform (translation for placed objects; eye and direction for cameras), and
// for geometry objects the mesh's triangle and vertex counts and its stream flags, a material
// geometry object's pack path and material name, a particle emitter's settings, a pathfinding
// object's node and link counts, and a reference object's model path and part name. Chunks the
// load passed over, at any depth, are named on standard error: the file was not read whole
// (exit 1).
//
//   vmapdump file
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "engine/geometry/vgeometryobj.h"
#include "engine/geometry/vmgeometryobj.h"
#include "engine/geometry/vparticlegeometryobj.h"
#include "engine/geometry/vpathfindinggeometryobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "tools/common/vtoolclassname.h"
#include "tools/common/vtoolpath.h"
#include "tools/common/vtoolswitches.h"
#include "tools/common/vtooltext.h"
#include "tools/common/vtoolunread.h"
#include "vcore/files/vffile.h"
#include "vcore/logs/vcore.h"
#include "vcore/logs/vlogmanager.h"

using namespace VGE;
using VGE::Tools::ClassName;
using VGE::Tools::CommandLinePath;

using VGE::Tools::ShownText;

namespace {

// Links are counted once a direction, as the node map stores them.
void PrintNodeMap( const VStrongRef<VPathfindingNodeMap> &map ) {
	if ( !map.IsValid() ) {
		printf( " no node map" );
		return;
	}
	const VPathfindingNodeMap::Reader reader( *map );
	unsigned long long links = 0;
	for ( auto *node = reader.GetNodes().GetFirst(); node != nullptr; node = node->next ) {
		links += node->value->GetLinks().size();
	}
	printf( " nodes %llu links %llu", static_cast<unsigned long long>( reader.GetNodeCount() ), links );
}

void Print( const VStrongRef<VBasicObj> &object, int depth ) {
	printf( "%*s%s \"%s\" flags 0x%x", depth * 2, "", ClassName( object->GetClassId() ).c_str(), ShownText( object->GetName() ).c_str(),
		object->GetFlags() );
	if ( const VStrongRef<VCameraObj> camera( object ); camera.IsValid() ) {
		const VVector3nrf eye = camera->GetEyePosition(), dir = camera->GetDirection();
		printf( " eye (%g, %g, %g) direction (%g, %g, %g)", eye.x, eye.y, eye.z, dir.x, dir.y, dir.z );
	} else if ( const VStrongRef<VTransformObj> placed( object ); placed.IsValid() ) {
		const VMatrixT4nrf m = placed->GetTransformMatrix();
		printf( " at (%g, %g, %g)", m[12], m[13], m[14] );
	}
	if ( const VStrongRef<VGeometryObj> geometry( object ); geometry.IsValid() ) {
		printf( " triangles %llu vertices %llu streams 0x%x", static_cast<unsigned long long>( geometry->GetTriangleCount() ),
			static_cast<unsigned long long>( geometry->GetVertexCount() ), geometry->GetStreamFlags() );
	}
	if ( const VStrongRef<VMGeometryObj> material( object ); material.IsValid() ) {
		printf( " material \"%s\" \"%s\"", ShownText( material->GetMaterialPackPath() ).c_str(),
			ShownText( material->GetMaterialName() ).c_str() );
	}
	if ( const VStrongRef<VParticleGeometryObj> emitter( object ); emitter.IsValid() ) {
		const VVector2nrf size = emitter->GetEmitterSize();
		printf( " particles %llu active %llu emitter (%g, %g) life %g to %g speed %g to %g",
			static_cast<unsigned long long>( emitter->GetParticleCount() ),
			static_cast<unsigned long long>( emitter->GetActiveParticleCount() ), size.x, size.y, emitter->GetMinLife(),
			emitter->GetMaxLife(), emitter->GetMinSpeed(), emitter->GetMaxSpeed() );
	}
	if ( const VStrongRef<VPathfindingGeometryObj> pathfinding( object ); pathfinding.IsValid() ) {
		PrintNodeMap( pathfinding->GetNodeMap() );
	}
	if ( const VStrongRef<VRefObj> reference( object ); reference.IsValid() ) {
		printf( " model \"%s\" part \"%s\"", ShownText( reference->GetComplexObjName() ).c_str(),
			ShownText( reference->GetSubObjName() ).c_str() );
	}
	printf( "\n" );
	for ( const auto &child : object->GetChildren() ) {
		Print( child, depth + 1 );
	}
}

} // namespace

int main( int argc, char **argv ) {
	const char *usage = "usage: vmapdump file\nLists the objects of a world map or a complex object.\n";
	if ( const int status = Tools::AnswerSwitches( argc, argv, usage ); status >= 0 )
		return status;
	if ( argc != 2 ) {
		fputs( usage, stderr );
		return 2;
	}
	VFFile *disk = new VFFile;
	const VStrongRef<VFile> file( disk );
	if ( !disk->Open( CommandLinePath( argv[1] ), VFileFlag::Read ) ) {
		fprintf( stderr, "vmapdump: cannot open %s\n", argv[1] );
		return 1;
	}
	char head[14] = {};
	if ( file->Read( head, sizeof( head ) ) != sizeof( head ) || file->Seek( 0, VFile::SeekStart ) != 0 ) {
		fprintf( stderr, "vmapdump: %s is too short for a scene file\n", argv[1] );
		return 1;
	}
	StartCore();
	int status = 0;
	{
		const VStrongRef<VWorld> world( new VWorld( VString( "/" ), {}, {} ) );
		VStrongRef<VBasicObj> root;
		if ( std::memcmp( head + 8, "VL.MAP", 6 ) == 0 ) {
			root = VStrongRef<VBasicObj>( new VWorldMap( VWeakRef<VWorld>( world ), VString() ) );
		} else if ( std::memcmp( head + 8, "VL.OBJ", 6 ) == 0 ) {
			root = VStrongRef<VBasicObj>( new VComplexObj( VWeakRef<VWorld>( world ), CommandLinePath( argv[1] ) ) );
		} else {
			fprintf( stderr, "vmapdump: %s is neither a world map nor a complex object\n", argv[1] );
			status = 1;
		}
		if ( root.IsValid() ) {
			// a chunk the load passed over, at any depth, leaves a file not read whole
			VUnreadChunks unread;
			if ( !root->VDataBlock_Obj<VBasicObj>::Load( file, true, &unread ) ) {
				fprintf( stderr, "vmapdump: %s could not be read completely; what was read follows\n", argv[1] );
				status = 1;
			} else if ( !unread.empty() ) {
				Tools::PrintUnread( "vmapdump", argv[1], unread );
				status = 1;
			}
			Print( root, 0 );
		}
	}
	StopCore();
	return status;
}
