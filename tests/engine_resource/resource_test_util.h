#pragma once
// Fixtures of the resource tests: the recording back end of the rendering tests under the name
// "dx11", whose shader stages follow the shaders' compile protocol and record every compile and
// build; a world with that renderer, two contexts and four workers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/vevent_worldadd.h"
#include "engine/base/vevent_worldremove.h"
#include "engine/resource/vmaterialobj.h"
#include "engine/resource/vshadergroupobj.h"
#include "engine/resource/vshaderobj.h"
#include "engine/resource/vshaderobjfile.h"
#include "engine/resource/vshaderobjpack.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "engine_geometry/geometry_test_util.h"

namespace VGE::ResourceTest {

using GeometryTest::RecordingContext;
using GeometryTest::RecordingObj;
using GeometryTest::RecordingRenderer;
using GeometryTest::StepLog;
using WorldTest::Utf8;

// What every stage of one test shares: how compiles end, and a gate inside the compile.
// clang-format off
struct CompileControl {
	std::atomic<int> compiles{ 0 };
	std::atomic<int> builds{ 0 };
	std::function<void()> gate;          // runs inside each compile (a compile in flight)
	std::atomic<bool> refuse{ false };   // every compile fails
};
// clang-format on

// A shader stage: pre-registration runs the compile protocol. A source containing "bad" fails
// to compile; compiled code is "code:" and the source's UTF-8 bytes; a build of code that does
// not begin with "code:" fails (cached code the back end cannot use).
class RecordingStage : public RecordingObj {
public:
	RecordingStage( StepLog *log, std::string context, int serial, CompileControl *control )
		: RecordingObj( log, std::move( context ), serial ), control( control ) {}

	int OnPreRegister( ContextRef, VGeneralObj *resource ) override {
		VShaderObj *shader = dynamic_cast<VShaderObj *>( resource );
		if ( shader == nullptr ) {
			return StepFailed;
		}
		const VShaderObj::CompileStep compile( [this]( VString source, VShaderObj::Code &code, uint32_t &size ) {
			control->compiles.fetch_add( 1 );
			if ( control->gate ) {
				control->gate();
			}
			const std::string text = Utf8( source );
			log->Add( "Compile " + tag + " " + text );
			if ( control->refuse || text.find( "bad" ) != std::string::npos ) {
				return false;
			}
			const std::string bytes = "code:" + text;
			code = VShaderObj::Code::Allocate( static_cast<uint32_t>( bytes.size() ) );
			std::memcpy( code.Get(), bytes.data(), bytes.size() );
			size = static_cast<uint32_t>( bytes.size() );
			return true;
		} );
		const VShaderObj::BuildStep build( [this]( VShaderObj::Code code, uint32_t size ) {
			control->builds.fetch_add( 1 );
			built = std::string( reinterpret_cast<const char *>( code.Get() ), size );
			log->Add( "Build " + tag + " " + built );
			return built.rfind( "code:", 0 ) == 0;
		} );
		const int answer = shader->PrepareStage( compile, build );
		log->Add( "Stage " + tag + " " + std::to_string( answer ) );
		return answer;
	}

	CompileControl *control;
	std::string built;
};

// A GPU object of a shader group: its refresh records the state word and the thread.
class RecordingGroupObj : public RecordingObj {
public:
	using RecordingObj::RecordingObj;
	void OnUpdate( ContextRef, VGeneralObj * ) override {
		char state[16];
		std::snprintf( state, sizeof( state ), "%#x", GetState() );
		log->Add( "Refresh " + tag + " " + state + ( std::this_thread::get_id() == mainThread ? " main" : " other" ) );
	}
};

class StageContext : public RecordingContext {
public:
	StageContext( StepLog *log, std::string name, bool mainContext, VWeakRef<VWorld> world, CompileControl *control )
		: RecordingContext( log, std::move( name ), mainContext, std::move( world ) ), control( control ) {}
	VStrongRef<VRenderingObj> CreateRenderingObj( uint32_t kind, VGeneralObj *resource ) override {
		if ( kind == RenderingKind_ShaderGroup ) {
			log->Add( "Create " + name + " kind 3" );
			RecordingObj *object = new RecordingGroupObj( log, name, made.fetch_add( 1 ) + 1 );
			if ( prepare ) {
				prepare( *object );
			}
			return VStrongRef<VRenderingObj>( object );
		}
		if ( kind != RenderingKind_Shader ) {
			return RecordingContext::CreateRenderingObj( kind, resource );
		}
		log->Add( "Create " + name + " kind 2" );
		return VStrongRef<VRenderingObj>( new RecordingStage( log, name, made.fetch_add( 1 ) + 1, control ) );
	}
	CompileControl *control;
};

class Dx11Renderer : public RecordingRenderer {
public:
	Dx11Renderer( StepLog *log, CompileControl *control ) : RecordingRenderer( log ), control( control ) {}
	VString GetName() override { return VString( "dx11" ); }
	// A key of the flag word and the slot paths, so that key changes can be seen.
	uint64_t GetMaterialKey( VStrongRef<VMaterialObj> material ) override {
		materialKeys.fetch_add( 1 );
		uint64_t key = *material->GetFlags();
		for ( int32_t slot = 0; slot < VMaterialObj::kTextureCount; ++slot ) {
			for ( const char c : Utf8( material->GetTexturePath( slot ) ) ) {
				key = key * 131 + static_cast<uint8_t>( c );
			}
			key = key * 131 + 7;
		}
		return key >> 1;
	}
	std::atomic<int> materialKeys{ 0 };
	ContextRef NewRenderingContext( void *, VWeakRef<VWorld> world ) override {
		const std::string name = "ctx" + std::to_string( ++contexts );
		return ContextRef( new StageContext( log, name, nextIsMain, std::move( world ), control ) );
	}
	CompileControl *control;
};

// The rendering fixture with the "dx11" renderer and its two contexts (the first is main).
class ResourceFixture : public GeometryTest::RenderFixture {
protected:
	void SetUp() override {
		WorldTest::CoreLogFixture::SetUp();
		RecordingObj::mainThread = std::this_thread::get_id();
		renderer.Reset( new Dx11Renderer( &steps, &control ) );
		world.Reset(
			new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
		world->CreateTaskProcessors();
		first = MakeContext( true );
		second = MakeContext( false );
	}
	void TearDown() override {
		renderer->ReleaseRenderingContext( VRenderer::ContextRef( second ) );
		renderer->ReleaseRenderingContext( VRenderer::ContextRef( first ) );
		second.Release();
		first.Release();
		GeometryTest::RenderFixture::TearDown();
	}
	// For a test that ended the fixture early with TearDown: a world, renderer and contexts again,
	// so that the fixture's own TearDown has what it releases.
	void RebuildForTearDown() {
		world.Reset( new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>(), VStrongRef<VPhysicsInterface>() ) );
		renderer.Reset( new Dx11Renderer( &steps, &control ) );
		first = MakeContext( true );
		second = MakeContext( false );
	}
	std::string RootPath( const std::string &relative ) const { return root.Path().string() + relative; }
	// The stage objects both contexts hold for a resource.
	std::vector<VRenderingObj *> Objects( VRenderingInterfaceBase &resource ) {
		std::vector<VRenderingObj *> out;
		for ( const VStrongRef<RecordingContext> &context : { first, second } ) {
			VStrongRef<VRenderingObj> object = resource.FindRenderingObjOf( VStrongRef<VRenderingContext>( context ) );
			if ( object.IsValid() ) {
				out.push_back( object.Get() );
			}
		}
		return out;
	}
	bool SettleAll( VRenderingInterfaceBase &resource ) {
		const std::vector<VRenderingObj *> objects = Objects( resource );
		return RunUntil( [&] {
			for ( VRenderingObj *object : objects ) {
				if ( object->HasPendingStep() ) {
					return false;
				}
			}
			return world->GetMainTaskCount() == 0 && world->GetWorkerTaskCount() == 0;
		} );
	}

	CompileControl control;
	VStrongRef<RecordingContext> first;
	VStrongRef<RecordingContext> second;
};

// What a world announces of packs of one kind and their entries, in order.
template <typename P, typename F>
struct PackEvents {
	std::vector<std::string> seen;
	void Connect( VWorld &world ) {
		auto change = [this]( const char *what ) {
			return VEventCallback( [this, what]( VStrongRef<VEventData> data ) {
				VStrongRef<VEvent_WorldChildChange<P, F>> e( data );
				const VStrongRef<F> node = e.IsValid() ? e->object.Lock() : VStrongRef<F>();
				seen.push_back( std::string( what ) + " " + ( node.IsValid() ? Utf8( node->GetName() ) : "?" ) );
			} );
		};
		world.Connect( P::EventEntryAdd, VEventCallback( [this]( VStrongRef<VEventData> data ) {
			VStrongRef<VEvent_WorldChildAdd<P, F>> e( data );
			const VStrongRef<F> parent = e->object.Lock();
			const VStrongRef<F> child = e->child.Lock();
			seen.push_back( "add " + Utf8( e->key ) + " " + ( parent.IsValid() ? Utf8( parent->GetName() ) : "-" ) + " " +
							( child.IsValid() ? Utf8( child->GetName() ) : "?" ) );
		} ) );
		world.Connect( P::EventEntryRename, change( "rename" ) );
		world.Connect( P::EventEntryRemove, change( "remove" ) );
		world.Connect( P::EventWorldAdd, VEventCallback( [this]( VStrongRef<VEventData> data ) {
			VStrongRef<VEvent_WorldAdd<P>> e( data );
			seen.push_back( "pack added " + Utf8( e->GetKey() ) );
		} ) );
		world.Connect( P::EventWorldRemove, VEventCallback( [this]( VStrongRef<VEventData> data ) {
			VStrongRef<VEvent_WorldRemove<P>> e( data );
			seen.push_back( "pack removed " + Utf8( e->GetKey() ) );
		} ) );
	}
};

} // namespace VGE::ResourceTest
