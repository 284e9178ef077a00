// Process-wide location tables: the same semantic always gets the same GL location, so any
// vertex shader links with any pixel shader (and any input layout fits any vertex shader)
// without rewriting either.
#include <map>
#include <mutex>
#include <utility>

#include "shader/translate.h"

namespace d3dgl {
namespace {

struct Table {
	explicit Table( int first ) : next( first ) {}
	std::mutex lock;
	std::map<std::pair<std::string, uint32_t>, int> locations;
	int next;
};

// Texture coordinates are pre-assigned to locations 0-15 so that a matrix or array passed in
// TEXCOORDn..n+k always finds its locations free and consecutive.
constexpr uint32_t kTexcoordLocations = 16;
constexpr int kFixedAttributes = 8;
constexpr int kMaxAttributes = 16;

int Allocate( Table &t, const std::string &name, uint32_t index, uint32_t count, int limit ) {
	std::lock_guard<std::mutex> guard( t.lock );
	auto first = t.locations.find( { name, index } );
	if ( first != t.locations.end() ) {
		for ( uint32_t i = 1; i < count; ++i ) {
			auto more = t.locations.find( { name, index + i } );
			if ( more == t.locations.end() || more->second != first->second + static_cast<int>( i ) )
				return -1;
		}
		return first->second;
	}
	for ( uint32_t i = 1; i < count; ++i )
		if ( t.locations.count( { name, index + i } ) )
			return -1;
	if ( t.next + static_cast<int>( count ) > limit )
		return -1;
	int at = t.next;
	for ( uint32_t i = 0; i < count; ++i )
		t.locations[{ name, index + i }] = at + static_cast<int>( i );
	t.next += static_cast<int>( count );
	return at;
}

} // namespace

int VertexAttribLocation( const std::string &semanticName, uint32_t semanticIndex, uint32_t count ) {
	if ( count == 0 || count > static_cast<uint32_t>( kMaxAttributes ) )
		return -1;
	static const char *kFixed[kFixedAttributes] = { "VERTEX", "NORMAL", "TVERTEX", "CVERTEX", "TANGENT", "BINORMAL", "BONE_INDICE",
		"BONE_WEIGHT" };
	if ( semanticIndex == 0 && count == 1 )
		for ( int i = 0; i < kFixedAttributes; ++i )
			if ( semanticName == kFixed[i] )
				return i;
	static Table table( kFixedAttributes );
	return Allocate( table, semanticName, semanticIndex, count, kMaxAttributes );
}

int VaryingLocation( const std::string &semanticName, uint32_t semanticIndex, uint32_t count ) {
	if ( count == 0 || count > kMaxVaryingLocations )
		return -1;
	if ( semanticName == "TEXCOORD" && semanticIndex + count <= kTexcoordLocations )
		return static_cast<int>( semanticIndex );
	static Table table( static_cast<int>( kTexcoordLocations ) );
	return Allocate( table, semanticName, semanticIndex, count, static_cast<int>( kMaxVaryingLocations ) );
}

} // namespace d3dgl
