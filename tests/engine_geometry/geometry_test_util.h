#pragma once
// Fixtures and doubles of the mesh and rendering-layer tests: a recording rendering back end
// (contexts whose GPU objects record every step and read the mesh as a GPU mesh does), a world
// with that renderer and four workers, mesh builders and byte images of mesh sequences.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/geometry/vgeometryobj.h"
#include "engine/geometry/vmeshobj.h"
#include "engine/render/vrenderer.h"
#include "engine/render/vrenderingcontext.h"
#include "engine/render/vrenderingobj.h"
#include "engine/world/vworld.h"
#include "engine_world/world_test_util.h"
#include "vcore_files/files_test_util.h"

namespace VGE::GeometryTest {

using WorldTest::Utf8;

// Every step the back end saw, as text, in order.
struct StepLog {
	std::mutex mutex;
	std::vector<std::string> steps;
	void Add( const std::string &step ) {
		std::lock_guard<std::mutex> hold( mutex );
		steps.push_back( step );
	}
	std::vector<std::string> Take() {
		std::lock_guard<std::mutex> hold( mutex );
		std::vector<std::string> out;
		out.swap( steps );
		return out;
	}
	size_t Count( const std::string &prefix ) {
		std::lock_guard<std::mutex> hold( mutex );
		size_t n = 0;
		for ( const std::string &step : steps ) {
			n += step.compare( 0, prefix.size(), prefix ) == 0;
		}
		return n;
	}
};

// A GPU object of the recording back end. For a mesh, pre-registration reads the counts and the
// arrays under the owner's lock (for a geometry object) and the mesh's, as a GPU mesh does, and
// records the vertex count and the sum of the positions it copied.
class RecordingObj : public VRenderingObj {
public:
	RecordingObj( StepLog *log, std::string context, int serial ) : log( log ), tag( context + "#" + std::to_string( serial ) ) {}
	~RecordingObj() override { log->Add( "Destroyed " + tag ); }

	int OnPreRegister( ContextRef, VGeneralObj *resource ) override {
		std::string text = "PreRegister " + tag;
		if ( VMeshObj *mesh = dynamic_cast<VMeshObj *>( resource ) ) {
			VGeometryObj *owner = dynamic_cast<VGeometryObj *>( resource );
			if ( owner != nullptr ) {
				owner->GetLock().Lock();
			}
			{
				VMutexLock hold( mesh->GetMeshLock() );
				const uint64_t vertices = mesh->GetVertexCount();
				const VMeshObj::FloatArray positions = mesh->GetPositions();
				double sum = 0;
				for ( uint64_t i = 0; positions.IsValid() && i < vertices * 3; ++i ) {
					sum += positions.Get()[i];
				}
				text += " v=" + std::to_string( vertices ) + " t=" + std::to_string( mesh->GetTriangleCount() ) +
						" sum=" + std::to_string( static_cast<long long>( sum ) );
			}
			if ( owner != nullptr ) {
				owner->GetLock().Unlock();
			}
		}
		if ( gate != nullptr ) {
			gate();
		}
		log->Add( text );
		return preResults.empty() ? StepDone : Next( preResults );
	}
	int OnRegister( ContextRef, VGeneralObj * ) override {
		log->Add( "Register " + tag );
		return registerResults.empty() ? StepRegistered : Next( registerResults );
	}
	void OnUpdate( ContextRef, VGeneralObj * ) override { log->Add( "Update " + tag ); }
	bool CompileShader( ContextRef context, VGeneralObj *, VString &errorText ) override {
		log->Add( "CompileShader " + tag + ( context.IsValid() ? "" : " (no context)" ) );
		errorText = VString( compileText.c_str() );
		return compileResult;
	}
	void OnUnregister( ContextRef context ) override {
		log->Add( "Unregister " + tag + ( std::this_thread::get_id() == mainThread ? " main" : " other" ) +
				  ( context.IsValid() ? "" : " (no context)" ) );
	}

	static int Next( std::vector<int> &results ) {
		const int result = results.front();
		if ( results.size() > 1 ) {
			results.erase( results.begin() );
		}
		return result;
	}

	StepLog *log;
	std::string tag;
	std::vector<int> preResults; // answers in turn; the last one repeats
	std::vector<int> registerResults;
	std::function<void()> gate; // runs inside pre-registration (a step in flight)
	bool compileResult = true;	// CompileShader's answer and text
	std::string compileText;
	static inline std::thread::id mainThread = std::this_thread::get_id();
};

class RecordingContext : public VRenderingContext {
public:
	RecordingContext( StepLog *log, std::string name, bool mainContext, VWeakRef<VWorld> world )
		: VRenderingContext( mainContext, std::move( world ) ), log( log ), name( std::move( name ) ) {}
	~RecordingContext() override { log->Add( "ContextDestroyed " + name ); }

	void Initialize() override { log->Add( "Initialize " + name ); }
	uint64_t GetFeatureValue() override { return 0; }
	ID3D11Device *GetDevice() override { return nullptr; }
	ID3D11DeviceContext *GetDeviceContext() override { return nullptr; }
	VStrongRef<VRenderingObj> CreateRenderingObj( uint32_t kind, VGeneralObj * ) override {
		log->Add( "Create " + name + " kind " + std::to_string( kind ) );
		if ( ( refusedKinds >> kind ) & 1 ) {
			return VStrongRef<VRenderingObj>();
		}
		RecordingObj *object = new RecordingObj( log, name, made.fetch_add( 1 ) + 1 );
		if ( prepare ) {
			prepare( *object );
		}
		return VStrongRef<VRenderingObj>( object );
	}

	StepLog *log;
	std::string name;
	std::atomic<int> made{ 0 };								 // loaders may make objects at once
	std::function<void( RecordingObj & )> prepare;			 // shapes each new object; set before any is made
	uint32_t refusedKinds = 1u << RenderingKind_ShaderGroup; // kinds the factory makes nothing for
};

// The renderer of the tests: the next context it makes is main when told so.
class RecordingRenderer : public VRenderer {
public:
	explicit RecordingRenderer( StepLog *log ) : log( log ) {}
	ContextRef NewRenderingContext( void *, VWeakRef<VWorld> world ) override {
		const std::string name = "ctx" + std::to_string( ++contexts );
		return ContextRef( new RecordingContext( log, name, nextIsMain, std::move( world ) ) );
	}
	void ReleaseObject( ContextRef context ) override {
		log->Add( "ReleaseObject " + static_cast<RecordingContext *>( context.Get() )->name );
	}
	StepLog *log;
	bool nextIsMain = false;
	int contexts = 0;
};

// A world with the recording renderer and its four workers; the test thread is the main thread.
class RenderFixture : public WorldTest::CoreLogFixture {
protected:
	void SetUp() override {
		CoreLogFixture::SetUp();
		RecordingObj::mainThread = std::this_thread::get_id();
		renderer.Reset( new RecordingRenderer( &steps ) );
		world.Reset(
			new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
		world->CreateTaskProcessors();
	}
	void TearDown() override {
		world->StopTaskProcessors();
		world.Release();
		renderer.Release();
		CoreLogFixture::TearDown();
	}
	VStrongRef<RecordingContext> MakeContext( bool mainContext ) {
		renderer->nextIsMain = mainContext;
		return VStrongRef<RecordingContext>( renderer->CreateRenderingContext( nullptr, VWeakRef<VWorld>( world ) ) );
	}
	// Runs the main queue until the predicate holds; a bounded wait that fails the test.
	bool RunUntil( const std::function<bool()> &done, int seconds = 10 ) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( seconds );
		while ( !done() ) {
			if ( std::chrono::steady_clock::now() > deadline ) {
				return false;
			}
			world->RunMainTasks();
			std::this_thread::yield();
		}
		return true;
	}
	// Runs the queues until no task is left and every object of the given contexts is idle.
	bool Settle( std::initializer_list<VRenderingObj *> objects ) {
		return RunUntil( [&] {
			for ( VRenderingObj *object : objects ) {
				if ( object->HasPendingStep() ) {
					return false;
				}
			}
			return world->GetMainTaskCount() == 0 && world->GetWorkerTaskCount() == 0;
		} );
	}

	VGE::Test::TempFolder root{ "velmor-geometry" };
	StepLog steps;
	VStrongRef<RecordingRenderer> renderer;
	VStrongRef<VWorld> world;
};

// ---------------------------------------------------------------------------------------------
// Mesh building

template <typename T>
VStrongRef<T[]> MakeArray( const std::vector<T> &values ) {
	T *array = new T[values.size()];
	std::memcpy( array, values.data(), values.size() * sizeof( T ) );
	return VStrongRef<T[]>( array );
}

// A unit quad in the z = 0 plane as two indexed triangles over four vertices, with normals,
// UVs and colours that tell the corners apart.
inline void BuildQuad( VMeshObj &mesh ) {
	mesh.SetVertices( 4, MakeArray<float>( { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 } ) );
	mesh.SetStream( VMeshObj::Stream_Normals, MakeArray<float>( { 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 } ) );
	mesh.SetStream( VMeshObj::Stream_TexCoords, MakeArray<float>( { 0, 0, 1, 0, 1, 1, 0, 1 } ) );
	ASSERT_TRUE( mesh.SetTriangles( 2, MakeArray<uint32_t>( { 0, 1, 2, 0, 2, 3 } ) ) );
}

// Every stream of the mesh (smoothing groups, colours, tangent frames, bones with offsets) on
// a triangle strip of n vertices.
inline void BuildFullMesh( VMeshObj &mesh, uint32_t n = 6 ) {
	std::vector<float> p, n3, uv, c, w;
	std::vector<uint32_t> sg, bi, tri;
	for ( uint32_t i = 0; i < n; ++i ) {
		const float f = static_cast<float>( i );
		p.insert( p.end(), { f, f * 0.5f, -f } );
		n3.insert( n3.end(), { 0, 0, 1 } );
		uv.insert( uv.end(), { f * 0.25f, 1 - f * 0.25f } );
		c.insert( c.end(), { 0.25f, 0.5f, f } );
		w.insert( w.end(), { 0.5f, 0.25f, 0.25f, 0 } );
		sg.push_back( i % 2 + 1 );
		bi.insert( bi.end(), { i % 3, 1, 2, 0 } );
	}
	for ( uint32_t i = 0; i + 2 < n; ++i ) {
		tri.insert( tri.end(), { i, i + 1, i + 2 } );
	}
	mesh.SetVertices( n, MakeArray( p ) );
	mesh.SetSmoothingGroups( MakeArray( sg ) );
	mesh.SetStream( VMeshObj::Stream_Normals, MakeArray( n3 ) );
	mesh.SetStream( VMeshObj::Stream_TexCoords, MakeArray( uv ) );
	mesh.SetStream( VMeshObj::Stream_Colors, MakeArray( c ) );
	mesh.SetStream( VMeshObj::Stream_Tangents, MakeArray( n3 ) );
	mesh.SetStream( VMeshObj::Stream_Binormals, MakeArray( n3 ) );
	mesh.SetIndexStream( VMeshObj::Stream_BoneIndices, MakeArray( bi ) );
	mesh.SetStream( VMeshObj::Stream_BoneWeights, MakeArray( w ) );
	VMatrixT4nrf offset;
	offset[12] = 2.0f;
	mesh.SetBoneOffset( VString( "Spine" ), offset );
	mesh.SetBoneOffset( VString( "Arm" ), VMatrixT4nrf() );
	ASSERT_TRUE( mesh.SetTriangles( n - 2, MakeArray( tri ) ) );
}

template <typename T>
std::vector<T> ArrayOf( const VStrongRef<T[]> &array, uint64_t count ) {
	return array.IsValid() ? std::vector<T>( array.Get(), array.Get() + count ) : std::vector<T>();
}

// (id, payload size) of each top-level chunk of an object image that begins with its class id.
inline std::vector<std::pair<uint64_t, uint64_t>> Chunks( const std::vector<uint8_t> &bytes ) {
	std::vector<std::pair<uint64_t, uint64_t>> out;
	for ( size_t at = 8; at + 16 <= bytes.size(); ) {
		uint64_t id, size;
		memcpy( &id, &bytes[at], 8 );
		memcpy( &size, &bytes[at + 8], 8 );
		out.emplace_back( id, size );
		at += 16 + size;
	}
	return out;
}

// The object's image as the scene-file writer makes it: its class id, then its chunks.
inline std::vector<uint8_t> SaveObject( VBasicObj &object ) {
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem );
	EXPECT_TRUE( object.VDataBlock_Obj<VBasicObj>::Save( file, true ) );
	return mem->bytes;
}

inline std::vector<uint8_t> SaveMesh( VMeshObj &mesh ) {
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem );
	EXPECT_TRUE( mesh.SaveMeshData( file ) );
	return mem->bytes;
}

inline bool LoadMesh( VMeshObj &mesh, const std::vector<uint8_t> &bytes ) {
	FilesTest::MemFile *mem = nullptr;
	const VStrongRef<VFile> file = FilesTest::Mem( mem, bytes );
	return mesh.LoadMeshData( file );
}

} // namespace VGE::GeometryTest
