// Shader stages: the stage class by type code, one compile per shader across contexts with the
// code kept in the pack file for later runs, the compile messages, the vertex stage's input
// mask, the verification compile and the failures of each step.
#include <filesystem>
#include <future>
#include <thread>

#include "common/waituntil.h"
#include "engine/resource/vshaderobj.h"
#include "engine/resource/vshaderobjpack.h"
#include "ren_gpu_test_util.h"

namespace VGE::RenderGpuTest {
namespace {

// Exercises shader stages by putting small HLSL sources into pack entries, then either letting a
// context acquire a stage and draining its steps, or calling OnPreRegister and OnRegister by hand
// to pin a single step's result. Pre-registration yields pending bytecode, compiled or copied from
// the code stored in the shader object; registration turns it into active bytecode and a Direct3D
// shader. The shader object is the state that stages share: its compile state and stored code
// decide whether another stage compiles, must try again, copies or fails. A log.Take() before a
// step empties the log, so lines counted afterwards belong to that step.
const char *const kVertexShader = "float4 main(float3 pos : VERTEX) : SV_Position { return float4(pos, 1.0); }";
// clang-format off
const char *const kMaskShader = "struct In { float3 p : VERTEX; float3 n : NORMAL; float2 t : TVERTEX; uint id : SV_VertexID; };\n"
								"float4 main(In i) : SV_Position { return float4(i.p + i.n * float(i.id), i.t.x); }";
// clang-format on
const char *const kBrokenShader = "float4 main(float3 pos : VERTEX) : SV_Position\n{\n  return float4(pos, 1.0) + undefinedThing;\n}\n";
// clang-format off
const char *const kWarnedShader = "float4 main(float3 pos : VERTEX) : SV_Position\n{\n  [unknownattr] if (pos.x > 0) return float4(pos, 1);\n"
								  "  return float4(-pos, 1);\n}\n";
// clang-format on

struct StageText {
	// The code handed to SetShaderType, not an index; the position in kStageTexts serves as the
	// stage index.
	int32_t type;
	const char *source;
};

// One of each stage; the hull and domain texts form a pair, as a pass uses them.
const StageText kStageTexts[] = {
	{ VShaderObj::Type_HLSL_VS, kVertexShader },
	{ VShaderObj::Type_HLSL_HS,
		"struct CP { float4 p : POSITION; };\n"
		"struct PC { float e[3] : SV_TessFactor; float i : SV_InsideTessFactor; };\n"
		"PC Patch(InputPatch<CP, 3> ip) { PC o; o.e[0] = 1; o.e[1] = 1; o.e[2] = 1; o.i = 1; return o; }\n"
		"[domain(\"tri\")] [partitioning(\"integer\")] [outputtopology(\"triangle_cw\")] [outputcontrolpoints(3)] [patchconstantfunc(\"Patch\")]\n"
		"CP main(InputPatch<CP, 3> ip, uint i : SV_OutputControlPointID) { return ip[i]; }" },
	{ VShaderObj::Type_HLSL_DS,
		"struct CP { float4 p : POSITION; };\n"
		"struct PC { float e[3] : SV_TessFactor; float i : SV_InsideTessFactor; };\n"
		"[domain(\"tri\")] float4 main(PC pc, float3 uvw : SV_DomainLocation, const OutputPatch<CP, 3> tri) : SV_Position {\n"
		"  return tri[0].p * uvw.x + tri[1].p * uvw.y + tri[2].p * uvw.z; }" },
	{ VShaderObj::Type_HLSL_GS, "struct V { float4 p : SV_Position; };\n"
								"[maxvertexcount(3)] void main(point V input[1], inout TriangleStream<V> output) {\n"
								"  V v = input[0]; output.Append(v); v.p.x += 0.1; output.Append(v); v.p.y += 0.1; output.Append(v); }" },
	{ VShaderObj::Type_HLSL_FS, "float4 main(float4 pos : SV_Position) : SV_Target { return float4(1, 0, 0, 1); }" },
};

// A vertex stage whose compile waits at a gate, so another stage can try meanwhile.
class GatedVertexShader : public DX11_VertexShader {
public:
	// Signals that the compile has begun, then holds it until the test opens the gate, and only
	// then runs the real compile.
	bool OnCompileShader( ContextRef context, VShaderObj *shader ) override {
		// A promise can be set only once, so one instance of this class can go through one
		// compile.
		entered.set_value();
		// The wait is bounded so that a test which gives up before opening the gate still ends:
		// after 30 seconds the compile simply goes on.
		opened.wait_for( std::chrono::seconds( 30 ) );
		return DX11_VertexShader::OnCompileShader( std::move( context ), shader );
	}
	// The compiling thread sets entered and the test thread sets open.
	std::promise<void> entered, open;
	// Must stay below open, since members are initialised in the order of declaration and this one
	// takes its future from open.
	std::shared_future<void> opened = open.get_future().share();
};

// A vertex stage whose compiler fails without a word.
class SilentFailureShader : public DX11_VertexShader {
protected:
	// Leaves the code blob and the message string untouched, so the caller sees a failure with
	// nothing to report.
	bool RunCompiler( VRenderingContext *, const char *, const VString &, const VString &, ID3DBlob **, VString & ) override {
		return false;
	}
};

// Where a helper takes a world, an invalid reference means the fixture's own world; a test passes
// another one to work beside it.
class ShaderTest : public GpuFixture {
protected:
	VStrongRef<VShaderObjPack> NewPack(
		const char *path = "/data/Shaders/stages.shp", const VStrongRef<VWorld> &on = VStrongRef<VWorld>() ) {
		// The pack needs its folder on disk. A folder that already exists is no error here, so a
		// test may call this more than once.
		std::filesystem::create_directories( root.Path() / "data" / "Shaders" );
		return ( on.IsValid() ? on : world )->CreateShaderObjPack( VString( path ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
	}
	// The pack must be valid, as it is used unchecked. If it gives no entry object, the invalid
	// reference is returned and neither type nor source is set.
	static VStrongRef<VShaderObj> NewShader( const VStrongRef<VShaderObjPack> &pack, const char *name, int32_t type, const char *source ) {
		VStrongRef<VShaderObj> shader( pack->CreateEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ) );
		if ( shader.IsValid() ) {
			shader->SetShaderType( type );
			shader->SetSource( VString( source ) );
		}
		return shader;
	}
	VStrongRef<DeviceContext> NewContext( bool mainContext, const VStrongRef<VWorld> &on = VStrongRef<VWorld>() ) {
		VStrongRef<DeviceContext> made( new DeviceContext( VWeakRef<VWorld>( on.IsValid() ? on : world ), mainContext ) );
		// All contexts made here share the fixture's device and immediate context, so a Direct3D
		// shader made through one belongs to the same device as the others.
		made->AttachDevice( device, immediate );
		return made;
	}
	// Copies the blob so that codes can be compared with ==. A null blob gives an empty vector,
	// which equals the Stored result of a shader without code; check for emptiness first where
	// that would hide a failure.
	static std::vector<uint8_t> Bytes( ID3DBlob *blob ) {
		if ( blob == nullptr ) {
			return {};
		}
		const uint8_t *at = static_cast<const uint8_t *>( blob->GetBufferPointer() );
		return std::vector<uint8_t>( at, at + blob->GetBufferSize() );
	}
	// Copies the code kept in the shader object, with the size that GetCompiledCode fills in; a
	// shader without code gives an empty vector.
	static std::vector<uint8_t> Stored( VShaderObj &shader ) {
		uint32_t size = 0;
		VShaderObj::Code code;
		shader.GetCompiledCode( size, code );
		return code.IsEmpty() ? std::vector<uint8_t>() : std::vector<uint8_t>( code.Get(), code.Get() + size );
	}
	static VRenderingObj::ContextRef Ref( const VStrongRef<DeviceContext> &context ) { return VRenderingObj::ContextRef( context ); }
};

// Type codes 10-14 give the five stages, each registering through acquisition with its own
// profile's code; other codes give nothing. A profile that no compiler has (hull and domain
// below 11_0, geometry at 9_3) fails the compile once, with its level-3 line naming the
// profile, and the stage never registers.
TEST_F( ShaderTest, TheTypeCodeChoosesTheStage ) {
	const VStrongRef<VShaderObjPack> pack = NewPack();
	ASSERT_TRUE( pack.IsValid() );
	// What to expect depends on the build: its profile names, and whether it has tessellation and
	// geometry stages.
	const RenderBuildTest::Expectation &build = RenderBuildTest::ThisBuild();
	const char *const classes[] = { "DX11_VertexShader", "DX11_HullShader", "DX11_DomainShader", "DX11_GeometryShader",
		"DX11_FragmentShader" };
	// The index s reads kStageTexts, classes and build.profiles and is cast to DX11_Shader::Stage,
	// so all four must keep the order vertex, hull, domain, geometry, fragment.
	for ( int s = 0; s < 5; ++s ) {
		SCOPED_TRACE( build.profiles[s] );
		const VStrongRef<VShaderObj> shader =
			NewShader( pack, ( "stage" + std::to_string( s ) ).c_str(), kStageTexts[s].type, kStageTexts[s].source );
		ASSERT_TRUE( shader.IsValid() );
		char profile[24];
		DX11_Shader::GetProfile( DX11_Shader::Stage( s ), profile );
		EXPECT_STREQ( profile, build.profiles[s] );
		// This request also starts the acquisition, which is why the shader has a main rendering
		// object on the next line.
		EXPECT_FALSE( context->GetRenderingObjFor( shader ).IsValid() ) << "not ready at the first request";
		const VStrongRef<VRenderingObj> object = shader->GetMainRenderingObj();
		ASSERT_TRUE( object.IsValid() );
		// Holds for a refused stage too: it says that no step is left to run, not that the
		// registration succeeded.
		ASSERT_TRUE( Drain( object.Get() ) );
		// For example, s == 2 (domain) is refused in a build without tessellation, s == 3 depends
		// on the geometry stage alone, and s == 0 and s == 4 are expected to work in every build.
		const bool refused = ( ( s == 1 || s == 2 ) && !build.tessellates ) || ( s == 3 && !build.geometryStage );
		if ( refused ) {
			const auto lines = Lines( 3 );
			ASSERT_EQ( lines.size(), 1u );
			EXPECT_NE( lines[0].find( RenderBuildTest::InBuild( std::string( classes[s] ) + "::OnCompileShader" ) ), std::string::npos )
				<< lines[0];
			EXPECT_NE( lines[0].find( RenderBuildTest::RefusedProfileMessage( build.profiles[s] ) ), std::string::npos ) << lines[0];
			// Asks again and then drains, so that a second compile, if one were queued, would run
			// and leave its line before the log is checked.
			EXPECT_FALSE( context->GetRenderingObjFor( shader ).IsValid() );
			EXPECT_TRUE( Drain( object.Get() ) );
			EXPECT_TRUE( Lines( 3 ).empty() ) << "a failed stage is not tried again";
			continue;
		}
		EXPECT_EQ( context->GetRenderingObjFor( shader ), object );
		const VStrongRef<DX11_Shader> stage = DynamicCastShaderStage<DX11_Shader>( object );
		ASSERT_TRUE( stage.IsValid() );
		EXPECT_EQ( stage->GetStage(), DX11_Shader::Stage( s ) );
		EXPECT_TRUE( stage->HasStageObject() );
		EXPECT_EQ( Bytes( stage->GetActiveBytecode() ), Stored( *shader ) );
		// Exactly one of these five casts may succeed for each s, so a cast that accepted any
		// stage would fail four times out of five.
		EXPECT_EQ( DynamicCastShaderStage<DX11_VertexShader>( object ).IsValid(), s == 0 );
		EXPECT_EQ( DynamicCastShaderStage<DX11_HullShader>( object ).IsValid(), s == 1 );
		EXPECT_EQ( DynamicCastShaderStage<DX11_DomainShader>( object ).IsValid(), s == 2 );
		EXPECT_EQ( DynamicCastShaderStage<DX11_GeometryShader>( object ).IsValid(), s == 3 );
		EXPECT_EQ( DynamicCastShaderStage<DX11_FragmentShader>( object ).IsValid(), s == 4 );
		EXPECT_FALSE( DynamicCastLayout( object ).IsValid() );
	}
	// These codes lie outside the five stage types. The source is a valid vertex shader, so the
	// type code alone makes the creation fail.
	for ( int32_t type = 0; type <= 5; ++type ) {
		const VStrongRef<VShaderObj> shader = NewShader( pack, ( "other" + std::to_string( type ) ).c_str(), type, kVertexShader );
		EXPECT_FALSE( context->CreateRenderingObj( RenderingKind_Shader, shader.Get() ).IsValid() ) << type;
	}
	// A shader stage needs its shader object, while a layout is created without one.
	EXPECT_FALSE( context->CreateRenderingObj( RenderingKind_Shader, nullptr ).IsValid() );
	EXPECT_TRUE( DynamicCastLayout( context->CreateRenderingObj( RenderingKind_Layout, nullptr ) ).IsValid() );
	// Lines of refused stages were taken inside the loop, so this covers the stages that worked
	// and the creations that returned nothing.
	EXPECT_TRUE( Lines( 3 ).empty() );
}

// Two contexts pre-register stages of one new shader at once: the first compiles, the second
// answers "try again" meanwhile and copies the stored code afterwards. The code is compiled once
// and written into the pack entry.
TEST_F( ShaderTest, OneCompileAcrossContextsAndTheOthersCopyTheStoredCode ) {
	const VStrongRef<VShaderObjPack> pack = NewPack();
	const VStrongRef<VShaderObj> shader = NewShader( pack, "once_mesh.vs", VShaderObj::Type_HLSL_VS, kMaskShader );
	const VStrongRef<DeviceContext> first = NewContext( false ), second = NewContext( false );
	// The stages are made by hand rather than acquired, so that one of them can be the gated class
	// and each step runs exactly when the test calls it.
	VStrongRef<GatedVertexShader> compiling( new GatedVertexShader() );
	VStrongRef<DX11_VertexShader> waiting( new DX11_VertexShader() );
	log.Take();

	// The lambda uses the test's locals by reference. That holds even on an early return, because
	// the future is declared after them, is destroyed first, and waits there for the thread to
	// end.
	std::future<int> firstResult = std::async( std::launch::async, [&] {
		GetLogManager()->OpenThreadLog( "Worker" );
		const int result = compiling->OnPreRegister( Ref( first ), shader.Get() );
		GetLogManager()->CloseThreadLog();
		return result;
	} );
	// Without this wait the second context could arrive first and start the compile itself.
	ASSERT_EQ( compiling->entered.get_future().wait_for( std::chrono::seconds( 30 ) ), std::future_status::ready );
	EXPECT_EQ( shader->GetCompileState(), uint32_t( VShaderObj::Compile_Running ) );
	// The gate is still closed here, so an answer of StepAgain also shows that the second stage
	// returns at once and does not block until the compile ends.
	EXPECT_EQ( waiting->OnPreRegister( Ref( second ), shader.Get() ), VRenderingObj::StepAgain );
	EXPECT_EQ( waiting->GetPendingBytecode(), nullptr );
	compiling->open.set_value();
	// Joins the worker, so the compile state read next is final.
	EXPECT_EQ( firstResult.get(), VRenderingObj::StepDone );
	EXPECT_EQ( shader->GetCompileState(), uint32_t( VShaderObj::Compile_Finished ) );
	EXPECT_EQ( waiting->OnPreRegister( Ref( second ), shader.Get() ), VRenderingObj::StepDone );

	const std::vector<uint8_t> code = Stored( *shader );
	ASSERT_FALSE( code.empty() );
	EXPECT_EQ( Bytes( compiling->GetPendingBytecode() ), code );
	EXPECT_EQ( Bytes( waiting->GetPendingBytecode() ), code );
	// VERTEX alone gives 0x1 in the other tests; NORMAL and TVERTEX add the bits 0x2 and 0x4
	// between them, and 1 + 2 + 4 is 0x7.
	EXPECT_EQ( compiling->GetInputMask(), 0x7u ) << "VERTEX, NORMAL and TVERTEX; SV_VertexID adds nothing";
	// This stage compiled nothing, so its mask has to come from the copied code.
	EXPECT_EQ( waiting->GetInputMask(), 0x7u );
	const auto lines = log.Take();
	// One line for two stages: copying stored code logs nothing.
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_EQ( lines[0].first, 0 );
	const std::string okLine =
		RenderBuildTest::InBuild( "DX11_VertexShader::OnCompileShader" ) + " Vertex Shader /data/Shaders/stages.shp#once_mesh.vs Ok!";
	EXPECT_NE( lines[0].second.find( okLine ), std::string::npos ) << lines[0].second;
	// A search from the end limited to position 0 is a test that the line starts with this text.
	EXPECT_EQ( lines[0].second.rfind( "src\\ren_shaders:", 0 ), 0u ) << lines[0].second;

	// registration makes each context's Direct3D shader from its pending code
	for ( DX11_VertexShader *stage : { static_cast<DX11_VertexShader *>( compiling.Get() ), waiting.Get() } ) {
		// Both stages register through the first context, although one was pre-registered with the
		// second; this works because the two share one device.
		EXPECT_EQ( stage->OnRegister( Ref( first ), shader.Get() ), VRenderingObj::StepRegistered );
		EXPECT_NE( stage->GetShader(), nullptr );
		// Registration moves the code from pending to active, so a stage holds it in one place at
		// a time.
		EXPECT_EQ( stage->GetPendingBytecode(), nullptr );
		EXPECT_EQ( Bytes( stage->GetActiveBytecode() ), code );
		stage->OnUnregister( Ref( first ) );
		EXPECT_EQ( stage->GetShader(), nullptr );
		EXPECT_EQ( stage->GetActiveBytecode(), nullptr );
		// The mask goes with the code, so an unregistered stage does not keep the inputs of its
		// old shader.
		EXPECT_EQ( stage->GetInputMask(), 0u );
	}
}

// Many shaders acquired in two contexts at once, pre-registered on the world's four workers:
// each shader is compiled once, and every stage ends registered with the stored code.
TEST_F( ShaderTest, WorkersPreRegisteringOneShaderInTwoContextsCompileItOnce ) {
	constexpr int kShaders = 6;
	const VStrongRef<VShaderObjPack> pack = NewPack();
	std::vector<VStrongRef<VShaderObj>> shaders;
	for ( int i = 0; i < kShaders; ++i ) {
		// The factor runs from 2.0 to 7.0, so each shader has code of its own and the byte
		// comparison below would notice a stage holding another shader's code.
		const std::string source =
			"float4 main(float3 pos : VERTEX) : SV_Position { return float4(pos * " + std::to_string( i + 2 ) + ".0, 1.0); }";
		shaders.push_back( NewShader( pack, ( "many" + std::to_string( i ) ).c_str(), VShaderObj::Type_HLSL_VS, source.c_str() ) );
	}
	const VStrongRef<DeviceContext> first = NewContext( false ), second = NewContext( false );
	log.Take();
	// The workers start before the requests, so that steps of both contexts can overlap.
	world->CreateTaskProcessors();
	for ( const auto &shader : shaders ) {
		first->CreateRenderingObjFor( shader );
		second->CreateRenderingObjFor( shader );
	}
	// Each poll also runs the main thread's tasks, because the workers do only part of the steps.
	const bool settled = VGE::Test::WaitUntil( [&] {
		world->RunMainTasks();
		bool all = true;
		for ( const auto &shader : shaders ) {
			// The single & is deliberate: it does not short-circuit, so both contexts are asked
			// about every shader in each pass, even after one was not ready.
			all = first->GetRenderingObjFor( shader ).IsValid() & second->GetRenderingObjFor( shader ).IsValid() & all;
		}
		return all;
	} );
	// Stops the workers before the assertion, so that a timeout does not leave them running and
	// the checks below read settled objects.
	world->StopTaskProcessors();
	ASSERT_TRUE( settled );
	// Twelve stages but six lines: a shader compiled once per context would raise the count.
	EXPECT_EQ( log.Count( 0, "Ok!" ), size_t( kShaders ) );
	for ( const auto &shader : shaders ) {
		const auto a = DynamicCastShaderStage<DX11_VertexShader>( first->GetRenderingObjFor( shader ) );
		const auto b = DynamicCastShaderStage<DX11_VertexShader>( second->GetRenderingObjFor( shader ) );
		ASSERT_TRUE( a.IsValid() && b.IsValid() );
		// The contexts share the shader object and its code, but each has its own stage object.
		EXPECT_NE( a, b );
		EXPECT_EQ( Bytes( a->GetActiveBytecode() ), Stored( *shader ) );
		EXPECT_EQ( Bytes( b->GetActiveBytecode() ), Stored( *shader ) );
		EXPECT_EQ( a->GetInputMask(), 0x1u );
	}
	// These contexts belong to this test, so it releases their objects itself, then runs the main
	// tasks once more for the work that leaves behind.
	for ( const auto &context : { first, second } ) {
		VList<VRenderingContext::RecordRef> records;
		context->CollectRecords( records );
		for ( auto *node = records.GetFirst(); node != nullptr; node = node->next ) {
			context->ReleaseRenderingObj( node->value );
		}
	}
	world->RunMainTasks();
}

// The first compile stores the code and writes it into the pack file; a new world reading that
// pack builds the stage from the stored code, compiling nothing and logging nothing.
TEST_F( ShaderTest, StoredCodeSurvivesInThePackFile ) {
	// Kept outside the block, as the bytes are compared after the first pack is closed and its
	// references are gone.
	std::vector<uint8_t> code;
	{
		const VStrongRef<VShaderObjPack> pack = NewPack( "/data/Shaders/kept.shp" );
		const VStrongRef<VShaderObj> shader = NewShader( pack, "kept_dx11_mesh.vs", VShaderObj::Type_HLSL_VS, kVertexShader );
		ASSERT_TRUE( shader.IsValid() );
		const VStrongRef<VRenderingObj> object = context->CreateRenderingObjFor( shader );
		ASSERT_TRUE( object.IsValid() );
		ASSERT_TRUE( Drain( object.Get() ) );
		ASSERT_TRUE( context->GetRenderingObjFor( shader ).IsValid() );
		code = Stored( *shader );
		ASSERT_FALSE( code.empty() );
		EXPECT_EQ( log.Count( 0, "Vertex Shader /data/Shaders/kept.shp#kept_dx11_mesh.vs Ok!" ), 1u );
		// The release queues a step of its own, which is drained before the pack is closed.
		context->ReleaseRenderingObj( shader->GetLinkRecord() );
		ASSERT_TRUE( Drain( object.Get() ) );
		// The pack is closed before the second world opens the same path.
		pack->Close();
	}
	// Drops the first world's compile line, so the check for an empty log covers the second world
	// alone.
	log.Take();

	// a second world on the same root reads the pack as the file holds it
	const VStrongRef<VWorld> later(
		new VWorld( VString( root.Path().string().c_str() ), VStrongRef<VRenderer>( renderer ), VStrongRef<VPhysicsInterface>() ) );
	const VStrongRef<VShaderObjPack> pack =
		later->LoadShaderObjPack( VString( "/data/Shaders/kept.shp" ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
	ASSERT_TRUE( pack.IsValid() );
	const VStrongRef<VShaderObj> shader( pack->FindEntryObject( VString( "kept_dx11_mesh.vs" ), VStrongRef<VATDataPackVFile>() ) );
	ASSERT_TRUE( shader.IsValid() );
	EXPECT_EQ( Stored( *shader ), code );
	// The code is back but the state is 0: loading does not mark the shader as compiled, so the
	// state alone does not tell whether code is stored.
	EXPECT_EQ( shader->GetCompileState(), 0u );
	const VStrongRef<DeviceContext> reader = NewContext( true, later );
	EXPECT_FALSE( reader->GetRenderingObjFor( shader ).IsValid() );
	const VStrongRef<VRenderingObj> object = shader->GetMainRenderingObj();
	ASSERT_TRUE( object.IsValid() );
	// A step that never ends stops the loop after ten seconds and fails the stage check below
	// instead of hanging the test.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 10 );
	// The second world has no task processors, so this thread plays both parts: it empties the
	// worker queue, then runs the main tasks, which may queue more work for the next round.
	while ( object->HasPendingStep() && std::chrono::steady_clock::now() < deadline ) {
		while ( later->RunWorkerTask() ) {
		}
		later->RunMainTasks();
	}
	const VStrongRef<DX11_VertexShader> stage = DynamicCastShaderStage<DX11_VertexShader>( reader->GetRenderingObjFor( shader ) );
	ASSERT_TRUE( stage.IsValid() );
	EXPECT_NE( stage->GetShader(), nullptr );
	EXPECT_EQ( Bytes( stage->GetActiveBytecode() ), code );
	// Read from the stored code, since nothing was compiled in this world.
	EXPECT_EQ( stage->GetInputMask(), 0x1u );
	EXPECT_TRUE( log.Take().empty() ) << "nothing compiled, nothing logged";
	reader->ReleaseRenderingObj( shader->GetLinkRecord() );
	later->RunMainTasks();
}

// What each compile outcome logs: errors once at level 3 (other stages of the shader then fail
// silently), warnings at level 1, a clean compile at level 0, and a failure without messages a
// line that ends after the colon and the line feed.
TEST_F( ShaderTest, CompileOutcomesAndTheirLogLines ) {
	const VStrongRef<VShaderObjPack> pack = NewPack();
	const VStrongRef<DeviceContext> other = NewContext( false );
	const std::string prefix =
		RenderBuildTest::InBuild( "DX11_VertexShader::OnCompileShader" ) + " Vertex Shader /data/Shaders/stages.shp#";

	const VStrongRef<VShaderObj> broken = NewShader( pack, "broken.vs", VShaderObj::Type_HLSL_VS, kBrokenShader );
	log.Take();
	VStrongRef<DX11_VertexShader> stage( new DX11_VertexShader() );
	EXPECT_EQ( stage->OnPreRegister( Ref( context ), broken.Get() ), VRenderingObj::StepFailed );
	auto lines = log.Take();
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_EQ( lines[0].first, 3 );
	const std::string head = prefix + "broken.vs:\nbroken.vs(3,";
	EXPECT_NE( lines[0].second.find( head ), std::string::npos ) << lines[0].second;
	EXPECT_NE( lines[0].second.find( "'undefinedThing' : unknown variable" ), std::string::npos ) << lines[0].second;
	// A failed compile also ends as finished. Finished without stored code is the mark of failure
	// that the next stage meets.
	EXPECT_EQ( broken->GetCompileState(), uint32_t( VShaderObj::Compile_Finished ) );
	EXPECT_TRUE( Stored( *broken ).empty() );
	VStrongRef<DX11_FragmentShader> otherStage( new DX11_FragmentShader() );
	EXPECT_EQ( otherStage->OnPreRegister( Ref( other ), broken.Get() ), VRenderingObj::StepFailed );
	// The failed pre-registration left no code to make a shader from.
	EXPECT_EQ( stage->OnRegister( Ref( context ), broken.Get() ), VRenderingObj::StepFailed );
	EXPECT_TRUE( log.Take().empty() ) << "logged once";
	// a new source compiles again
	broken->SetSource( VString( kVertexShader ) );
	// The same stage object that failed before is used again, so the failure does not stick to the
	// stage either.
	EXPECT_EQ( stage->OnPreRegister( Ref( context ), broken.Get() ), VRenderingObj::StepDone );
	EXPECT_EQ( log.Count( 0, prefix + "broken.vs Ok!" ), 1u );

	const VStrongRef<VShaderObj> warned = NewShader( pack, "warned.vs", VShaderObj::Type_HLSL_VS, kWarnedShader );
	log.Take();
	stage.Reset( new DX11_VertexShader() );
	// A warning does not fail the step: the code is made and stored as for a clean compile.
	EXPECT_EQ( stage->OnPreRegister( Ref( context ), warned.Get() ), VRenderingObj::StepDone );
	lines = log.Take();
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_EQ( lines[0].first, 1 );
	EXPECT_NE( lines[0].second.find( prefix + "warned.vs:\nwarned.vs(3," ), std::string::npos ) << lines[0].second;
	EXPECT_NE( lines[0].second.find( "warning: 'unknownattr'" ), std::string::npos ) << lines[0].second;
	EXPECT_FALSE( Stored( *warned ).empty() );

	const VStrongRef<VShaderObj> silent = NewShader( pack, "silent.vs", VShaderObj::Type_HLSL_VS, kVertexShader );
	log.Take();
	// The source itself is valid, so the failure comes from the overridden compiler call alone.
	VStrongRef<SilentFailureShader> failing( new SilentFailureShader() );
	EXPECT_EQ( failing->OnPreRegister( Ref( context ), silent.Get() ), VRenderingObj::StepFailed );
	lines = log.Take();
	ASSERT_EQ( lines.size(), 1u );
	EXPECT_EQ( lines[0].first, 3 );
	const std::string ending = prefix + "silent.vs:\n";
	// Guards the subtraction below, which is unsigned and would wrap around for a line shorter
	// than the ending.
	ASSERT_GE( lines[0].second.size(), ending.size() );
	// Compares the tail of the line rather than searching in it, so any text after the line feed
	// would fail the check.
	EXPECT_EQ( lines[0].second.substr( lines[0].second.size() - ending.size() ), ending );
}

// A shader outside a pack logs an empty pack path and entry name; a step without a Direct3D 11
// context or without a shader does nothing; a device that refuses the shader fails registration.
TEST_F( ShaderTest, StepsRefuseWhatTheyCannotUse ) {
	VStrongRef<VShaderObj> loose( new VShaderObj( VWeakRef<VWorld>( world ), VWeakRef<VATDataPack>(), VStrongRef<VATDataPackFile>() ) );
	loose->SetShaderType( VShaderObj::Type_HLSL_FS );
	loose->SetSource( VString( kStageTexts[4].source ) );
	log.Take();
	VStrongRef<DX11_FragmentShader> stage( new DX11_FragmentShader() );
	EXPECT_EQ( stage->OnPreRegister( VRenderingObj::ContextRef(), loose.Get() ), VRenderingObj::StepFailed );
	EXPECT_EQ( stage->OnPreRegister( Ref( context ), nullptr ), VRenderingObj::StepFailed );
	// Both refusals come before the shader is marked as compiling, so the proper attempt below
	// still finds it untouched.
	EXPECT_EQ( loose->GetCompileState(), 0u ) << "nothing started";
	EXPECT_EQ( stage->OnPreRegister( Ref( context ), loose.Get() ), VRenderingObj::StepDone );
	EXPECT_EQ( log.Count( 0, "DX11_FragmentShader::OnCompileShader Fragment Shader # Ok!" ), 1u );
	EXPECT_EQ( stage->OnRegister( VRenderingObj::ContextRef(), loose.Get() ), VRenderingObj::StepFailed );
	// Armed directly before the step it is meant for, as it applies to the next shader creation.
	d3dgl::FailNextCreateForTest( d3dgl::CreateKind::Shader );
	EXPECT_EQ( stage->OnRegister( Ref( context ), loose.Get() ), VRenderingObj::StepFailed );
	EXPECT_EQ( log.Count( 3, RenderBuildTest::InBuild( "DX11_FragmentShader::OnRegister" ) + " Error creating fragment shader!" ), 1u );
	EXPECT_FALSE( stage->HasStageObject() );
	// The code has already moved from pending to active when the creation fails, and it is not
	// cleared.
	EXPECT_NE( stage->GetActiveBytecode(), nullptr ) << "the code stays for a later attempt";
}

// Stored code that is not the layer's (another compiler's, or damaged) cannot be reflected: the
// vertex stage compiles the source again and leaves the stored bytes as they were.
TEST_F( ShaderTest, ForeignStoredCodeIsCompiledAgainAndNotReplaced ) {
	const VStrongRef<VShaderObjPack> pack = NewPack();
	const VStrongRef<VShaderObj> shader = NewShader( pack, "foreign.vs", VShaderObj::Type_HLSL_VS, kVertexShader );
	const std::vector<uint8_t> foreign = { 'D', 'X', 'B', 'C', 1, 2, 3, 4, 5, 6, 7, 8 };
	VShaderObj::Code bytes = VShaderObj::Code::Allocate( uint32_t( foreign.size() ) );
	std::memcpy( bytes.Get(), foreign.data(), foreign.size() );
	// Makes the shader look as if it had been compiled earlier, so pre-registration tries the
	// stored bytes before the source.
	shader->SetCompiledCode( uint32_t( foreign.size() ), bytes );
	log.Take();
	VStrongRef<DX11_VertexShader> stage( new DX11_VertexShader() );
	// The failed reflection is logged at level 3 but does not fail the step, because the compile
	// that follows succeeds.
	EXPECT_EQ( stage->OnPreRegister( Ref( context ), shader.Get() ), VRenderingObj::StepDone );
	EXPECT_EQ( log.Count( 3, RenderBuildTest::InBuild( "DX11_VertexShader::OnReflectShader" ) + " Failed to reflect shader!" ), 1u );
	EXPECT_EQ( log.Count( 0, "Vertex Shader /data/Shaders/stages.shp#foreign.vs Ok!" ), 1u );
	EXPECT_NE( stage->GetPendingBytecode(), nullptr );
	EXPECT_NE( Bytes( stage->GetPendingBytecode() ), foreign );
	EXPECT_EQ( Stored( *shader ), foreign );
	// Registration uses the stage's own pending code, so the unusable stored bytes do not matter
	// here.
	EXPECT_EQ( stage->OnRegister( Ref( context ), shader.Get() ), VRenderingObj::StepRegistered );
}

// The verification compile returns the compiler's messages and logs nothing, makes no Direct3D
// shader and leaves the shader object alone; the macros follow the context's sample count.
TEST_F( ShaderTest, TheVerificationCompileReturnsMessagesAndChangesNothing ) {
	const VStrongRef<VShaderObjPack> pack = NewPack();
	const VStrongRef<VShaderObj> broken = NewShader( pack, "check.vs", VShaderObj::Type_HLSL_VS, kBrokenShader );
	log.Take();
	VStrongRef<DX11_VertexShader> stage( new DX11_VertexShader() );
	VString messages;
	EXPECT_FALSE( stage->CompileShader( Ref( context ), broken.Get(), messages ) );
	EXPECT_NE( WorldTest::Utf8( messages ).find( "'undefinedThing' : unknown variable" ), std::string::npos );
	EXPECT_TRUE( log.Take().empty() );
	EXPECT_EQ( broken->GetCompileState(), 0u );
	EXPECT_TRUE( Stored( *broken ).empty() );
	EXPECT_FALSE( stage->HasStageObject() );
	EXPECT_FALSE( stage->CompileShader( VRenderingObj::ContextRef(), broken.Get(), messages ) );

	// A wrong macro value reaches the #error line, so the compile result itself tells whether the
	// macros were right.
	const char *const macroCheck = "#if SHADER_LIGHTSINFO_SIZE != 50 || DUSE_MSAA != %d\n#error wrong macros\n#endif\n"
								   "float4 main(float3 pos : VERTEX) : SV_Position { return float4(pos, 1.0); }";
	for ( const uint32_t samples : { 1u, 4u } ) {
		char text[256];
		// One sample puts 0 in place of %d and four samples put 1. The text is about 150
		// characters long; snprintf would cut one that did not fit the buffer.
		std::snprintf( text, sizeof( text ), macroCheck, samples > 1 ? 1 : 0 );
		broken->SetSource( VString( text ) );
		context->SetSampleCount( samples );
		// Cleared in each round, because the failing compiles above left text in it and the check
		// below expects none.
		messages = VString();
		EXPECT_TRUE( stage->CompileShader( Ref( context ), broken.Get(), messages ) ) << samples << ": " << WorldTest::Utf8( messages );
		// The verification compile leaves its code in the stage's active bytecode, although it
		// makes no stage object.
		EXPECT_NE( stage->GetActiveBytecode(), nullptr );
		EXPECT_TRUE( messages.IsEmpty() );
	}
	// The context is the fixture's, so its sample count is put back after the loop left it at 4.
	context->SetSampleCount( 1 );
	EXPECT_TRUE( log.Take().empty() );
}

} // namespace
} // namespace VGE::RenderGpuTest
