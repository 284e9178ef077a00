#include "engine/render/vrenderlist.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "engine/scene/vcameraobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vspotlightobj.h"

namespace VGE {

namespace {

// The shadow map's projection: a square frustum of 75 degrees from 0.1 to 10000.
constexpr float kShadowHalfAngle = 0.6544984579086304f;
constexpr float kShadowNear = 0.1f;
constexpr float kShadowFar = 10000.0f;
// Below this the light shines along z, where the cross product with z gives no side vector.
constexpr float kParallelToZ = 1e-6f;

// The light's matrices, or false when it casts no shadow. The view looks from the light's
// position along its direction; its x axis is level (across the direction and world z, or
// world y for a light along z) and its y axis is square to both, so the frustum's centre is
// the light's direction. (With world z itself as the y axis, a light that looks down far
// enough sees the ground below its frustum and nothing gets a shadow.)
bool MakeShadowEntry( VDirectionalLightObj &light, VRenderList::ShadowEntry &entry ) {
	if ( ( light.GetLightFlags() & VLightObj::CastsShadows ) == 0 ) {
		return false;
	}
	const float s = kShadowNear * std::tan( kShadowHalfAngle );
	entry.projection.SetIdentity();
	entry.projection.Frustum( -s, s, -s, s, kShadowNear, kShadowFar );

	const VVector4nrf position = light.GetWorldPosition();
	const VVector3nrf d = light.GetWorldDirection().Normalized();
	VVector3nrf side = d.Cross( VVector3nrf( 0.0f, 0.0f, 1.0f ) );
	if ( side.Length() < kParallelToZ ) {
		side = d.Cross( VVector3nrf( 0.0f, 1.0f, 0.0f ) );
	}
	side = side.Normalized();
	const VVector3nrf up = side.Cross( d );
	VMatrixT4nrf rotation;
	for ( int row = 0; row < 3; ++row ) {
		rotation[4 * row + 0] = side[row];
		rotation[4 * row + 1] = up[row];
		rotation[4 * row + 2] = -d[row];
		rotation[4 * row + 3] = 0.0f;
	}
	VMatrixT4nrf translation;
	translation[12] = -position.x;
	translation[13] = -position.y;
	translation[14] = -position.z;
	translation[15] = position.w;
	entry.view.SetIdentity();
	entry.view.MultiplyInPlace( rotation );
	entry.view.MultiplyInPlace( translation );
	return true;
}

bool IsClass( const VStrongRef<VBasicObj> &object, uint64_t classId ) {
	return object.IsValid() && object->GetClassId() == classId;
}

// A distance as an unsigned key in the same order; NaN counts as minus infinity, both zeros alike.
uint32_t OrderKey( float distance ) {
	if ( std::isnan( distance ) ) {
		distance = -INFINITY;
	}
	const uint32_t bits = std::bit_cast<uint32_t>( distance == 0.0f ? 0.0f : distance );
	return ( bits & 0x80000000u ) != 0 ? ~bits : bits | 0x80000000u;
}

// Sorts keys of {distance key, position} by their distance key, stably (least significant byte
// first), so equal distances stay in position order. A pass where every key shares the byte is
// skipped.
void SortByDistanceKey( std::vector<uint64_t> &keys ) {
	std::vector<uint64_t> spare( keys.size() );
	for ( int shift = 32; shift < 64; shift += 8 ) {
		size_t counts[256] = {};
		for ( const uint64_t key : keys ) {
			++counts[( key >> shift ) & 0xFF];
		}
		if ( counts[( keys.front() >> shift ) & 0xFF] == keys.size() ) {
			continue;
		}
		size_t start = 0;
		for ( size_t &count : counts ) {
			const size_t n = count;
			count = start;
			start += n;
		}
		for ( const uint64_t key : keys ) {
			spare[counts[( key >> shift ) & 0xFF]++] = key;
		}
		keys.swap( spare );
	}
}

} // namespace

void VRenderList::Reset( const VMatrixT4nrf &newProjection ) {
	projection = newProjection;
	meshes.Clear();
	transparentMeshes.Clear();
	lights.Clear();
	shadowLights.Clear();
}

// The same order as inserting each entry in turn after every entry of a distance less or equal:
// the batch is sorted by distance, stably (as integer keys, not the entries), then merged in
// one pass.
void VRenderList::InsertMeshes( std::vector<Entry> &entries, bool transparent ) {
	std::vector<uint64_t> order( entries.size() );
	for ( size_t i = 0; i < entries.size(); ++i ) {
		order[i] = static_cast<uint64_t>( OrderKey( entries[i].distance ) ) << 32 | i;
	}
	if ( order.empty() ) {
		return;
	}
	SortByDistanceKey( order );
	VList<Entry> &list = transparent ? transparentMeshes : meshes;
	VList<Entry>::Node *next = list.GetFirst();
	for ( const uint64_t key : order ) {
		while ( next != nullptr && OrderKey( next->value.distance ) <= key >> 32 ) {
			next = next->next;
		}
		Entry &entry = entries[key & 0xFFFFFFFFu];
		entry.tag = transparent ? 0 : 1;
		list.InsertBefore( next, std::move( entry ) );
	}
	entries.clear();
}

void VRenderList::AddLight( VStrongRef<VBasicObj> light ) {
	lights.PushBack( Entry{ 0, 0.0f, std::move( light ) } );
}

VBoundingBox VRenderList::GetBounds() const {
	VBoundingBox bounds;
	for ( const VList<Entry> *list : { &meshes, &transparentMeshes } ) {
		for ( VList<Entry>::Node *node = list->GetFirst(); node != nullptr; node = node->next ) {
			bounds.Merge( node->value.object->GetBoundingBox() );
		}
	}
	return bounds;
}

// Directional lights come first: the first one that casts shadows wins; only without one is
// an omni or spot light taken.
const VList<VRenderList::ShadowEntry> &VRenderList::FindShadowLight( VStrongRef<VCameraObj> camera ) {
	camera.Release();
	shadowLights.Clear();
	const uint64_t passes[2][2] = { { VDirectionalLightObj::ClassId(), VDirectionalLightObj::ClassId() },
		{ VOmniLightObj::ClassId(), VSpotLightObj::ClassId() } };
	for ( const uint64_t *classes : passes ) {
		for ( VList<Entry>::Node *node = lights.GetFirst(); node != nullptr; node = node->next ) {
			if ( !IsClass( node->value.object, classes[0] ) && !IsClass( node->value.object, classes[1] ) ) {
				continue;
			}
			ShadowEntry entry;
			VDirectionalLightObj *light = dynamic_cast<VDirectionalLightObj *>( node->value.object.Get() );
			if ( light != nullptr && MakeShadowEntry( *light, entry ) ) {
				entry.light = node->value.object;
				shadowLights.PushBack( entry );
				return shadowLights;
			}
		}
	}
	return shadowLights;
}

// The centre's distance from the eye, negative in front of it (z below 0), less the largest
// component of the view's image of (r, r, r), r being the largest half extent.
float VRenderList::SortDistance( const VBoundingBox &box, const VMatrixT4nrf &view ) {
	VVector3nrf p;
	view.TransformCoord( p, box.centre );
	float d = VNormalizingLength( p.LengthSquared() );
	if ( p.z < 0.0f ) {
		d = -d;
	}
	const float r = std::max( box.half.x, std::max( box.half.y, box.half.z ) );
	VVector3nrf q;
	view.TransformCoord( q, VVector3nrf( r, r, r ) );
	return d - std::max( q.x, std::max( q.y, q.z ) );
}

} // namespace VGE
