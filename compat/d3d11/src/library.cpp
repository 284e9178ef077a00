// The layer's answers to the platform loader, and small accessors for tests and tools.
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "d3dgl.h"
#include "objects.h"

namespace d3dgl {
namespace {

// Reports whether the layer can answer for a named system DLL, and holds the switches and logs
// through which tests steer and watch it. A test arms a failure or turns on a log; the layer's
// functions then use up that failure or append a record. Forced library failures have their own
// mutex, while the other seam data sits behind gSeamMutex. The two atomic flags can be read
// without that lock, so the recorders test them again once they hold it. Library names are
// compared in ASCII lower case.
std::u16string Lower( const char16_t *name ) {
	std::u16string s;
	for ( const char16_t *p = name; *p; ++p )
		s.push_back( ( *p >= u'A' && *p <= u'Z' ) ? static_cast<char16_t>( *p + 32 ) : *p );
	return s;
}

std::mutex gFailMutex;
// Built on first use. Callers hold gFailMutex while they touch the returned set.
std::set<std::u16string> &FailingNames() {
	static std::set<std::u16string> names;
	return names;
}

} // namespace

bool LayerLibraryAvailable( const char16_t *name ) {
	if ( !name )
		return false;
	const std::u16string lower = Lower( name );
	{
		// The lock ends with this block, so it is not held while EnsureGl() runs. A forced failure
		// is looked up first and therefore also hides the compiler, which needs no GL.
		std::lock_guard<std::mutex> lock( gFailMutex );
		if ( FailingNames().count( lower ) )
			return false;
	}
	// The HLSL compiler is linked into the layer; the others need the GL context.
	if ( lower == u"d3dcompiler_43.dll" )
		return true;
	if ( lower == u"dxgi.dll" || lower == u"d3d11.dll" || lower == u"d3dx11_43.dll" )
		return EnsureGl();
	return false;
}

void SetLibraryFailureForTest( const char16_t *name, bool fail ) {
	if ( !name )
		return;
	std::lock_guard<std::mutex> lock( gFailMutex );
	if ( fail )
		FailingNames().insert( Lower( name ) );
	else
		FailingNames().erase( Lower( name ) );
}

// Gives 0 for null, for a buffer and for a staging texture, which has no GL object.
unsigned TextureName( ID3D11Resource *resource ) {
	Texture2D *texture = AsTexture( resource );
	return texture ? texture->name : 0;
}

const char *LastErrorMessage() {
	// The pointer leads into the string behind LastError(), so copy the text before another
	// failure replaces it.
	return LastError().c_str();
}

// ---------------------------------------------------------------------------------------------
// Test seams
// ---------------------------------------------------------------------------------------------
namespace {

std::mutex gSeamMutex;
std::set<D3D_DRIVER_TYPE> gFailingDrivers;
// Pending failures per kind, indexed by enum value. StagingTexture2D must stay the highest
// CreateKind, or a later kind would index past the end.
std::array<int, static_cast<size_t>( CreateKind::StagingTexture2D ) + 1> gCreateFailures{};
std::deque<HRESULT> gPresentFailures;
// Indexed directly by D3D11_MAP, whose values start at 1, so element 0 stays unused.
std::array<int, D3D11_MAP_WRITE_NO_OVERWRITE + 1> gMapFailures{};
std::vector<std::string> gCallLog;
std::vector<DrawProbe> gDrawProbes;
bool gDeviceLevelLogOn = false;
std::vector<D3D_FEATURE_LEVEL> gDeviceLevels;

} // namespace

std::atomic<bool> gCallLogOn{ false };
std::atomic<bool> gDrawProbeOn{ false };

void SetDriverFailureForTest( D3D_DRIVER_TYPE type, bool fail ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	if ( fail )
		gFailingDrivers.insert( type );
	else
		gFailingDrivers.erase( type );
}

void SetDeviceLevelLogForTest( bool on ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	gDeviceLevelLogOn = on;
	// Switching in either direction empties the list, so read the levels before turning the log
	// off.
	gDeviceLevels.clear();
}

std::vector<D3D_FEATURE_LEVEL> DeviceLevelsForTest() {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	return gDeviceLevels;
}

void RecordDeviceLevelForTest( D3D_FEATURE_LEVEL level ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	if ( gDeviceLevelLogOn )
		gDeviceLevels.push_back( level );
}

bool DriverFailsForTest( D3D_DRIVER_TYPE type ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	return gFailingDrivers.count( type ) != 0;
}

void FailNextCreateForTest( CreateKind kind ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	++gCreateFailures[static_cast<size_t>( kind )];
}

// Also drops queued Present and Map failures, but leaves forced driver failures in place.
void ClearCreateFailuresForTest() {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	gCreateFailures.fill( 0 );
	gPresentFailures.clear();
	gMapFailures.fill( 0 );
}

void FailNextPresentForTest( HRESULT result ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	gPresentFailures.push_back( result );
}

// Queued results come out in the order they were added, one per call. The result pointer is
// written without a null test.
bool PresentFailsForTest( HRESULT *result ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	if ( gPresentFailures.empty() )
		return false;
	*result = gPresentFailures.front();
	gPresentFailures.pop_front();
	SetLastError( "Present failed on purpose (test seam)" );
	return true;
}

void FailNextMapForTest( D3D11_MAP type ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	if ( type >= D3D11_MAP_READ && type <= D3D11_MAP_WRITE_NO_OVERWRITE )
		++gMapFailures[type];
}

bool MapFailsForTest( D3D11_MAP type ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	if ( type < D3D11_MAP_READ || type > D3D11_MAP_WRITE_NO_OVERWRITE || gMapFailures[type] == 0 )
		return false;
	--gMapFailures[type];
	SetLastError( "Map failed on purpose (test seam)" );
	return true;
}

void SetDrawProbeForTest( bool on ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	gDrawProbes.clear();
	// Changed under the mutex, so a recorder that saw the old value cannot append after the list
	// was cleared.
	gDrawProbeOn.store( on, std::memory_order_relaxed );
}

bool DrawProbeForTest( DrawProbe *last ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	if ( gDrawProbes.empty() )
		return false;
	// A null pointer merely asks whether a draw has been recorded.
	if ( last )
		*last = gDrawProbes.back();
	return true;
}

std::vector<DrawProbe> DrawProbesForTest() {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	return gDrawProbes;
}

void RecordDrawProbe( const DrawProbe &probe ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	if ( gDrawProbeOn.load( std::memory_order_relaxed ) )
		gDrawProbes.push_back( probe );
}

bool CreateFailsForTest( CreateKind kind ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	int &pending = gCreateFailures[static_cast<size_t>( kind )];
	if ( pending == 0 )
		return false;
	--pending;
	SetLastError( "creation failed on purpose (test seam)" );
	return true;
}

void SetCallLogForTest( bool on ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	gCallLog.clear();
	gCallLogOn.store( on, std::memory_order_relaxed );
}

std::vector<std::string> CallLogForTest() {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	return gCallLog;
}

void RecordCall( const char *prefix, const char *name ) {
	std::lock_guard<std::mutex> lock( gSeamMutex );
	// LogCall tested the flag without the lock; this second test keeps a late call out of a log
	// that was just switched off.
	if ( gCallLogOn.load( std::memory_order_relaxed ) )
		gCallLog.push_back( std::string( prefix ) + name );
}

} // namespace d3dgl
