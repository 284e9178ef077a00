/*
 * Checks a shader object against the bytes of its pack entry, the protocol by which several
 * contexts share one compile, and the events and registry of shader packs. Changing a shader's
 * type or source drops its code and makes the contexts' stages prepare again on workers: one stage
 * compiles, the others build from the shared code, and the code is written to the pack entry.
 * Tests therefore let this settle before they compare counts, code or file bytes. Expected bytes
 * are put together by helpers here, independently of the shader's own writer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <thread>

#include "engine/base/vevent_worldadd.h"
#include "engine/base/vevent_worldremove.h"
#include "engine/scene/vevent_worldchildadd.h"
#include "engine/scene/vevent_worldchildchange.h"
#include "resource_test_util.h"
#include "vcore_files/files_test_util.h"

using namespace VGE;
using namespace VGE::ResourceTest;
using FilesTest::Cat;
using FilesTest::Head;
using FilesTest::PutU32;

namespace {

std::vector<uint8_t> U32( uint32_t v ) {
	std::vector<uint8_t> out;
	PutU32( out, v );
	return out;
}

// The leading count is in characters, not bytes, and each character is stored low byte first:
// "abc" takes 4 + 6 = 10 bytes. A zero high byte is right for ASCII alone.
std::vector<uint8_t> Utf16( const std::string &ascii ) {
	std::vector<uint8_t> out = U32( static_cast<uint32_t>( ascii.size() ) );
	for ( char c : ascii ) {
		out.push_back( static_cast<uint8_t>( c ) );
		out.push_back( 0 );
	}
	return out;
}

// An entry's sequence as a shader writes it: type, source, code (empty payload without), end.
std::vector<uint8_t> EntryBytes( int32_t type, const std::string &source, const std::vector<uint8_t> &code ) {
	const std::vector<uint8_t> text = Utf16( source );
	std::vector<uint8_t> codeChunk;
	// Code is stored behind its own byte count, so three bytes of code make a chunk of 4 + 3 = 7.
	// Without code the chunk is still present but has no payload, not even a count of zero.
	if ( !code.empty() ) {
		codeChunk = Cat( { U32( static_cast<uint32_t>( code.size() ) ), code } );
	}
	return Cat( { Head( 1, 4 ), U32( static_cast<uint32_t>( type ) ), Head( 2, text.size() ), text, Head( 3, codeChunk.size() ), codeChunk,
		Head( 0, 0 ) } );
}

VShaderObj::Code MakeCode( const std::vector<uint8_t> &bytes ) {
	VShaderObj::Code code = VShaderObj::Code::Allocate( static_cast<uint32_t>( bytes.size() ) );
	std::memcpy( code.Get(), bytes.data(), bytes.size() );
	return code;
}

// Returns an empty string when the shader holds no code, so tests can compare both cases as text.
std::string CodeText( VShaderObj &shader ) {
	uint32_t size = 0;
	VShaderObj::Code code;
	shader.GetCompiledCode( size, code );
	return code.IsEmpty() ? std::string() : std::string( reinterpret_cast<const char *>( code.Get() ), size );
}

class Shaders : public ResourceFixture {
protected:
	// The caller has to keep the returned reference: the pack closes its file when the last one
	// goes. The folder is made first because the pack file is created in it.
	VStrongRef<VShaderObjPack> NewPack( const char *path = "/data/Shaders/test.shp" ) {
		std::filesystem::create_directories( RootPath( "/data/Shaders" ) );
		return world->CreateShaderObjPack( VString( path ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
	}
	VStrongRef<VShaderObj> NewShader( const VStrongRef<VShaderObjPack> &pack, const char *name ) {
		return VStrongRef<VShaderObj>( pack->CreateEntryObject( VString( name ), VStrongRef<VATDataPackVFile>() ) );
	}
	// The entry's bytes as they stand in the pack file.
	std::vector<uint8_t> StoredEntry( const VStrongRef<VShaderObj> &shader, const char *path = "/data/Shaders/test.shp" ) {
		// Reads the file from disk rather than through the pack, and asks the entry for its place
		// on every call, since a save may move or resize it. An entry reaching past the end of the
		// file gives an empty result, which then fails the comparison instead of reading out of
		// range.
		const std::vector<uint8_t> file = FilesTest::ReadAll( RootPath( path ) );
		const VStrongRef<VATDataPackFile> node = shader->GetEntry();
		const uint64_t at = node->GetDataOffset(), size = node->GetDataSize();
		if ( at + size > file.size() ) {
			return {};
		}
		return std::vector<uint8_t>( file.begin() + at, file.begin() + at + size );
	}
};

TEST_F( Shaders, EntriesAreWrittenByteExactWithAndWithoutCode ) {
	const VStrongRef<VShaderObjPack> pack = NewPack();
	ASSERT_TRUE( pack.IsValid() );
	const VStrongRef<VShaderObj> shader = NewShader( pack, "rock_dx11_mesh.hs" );
	ASSERT_TRUE( shader.IsValid() );
	EXPECT_EQ( StoredEntry( shader ), EntryBytes( 0, "", {} ) ); // a new entry's first data

	control.refuse = true; // no stage caches code meanwhile
	shader->SetShaderType( VShaderObj::Type_HLSL_HS );
	shader->SetSource( VString( "abc" ) );
	// Both changes above set the stages to work, so the save waits until they are done.
	ASSERT_TRUE( SettleAll( *shader ) );
	ASSERT_TRUE( shader->SaveToPack() );
	EXPECT_EQ( testing::PrintToString( StoredEntry( shader ) ), testing::PrintToString( EntryBytes( 11, "abc", {} ) ) );

	// Set after type and source, because changing either of them drops the code. Storing code
	// alone leaves both as they are, so the entry keeps type 11 and "abc".
	shader->SetCompiledCode( 3, MakeCode( { 7, 8, 9 } ) );
	ASSERT_TRUE( shader->SaveToPack() );
	EXPECT_EQ( StoredEntry( shader ), EntryBytes( 11, "abc", { 7, 8, 9 } ) );

	// Saving to a null file is refused with an answer.
	EXPECT_FALSE( shader->Save( VStrongRef<VFile>() ) );
}

// Entry sequences read through a memory file: order, unknown chunks, absurd code counts.
TEST_F( Shaders, ReadingTakesChunksInAnyOrderAndRefusesHugeCode ) {
	const VStrongRef<VShaderObjPack> pack = NewPack();
	const VStrongRef<VShaderObj> shader = NewShader( pack, "a.vs" );
	control.refuse = true; // no stage caches code meanwhile
	const std::vector<uint8_t> text = Utf16( "src" );
	const std::vector<uint8_t> code = Cat( { U32( 2 ), { 0x41, 0x42 } } );
	// The last three fields are what the shader must hold after the load, also when it fails:
	// chunks read before the bad one keep their effect, so the huge count still leaves type 11.
	// Each load starts from cleared values: "code cut short" has no type chunk and expects 0,
	// although the case before left 11. A code count larger than its chunk is refused, such as 9
	// with two bytes following, and unknown chunk 77 is skipped by its size.
	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
		bool ok;
		int32_t type;
		std::string source;
		std::string code;
	} cases[] = {
		{ "2, unknown, 1, 3",
			Cat( { Head( 2, text.size() ), text, Head( 77, 3 ), { 1, 2, 3 }, Head( 1, 4 ), U32( 14 ), Head( 3, code.size() ), code,
				Head( 0, 0 ) } ),
			true, 14, "src", "AB" },
		{ "a later chunk wins", Cat( { Head( 1, 4 ), U32( 10 ), Head( 1, 4 ), U32( 13 ), Head( 0, 0 ) } ), true, 13, "", "" },
		{ "empty code chunk", Cat( { Head( 1, 4 ), U32( 12 ), Head( 3, 0 ), Head( 0, 0 ) } ), true, 12, "", "" },
		{ "huge code count", Cat( { Head( 1, 4 ), U32( 11 ), Head( 3, 8 ), U32( 0x10000000 ), U32( 0 ), Head( 0, 0 ) } ), false, 11, "",
			"" },
		{ "code cut short", Cat( { Head( 2, text.size() ), text, Head( 3, 6 ), U32( 9 ), { 1, 2 }, Head( 0, 0 ) } ), false, 0, "src", "" },
	};
	for ( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		// Old code is put in before each load, so an empty result proves that the load removed it.
		shader->SetCompiledCode( 2, MakeCode( { 1, 1 } ) );
		FilesTest::MemFile *mem = nullptr;
		const VStrongRef<VFile> file = FilesTest::Mem( mem, c.bytes );
		EXPECT_EQ( shader->Load( file ), c.ok );
		EXPECT_EQ( shader->GetShaderType(), c.type );
		EXPECT_EQ( Utf8( shader->GetSource() ), c.source );
		EXPECT_EQ( CodeText( *shader ), c.code );
	}
}

TEST_F( Shaders, ChangesClearTheCodeAndNotifyButStoringCodeDoesNot ) {
	const VStrongRef<VShaderObjPack> pack = NewPack();
	const VStrongRef<VShaderObj> shader = NewShader( pack, "a.fs" );
	shader->SetShaderType( VShaderObj::Type_HLSL_FS );
	shader->SetSource( VString( "ok" ) );
	ASSERT_TRUE( SettleAll( *shader ) );
	EXPECT_EQ( shader->GetCompileState(), VShaderObj::Compile_Finished );
	EXPECT_EQ( CodeText( *shader ), "code:ok" );
	steps.Take();

	shader->SetCompiledCode( 3, MakeCode( { 1, 2, 3 } ) ); // no notice, state untouched
	ASSERT_TRUE( SettleAll( *shader ) );
	// No stage was asked again, which is what separates storing code from changing the shader.
	EXPECT_EQ( steps.Count( "PreRegister" ) + steps.Count( "Compile" ) + steps.Count( "Stage" ), 0u );
	EXPECT_EQ( shader->GetCompileState(), VShaderObj::Compile_Finished );

	// The count is taken here instead of assumed: whether the type change above got its own
	// compile before the source followed depends on the workers.
	const int compiles = control.compiles.load();
	shader->SetSource( shader->GetSource() ); // the same text still counts as a change
	ASSERT_TRUE( SettleAll( *shader ) );
	EXPECT_EQ( control.compiles.load(), compiles + 1 );
	// The three bytes stored by hand are gone, replaced by the result of the new compile.
	EXPECT_EQ( CodeText( *shader ), "code:ok" );
}

// Two contexts prepare their stages of one shader at once: one compiles (held inside the
// compile), the other answers "not ready" and takes the cached code afterwards; the code
// reaches the pack file. A failed compile is not repeated until the source changes.
TEST_F( Shaders, CompileProtocolCompilesOnceAndSharesTheCode ) {
	const VStrongRef<VShaderObjPack> pack = NewPack();
	const VStrongRef<VShaderObj> shader = NewShader( pack, "rock_dx11_mesh.vs" );
	std::latch entered( 1 );
	std::latch release( 1 );
	std::atomic<bool> held{ false };
	control.gate = [&] {
		// Only the first compile is held; later ones pass straight through. The exchange also
		// keeps the latch from being counted down below zero.
		if ( !held.exchange( true ) ) {
			entered.count_down();
			release.wait();
		}
	};
	shader->SetShaderType( VShaderObj::Type_HLSL_VS ); // prepared with an empty source: held
	entered.wait();
	// The compiling stage is still held, so the first answer in the log comes from the other
	// context.
	ASSERT_TRUE( RunUntil( [&] { return steps.Count( "Stage ctx" ) >= 1; } ) );
	EXPECT_GE( steps.Count( "Stage ctx" ), 1u );
	const std::vector<std::string> early = steps.Take();
	// The answer is the last character of a "Stage" line, and 1 is the "not ready" one.
	EXPECT_NE(
		std::find_if( early.begin(), early.end(), []( const std::string &s ) { return s.rfind( "Stage ", 0 ) == 0 && s.back() == '1'; } ),
		early.end() );
	release.count_down();
	ASSERT_TRUE( SettleAll( *shader ) );
	// Cleared only after everything has settled: a compile in flight would read the function while
	// it is being replaced. It also refers to the latches of this test.
	control.gate = nullptr;
	EXPECT_EQ( control.compiles.load(), 1 );

	// the fresh source compiles once and lands in the pack entry
	shader->SetSource( VString( "float4 main()" ) );
	ASSERT_TRUE( SettleAll( *shader ) );
	EXPECT_EQ( control.compiles.load(), 2 );
	// Both contexts built equally often, although one of them compiled. The second build used the
	// shared code.
	EXPECT_EQ( steps.Count( "Build ctx1" ), steps.Count( "Build ctx2" ) );
	const std::string code = "code:float4 main()";
	// Type 10, the 13 characters of the source and 18 bytes of code, written without any
	// SaveToPack call in this test.
	EXPECT_EQ( StoredEntry( shader ), EntryBytes( 10, "float4 main()", std::vector<uint8_t>( code.begin(), code.end() ) ) );

	// a failure stays a failure until the next change
	shader->SetSource( VString( "bad" ) );
	ASSERT_TRUE( SettleAll( *shader ) );
	EXPECT_EQ( control.compiles.load(), 3 );
	// Finished means that the compile has ended, not that it succeeded; the missing code below is
	// what tells the failure.
	EXPECT_EQ( shader->GetCompileState(), VShaderObj::Compile_Finished );
	for ( const VStrongRef<RecordingContext> &context : { first, second } ) {
		context->CreateRenderingObjFor( shader ); // asks for registration again
	}
	ASSERT_TRUE( SettleAll( *shader ) );
	// Asking for the objects again prepares the stages again, but the remembered failure answers
	// them without another compile.
	EXPECT_EQ( control.compiles.load(), 3 );
	EXPECT_EQ( CodeText( *shader ), "" );
	shader->SetSource( VString( "good" ) );
	ASSERT_TRUE( SettleAll( *shader ) );
	EXPECT_EQ( control.compiles.load(), 4 );
}

// A new context finds the code in the shader read back from the pack: it builds, never compiles.
TEST_F( Shaders, CachedCodeFromThePackIsUsedWithoutCompiling ) {
	int compiled = 0;
	{
		// The scope drops the pack and the shader, so that the load below has to take everything
		// from the file.
		const VStrongRef<VShaderObjPack> pack = NewPack();
		const VStrongRef<VShaderObj> shader = NewShader( pack, "a.ps" );
		// the type alone starts a compile of the empty source; whether a worker gets to it
		// before the source changes depends on the machine, so it settles first
		shader->SetShaderType( VShaderObj::Type_HLSL_FS );
		ASSERT_TRUE( SettleAll( *shader ) );
		const int typed = control.compiles.load();
		shader->SetSource( VString( "x" ) );
		ASSERT_TRUE( SettleAll( *shader ) );
		compiled = control.compiles.load();
		ASSERT_EQ( compiled, typed + 1 );
	}
	const VStrongRef<VShaderObjPack> pack =
		world->LoadShaderObjPack( VString( "/data/Shaders/test.shp" ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() );
	ASSERT_TRUE( pack.IsValid() );
	const VStrongRef<VShaderObj> shader( pack->FindEntryObject( VString( "a.ps" ), VStrongRef<VATDataPackVFile>() ) );
	ASSERT_TRUE( shader.IsValid() );
	ASSERT_TRUE( SettleAll( *shader ) );
	// No compile was added, so the code checked next can only have come from the entry.
	EXPECT_EQ( control.compiles.load(), compiled );
	EXPECT_EQ( CodeText( *shader ), "code:x" );
	EXPECT_GE( steps.Count( "Build ctx" ), 2u );
}

// The same text set again compiles to the code its entry holds: the pack file stays byte for byte
// as it was, however often; a changed text still writes its new code.
TEST_F( Shaders, CodeTheEntryHoldsIsNotWrittenAgain ) {
	const VStrongRef<VShaderObjPack> pack = NewPack();
	const VStrongRef<VShaderObj> shader = NewShader( pack, "b.vs" );
	shader->SetShaderType( VShaderObj::Type_HLSL_VS );
	ASSERT_TRUE( SettleAll( *shader ) );
	shader->SetSource( VString( "y" ) );
	ASSERT_TRUE( SettleAll( *shader ) );
	// The whole file is kept, not just the entry: an entry written again with equal bytes could
	// still land elsewhere or change other parts of the file.
	const std::vector<uint8_t> stored = FilesTest::ReadAll( RootPath( "/data/Shaders/test.shp" ) );
	ASSERT_EQ( StoredEntry( shader ), EntryBytes( 10, "y", { 'c', 'o', 'd', 'e', ':', 'y' } ) );
	const int compiles = control.compiles.load();
	for ( int again = 1; again <= 2; ++again ) {
		shader->SetSource( VString( "y" ) );
		ASSERT_TRUE( SettleAll( *shader ) );
		// Setting the source drops the code even if the text is equal, so each pass adds one
		// compile. Skipping the write is decided after the compile, not instead of it.
		EXPECT_EQ( control.compiles.load(), compiles + again );
		EXPECT_EQ( CodeText( *shader ), "code:y" );
		EXPECT_EQ( FilesTest::ReadAll( RootPath( "/data/Shaders/test.shp" ) ), stored ) << "set again " << again << " time(s)";
	}
	shader->SetSource( VString( "z" ) );
	ASSERT_TRUE( SettleAll( *shader ) );
	EXPECT_EQ( StoredEntry( shader ), EntryBytes( 10, "z", { 'c', 'o', 'd', 'e', ':', 'z' } ) );
}

// Four stages on four workers, while the main thread saves the pack again and again.
TEST_F( Shaders, FourStagesOnFourWorkersCompileOnceWhileThePackIsSaved ) {
	// With the fixture's two contexts this makes four stages, one for each worker.
	const VStrongRef<RecordingContext> third = MakeContext( false );
	const VStrongRef<RecordingContext> fourth = MakeContext( false );
	const VStrongRef<VShaderObjPack> pack = NewPack();
	const VStrongRef<VShaderObj> shader = NewShader( pack, "c.gs" );
	for ( int round = 0; round < 20; ++round ) {
		shader->SetSource( VString( ( "round " + std::to_string( round ) ).c_str() ) );
		// These saves run on the main thread while the workers may be compiling and storing code
		// in the same pack.
		for ( int i = 0; i < 5; ++i ) {
			EXPECT_TRUE( pack->Save() );
		}
		// Each round must finish before the next source is set. A source replaced before its
		// compile would be skipped, and the total below would fall short of 20.
		ASSERT_TRUE( RunUntil( [&] {
			return world->GetMainTaskCount() == 0 && world->GetWorkerTaskCount() == 0 && steps.Count( "Stage" ) > 0 &&
				   shader->GetCompileState() == VShaderObj::Compile_Finished;
		} ) );
	}
	ASSERT_TRUE( SettleAll( *shader ) );
	// One compile per round, although four stages wanted the code each time.
	EXPECT_EQ( control.compiles.load(), 20 );
	EXPECT_EQ( CodeText( *shader ), "code:round 19" );
	// The fixture's TearDown releases its own two contexts and knows nothing of these.
	renderer->ReleaseRenderingContext( VRenderer::ContextRef( fourth ) );
	renderer->ReleaseRenderingContext( VRenderer::ContextRef( third ) );
}

// ---------------------------------------------------------------------------------------------
// Packs and their registry

using ShaderEvents = ResourceTest::PackEvents<VShaderObjPack, VShaderObjFile>;

TEST_F( Shaders, PacksAnnounceTheirEntriesAndTheirEnd ) {
	ShaderEvents events;
	// Connected before the pack is made, or its "pack added" event would be missed.
	events.Connect( *world );
	VStrongRef<VShaderObjPack> pack = NewPack();
	ASSERT_TRUE( pack.IsValid() );
	// An empty parent puts the entry at the top level, which the recorder shows as "-".
	const VStrongRef<VATDataPackFile> folder = pack->AddEntry( VString( "folder" ), VStrongRef<VATDataPackFile>() );
	const VStrongRef<VATDataPackFile> inner = pack->AddEntry( VString( "x.vs" ), folder );
	world->Update();
	EXPECT_EQ( events.seen, ( std::vector<std::string>{ "pack added /data/Shaders/test.shp", "add /data/Shaders/test.shp - folder",
								"add /data/Shaders/test.shp folder x.vs" } ) );
	events.seen.clear();

	pack->RenameEntry( inner, VString( "y.vs" ) );
	// The local reference keeps the removed node alive, so the recorder can still lock it and read
	// its name. The name is already the new one.
	pack->RemoveEntry( inner );
	world->Update();
	EXPECT_EQ( events.seen, ( std::vector<std::string>{ "rename y.vs", "remove y.vs" } ) );
	events.seen.clear();

	pack.Release();
	world->Update();
	EXPECT_EQ( events.seen, ( std::vector<std::string>{ "pack removed /data/Shaders/test.shp" } ) );
	EXPECT_EQ( log.Count( 3, "still opened" ), 0u );
}

TEST_F( Shaders, APackOutlivingItsWorldAnnouncesNothingAndClosesItsFile ) {
	VStrongRef<VShaderObjPack> pack = NewPack();
	ASSERT_TRUE( pack->IsOpen() );
	EXPECT_EQ( Utf8( pack->ResolvePath( VString( "/data/Helpers/Helpers.shp" ) ) ), RootPath( "/data/Helpers/Helpers.shp" ) );
	// Ends the world while the pack is still held. From then on the pack has no root folder to
	// resolve against, so the same path gives an empty string.
	TearDown();
	EXPECT_EQ( Utf8( pack->ResolvePath( VString( "/data/Helpers/Helpers.shp" ) ) ), "" );
	// Starts the log again, so that a complaint made while the pack is released would be counted
	// below.
	WorldTest::CoreLogFixture::SetUp();
	pack.Release();
	EXPECT_EQ( log.Count( 3, "still opened" ), 0u );
	RebuildForTearDown();
}

TEST_F( Shaders, ThePackRegistryKeepsOnlyPacksThatOpened ) {
	std::filesystem::create_directories( RootPath( "/data/Shaders" ) );
	std::atomic<int> emptyCompletions{ 0 };
	// Counts completions that bring no pack; one that brings a pack adds 0. The counter is atomic
	// because the last request below completes on a worker.
	const VWorld::ShaderPackCompletion note( [&]( VStrongRef<VShaderObjPack> pack ) { emptyCompletions += !pack.IsValid(); } );
	EXPECT_FALSE( world->LoadShaderObjPack( VString( "/data/Shaders/late.shp" ), LoadFlag_KeepPresent, note ).IsValid() );
	// The synchronous load has called its completion before returning, so no waiting is needed.
	EXPECT_EQ( emptyCompletions.load(), 1 );
	// A failed load leaves no entry behind. That is what lets a later request for the same path
	// try the file again.
	EXPECT_EQ( world->GetRegistry<VShaderObjPack>().GetEntryCount(), 0u );

	// a file of another pack kind is refused
	FilesTest::WriteAll( RootPath( "/data/Shaders/other.shp" ), Cat( { { 'V', 'L', '.', 'M', 'P' }, Head( 21, 21 ) } ) );
	EXPECT_FALSE(
		world->LoadShaderObjPack( VString( "/data/Shaders/other.shp" ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() ).IsValid() );

	// once the file exists the next request opens it
	ASSERT_TRUE( NewPack( "/data/Shaders/made.shp" ).IsValid() );
	// The pack made in the line above was a temporary and is gone by now, so its file is closed
	// before it is renamed.
	std::filesystem::rename( RootPath( "/data/Shaders/made.shp" ), RootPath( "/data/Shaders/late.shp" ) );
	const VStrongRef<VShaderObjPack> pack = world->LoadShaderObjPack( VString( "/data/Shaders/late.shp" ), LoadFlag_KeepPresent, note );
	ASSERT_TRUE( pack.IsValid() );
	EXPECT_TRUE( pack->IsOpen() );
	EXPECT_EQ( emptyCompletions.load(), 1 );

	// an asynchronous request of a missing pack completes empty on a worker
	std::latch done( 1 );
	world->RequestShaderPack(
		VString( "/data/Shaders/none.shp" ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion( [&]( VStrongRef<VShaderObjPack> p ) {
			// The count has to change before the latch opens, since the main thread reads it as
			// soon as the wait returns.
			emptyCompletions += !p.IsValid();
			done.count_down();
		} ) );
	done.wait();
	EXPECT_EQ( emptyCompletions.load(), 2 );
	// keys outside the data folder are refused
	EXPECT_FALSE( world->LoadShaderObjPack( VString( "/data/../x.shp" ), LoadFlag_KeepPresent, VWorld::ShaderPackCompletion() ).IsValid() );
}

} // namespace
