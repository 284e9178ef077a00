#include "ren_constantbuffers.h"

#include <cassert>
#include <cstring>

#include "engine/resource/vmaterialobj.h"
#include "engine/scene/vambientlightobj.h"
#include "engine/scene/vboneobj.h"
#include "engine/scene/vcameraobj.h"
#include "engine/scene/vdirectionallightobj.h"
#include "engine/scene/vomnilightobj.h"
#include "engine/scene/vspotlightobj.h"
#include "vcore/locks/vmutexlock.h"

namespace REN_NAMESPACE {

using namespace VGE;

using CB = DX11_ConstantBuffers;

// The layouts are the shaders' interface: every offset is fixed.
static_assert( sizeof( CB::Global ) == CB::kSizes[CB::Slot_Global] );
static_assert( offsetof( CB::Global, view ) == 64 && offsetof( CB::Global, world ) == 128 && offsetof( CB::Global, worldInverse ) == 192 );
static_assert(
	offsetof( CB::Global, eye ) == 256 && offsetof( CB::Global, pickColor ) == 272 && offsetof( CB::Global, tessellation ) == 288 );
static_assert( sizeof( CB::Material ) == CB::kSizes[CB::Slot_Material] );
static_assert( offsetof( CB::Material, parallaxAmount ) == 48 && offsetof( CB::Material, displaceAmount ) == 52 );
static_assert( offsetof( CB::Material, textureTransforms ) == 64 && CB::kTextureTransforms == VMaterialObj::kTextureCount );
static_assert( sizeof( CB::LightRecord ) == 80 );
static_assert( offsetof( CB::LightRecord, range ) == 16 && offsetof( CB::LightRecord, direction ) == 20 );
static_assert( offsetof( CB::LightRecord, spotPower ) == 32 && offsetof( CB::LightRecord, attenuation ) == 36 );
static_assert( offsetof( CB::LightRecord, diffuse ) == 48 && offsetof( CB::LightRecord, specular ) == 64 );
static_assert( sizeof( CB::Lights ) == CB::kSizes[CB::Slot_Lights] );
static_assert( offsetof( CB::Lights, ambient ) == 16 && offsetof( CB::Lights, records ) == 32 );
static_assert( sizeof( CB::Shadows ) == CB::kSizes[CB::Slot_Shadows] && offsetof( CB::Shadows, matrix ) == 16 );
static_assert( sizeof( CB::Bones ) == CB::kSizes[CB::Slot_Bones] );
static_assert( sizeof( CB::ScreenInfo ) == CB::kSizes[CB::Slot_ScreenInfo] );
static_assert( offsetof( CB::ScreenInfo, three ) == 44 && offsetof( CB::ScreenInfo, inverseProjection ) == 48 );

namespace {

const char *const ConstantbuffersSource = "src\\ren_renderingcontext";

// One mapped buffer for the span of a write; data stays null when the map failed.
template <typename Layout>
class MappedBuffer {
public:
	MappedBuffer( ID3D11DeviceContext *context, ID3D11Buffer *buffer ) : context( context ), buffer( buffer ) {
		D3D11_MAPPED_SUBRESOURCE mapped;
		if ( context != nullptr && buffer != nullptr && SUCCEEDED( context->Map( buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped ) ) ) {
			data = static_cast<Layout *>( mapped.pData );
		}
	}
	~MappedBuffer() {
		if ( data != nullptr ) {
			context->Unmap( buffer, 0 );
		}
	}
	MappedBuffer( const MappedBuffer & ) = delete;
	MappedBuffer &operator=( const MappedBuffer & ) = delete;

	// clang-format off
	Layout *				data = nullptr;

private:
	ID3D11DeviceContext *	context;
	ID3D11Buffer *			buffer;
};
// clang-format on

void StoreMatrix( float ( &out )[16], const VMatrixT4nrf &matrix ) {
	std::memcpy( out, matrix.m, sizeof( out ) );
}

// a x b straight into the buffer, a row at a time on four lanes; each element is summed in
// VMatrixT4::Multiply's order, so the result is the same to the bit.
void StoreProduct( float ( &out )[16], const VMatrixT4nrf &a, const VMatrixT4nrf &b ) {
	using Lanes = float __attribute__( ( vector_size( 16 ) ) );
	Lanes rows[4];
	std::memcpy( rows, b.m, sizeof( rows ) );
	for ( int r = 0; r < 4; ++r ) {
		const float *row = a.m + 4 * r;
		const Lanes sum = row[0] * rows[0] + row[1] * rows[1] + row[2] * rows[2] + row[3] * rows[3];
		std::memcpy( out + 4 * r, &sum, sizeof( sum ) );
	}
}

// The inverse of a world matrix. The usual affine one (last column 0, 0, 0, 1) inverts its 3 x 3
// part by cofactors and moves the translation back through it, several times faster than the
// general LU inverse, which every other matrix takes. Both agree to float rounding.
void StoreInverse( float ( &out )[16], const VMatrixT4nrf &matrix ) {
	const float *m = matrix.m;
	if ( m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f ) {
		VMatrixT4nrf inverse;
		matrix.Inverse( inverse );
		std::memcpy( out, inverse.m, sizeof( out ) );
		return;
	}
	const float c00 = m[5] * m[10] - m[6] * m[9];
	const float c01 = m[6] * m[8] - m[4] * m[10];
	const float c02 = m[4] * m[9] - m[5] * m[8];
	const float scale = 1.0f / ( m[0] * c00 + m[1] * c01 + m[2] * c02 );
	out[0] = c00 * scale;
	out[1] = ( m[2] * m[9] - m[1] * m[10] ) * scale;
	out[2] = ( m[1] * m[6] - m[2] * m[5] ) * scale;
	out[4] = c01 * scale;
	out[5] = ( m[0] * m[10] - m[2] * m[8] ) * scale;
	out[6] = ( m[2] * m[4] - m[0] * m[6] ) * scale;
	out[8] = c02 * scale;
	out[9] = ( m[1] * m[8] - m[0] * m[9] ) * scale;
	out[10] = ( m[0] * m[5] - m[1] * m[4] ) * scale;
	out[3] = out[7] = out[11] = 0.0f;
	for ( int c = 0; c < 3; ++c ) {
		out[12 + c] = -( m[12] * out[c] + m[13] * out[4 + c] + m[14] * out[8 + c] );
	}
	out[15] = 1.0f;
}

void StoreIdentity( float ( &out )[16] ) {
	StoreMatrix( out, VBasicObj::Identity() );
}

void Store3( float ( &out )[3], const VVector3nrf &value ) {
	out[0] = value.x;
	out[1] = value.y;
	out[2] = value.z;
}

void Store4( float ( &out )[4], const VVector4nrf &value ) {
	out[0] = value.x;
	out[1] = value.y;
	out[2] = value.z;
	out[3] = value.w;
}

void Store4( float ( &out )[4], const float *value ) {
	std::memcpy( out, value, sizeof( out ) );
}

// The light kinds that take a record, by exact class: a directional light is an ambient light
// too, but only the ambient lights themselves add to the ambient colour.
bool IsDirectional( uint64_t classId ) {
	return classId == VDirectionalLightObj::ClassId();
}

bool IsOmniOrSpot( uint64_t classId ) {
	return classId == VOmniLightObj::ClassId() || classId == VSpotLightObj::ClassId();
}

// Fills the record of a directional, omni or spot light with the fields of its kind, under the
// light's lock; answers whether the light casts shadows.
bool FillRecord( CB::LightRecord &record, VBasicObj &object ) {
	const uint64_t classId = object.GetClassId();
	VDirectionalLightObj &light = static_cast<VDirectionalLightObj &>( object );
	VMutexLock hold( light.GetLock() );
	if ( IsDirectional( classId ) ) {
		record.kind = CB::Light_Directional;
		Store3( record.direction, light.GetWorldDirection() );
	} else {
		VOmniLightObj &omni = static_cast<VOmniLightObj &>( light );
		const VVector4nrf position = omni.GetWorldPosition();
		record.position[0] = position.x;
		record.position[1] = position.y;
		record.position[2] = position.z;
		record.range = omni.GetRange();
		Store3( record.attenuation, omni.GetAttenuation() );
		if ( classId == VSpotLightObj::ClassId() ) {
			VSpotLightObj &spot = static_cast<VSpotLightObj &>( omni );
			record.kind = CB::Light_Spot;
			Store3( record.direction, spot.GetWorldDirection() );
			record.spotPower = spot.GetSpotPower();
		} else {
			record.kind = CB::Light_Omni;
		}
	}
	Store4( record.diffuse, light.GetDiffuseColor() );
	Store4( record.specular, light.GetSpecularColor() );
	return ( light.GetLightFlags() & VLightObj::CastsShadows ) != 0;
}

// The header's first two words: a count and no shadow light.
void StoreHeader( CB::Lights &out, uint32_t count ) {
	out.count = count;
	out.shadowIndex = CB::kNoShadowLight;
}

} // namespace

DX11_ConstantBuffers::DX11_ConstantBuffers() {
	BoneWalk *walk = &boneWalk;
	boneStep = VMeshObj::BoneVisitor( [walk]( const VString &name, const VBoneBinding &binding ) {
		DX11_RenderingContext_UpdateConstantBufferBones( walk->counter, walk->data, name, binding );
	} );
}

// A singular world matrix gives an inverse of infinities or NaNs, as the engine's inverse does.
void DX11_ConstantBuffers::WriteGlobal( ID3D11DeviceContext *context, ID3D11Buffer *buffer, const VMatrixT4nrf &projection,
	const VVector3nrf &eye, const VMatrixT4nrf &view, const VMatrixT4nrf &world, const VVector4nrf &pickColor,
	const VVector4nrf &tessellation ) {
	MappedBuffer<Global> out( context, buffer );
	if ( out.data == nullptr ) {
		return;
	}
	StoreMatrix( out.data->projection, projection );
	StoreMatrix( out.data->view, view );
	StoreMatrix( out.data->world, world );
	StoreInverse( out.data->worldInverse, world );
	Store3( out.data->eye, eye );
	Store4( out.data->pickColor, pickColor );
	Store4( out.data->tessellation, tessellation );
}

void DX11_ConstantBuffers::ForgetUploads() {
	lastMaterial.buffer = nullptr;
	lastBones.buffer = nullptr;
}

// The first `bytes` of the staged layout go into the buffer unless it holds them already. A map
// that fails leaves the buffer unknown.
template <typename Layout>
void DX11_ConstantBuffers::UploadIfChanged( ID3D11DeviceContext *context, ID3D11Buffer *buffer, LastUpload<Layout> &last, uint32_t bytes ) {
	if ( buffer != nullptr && last.buffer == buffer && last.bytes == bytes && std::memcmp( &last.uploaded, &last.staged, bytes ) == 0 ) {
		return;
	}
	last.buffer = nullptr;
	MappedBuffer<Layout> out( context, buffer );
	if ( out.data == nullptr ) {
		return;
	}
	std::memcpy( out.data, &last.staged, bytes );
	std::memcpy( &last.uploaded, &last.staged, bytes );
	last.buffer = buffer;
	last.bytes = bytes;
}

void DX11_ConstantBuffers::WriteMaterial( ID3D11DeviceContext *context, ID3D11Buffer *buffer, const VMaterialObj &material ) {
	Material &staged = lastMaterial.staged;
	std::memset( &staged, 0, sizeof( staged ) );
	Store4( staged.ambient, material.GetAmbientColor() );
	Store4( staged.diffuse, material.GetDiffuseColor() );
	Store4( staged.specular, material.GetSpecularColor() );
	staged.parallaxAmount = material.GetParallaxAmount();
	staged.displaceAmount = material.GetDisplaceAmount();
	std::memcpy( staged.textureTransforms, material.GetTextureTransforms(), sizeof( staged.textureTransforms ) );
	UploadIfChanged( context, buffer, lastMaterial, sizeof( Material ) );
}

// The mesh's lock is held for the walk and each bone's while its matrix is read, one after the
// other (mesh, then bone). Only the entries written are uploaded: the rest is no bone's.
void DX11_ConstantBuffers::WriteBones( ID3D11DeviceContext *context, ID3D11Buffer *buffer, VMeshObj *mesh ) {
	Bones &staged = lastBones.staged;
	StoreIdentity( staged.entries[0] );
	boneWalk.counter = 0;
	if ( mesh != nullptr ) {
		boneWalk.data = &staged;
		mesh->ForEachBoneBinding( boneStep );
		boneWalk.data = nullptr;
	}
	UploadIfChanged( context, buffer, lastBones, uint32_t( sizeof( staged.entries[0] ) ) * ( 1u + boneWalk.counter ) );
}

void DX11_RenderingContext_UpdateConstantBufferBones(
	uint8_t &counter, DX11_ConstantBuffers::Bones *data, const VString &name, const VBoneBinding &binding ) {
	assert( data != nullptr );
	if ( counter + 1u >= DX11_ConstantBuffers::kMaxBones ) {
		REN_LOG( 2, ConstantbuffersSource, "Bone %s has surpassed MAX_BONES limit with %d / %d", name, int( counter ),
			int( DX11_ConstantBuffers::kMaxBones ) );
		return;
	}
	float( &entry )[16] = data->entries[counter + 1];
	VStrongRef<VBasicObj> object;
	if ( binding.bone.Lock( object ) && object->GetClassId() == VBoneObj::ClassId() ) {
		// row vectors: the offset moves the vertex first, then the bone
		StoreProduct( entry, binding.offset, object->GetWorldMatrix() );
	} else {
		REN_LOG( 2, ConstantbuffersSource, "Bone %s (%d / %d) is missing.", name, int( counter ), int( DX11_ConstantBuffers::kMaxBones ) );
		StoreIdentity( entry );
	}
	++counter;
}

// Directional lights take the records first, then omni and spot lights as they come; the first
// shadow caster to take a record names the shadow light. Lights past the last record are left out.
void DX11_ConstantBuffers::WriteLights( ID3D11DeviceContext *context, ID3D11Buffer *buffer, const VList<VRenderList::Entry> &lights ) {
	MappedBuffer<Lights> out( context, buffer );
	if ( out.data == nullptr ) {
		return;
	}
	Lights &header = *out.data;
	float ambient[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
	uint32_t count = 0;
	uint32_t shadowIndex = kNoShadowLight;
	for ( int pass = 0; pass < 2; ++pass ) {
		for ( VList<VRenderList::Entry>::Node *node = lights.GetFirst(); node != nullptr; node = node->next ) {
			VBasicObj *light = node->value.object.Get();
			if ( light == nullptr ) {
				continue;
			}
			const uint64_t classId = light->GetClassId();
			if ( pass == 0 && classId == VAmbientLightObj::ClassId() ) {
				const VVector4nrf color = static_cast<VAmbientLightObj *>( light )->GetAmbientColor();
				ambient[0] += color.x;
				ambient[1] += color.y;
				ambient[2] += color.z;
				ambient[3] += color.w;
				continue;
			}
			if ( count == kMaxLights || ( pass == 0 ? !IsDirectional( classId ) : !IsOmniOrSpot( classId ) ) ) {
				continue;
			}
			if ( FillRecord( header.records[count], *light ) && shadowIndex == kNoShadowLight ) {
				shadowIndex = count;
			}
			++count;
		}
	}
	header.count = count;
	header.shadowIndex = shadowIndex;
	std::memcpy( header.ambient, ambient, sizeof( ambient ) );
}

// The light volumes of the deferred frame: the volume's light alone in record 0, with shadow
// index 0 when the shadow map is its own; the ambient colour is not written.
void DX11_ConstantBuffers::WriteLightVolume( ID3D11DeviceContext *context, ID3D11Buffer *buffer, VBasicObj &light, uint32_t shadowIndex ) {
	const uint64_t classId = light.GetClassId();
	if ( !IsDirectional( classId ) && !IsOmniOrSpot( classId ) ) {
		return;
	}
	MappedBuffer<Lights> out( context, buffer );
	if ( out.data == nullptr ) {
		return;
	}
	StoreHeader( *out.data, 1 );
	out.data->shadowIndex = shadowIndex;
	FillRecord( out.data->records[0], light );
}

void DX11_ConstantBuffers::WriteAmbient( ID3D11DeviceContext *context, ID3D11Buffer *buffer, const VVector4nrf &ambient ) {
	MappedBuffer<Lights> out( context, buffer );
	if ( out.data == nullptr ) {
		return;
	}
	StoreHeader( *out.data, 0 );
	Store4( out.data->ambient, ambient );
}

// The shadow matrix is light view x light projection of the list's entry (there is at most
// one shadow map), the identity without one.
void DX11_ConstantBuffers::WriteShadows(
	ID3D11DeviceContext *context, ID3D11Buffer *buffer, const VList<VRenderList::ShadowEntry> &shadowLights ) {
	MappedBuffer<Shadows> out( context, buffer );
	if ( out.data == nullptr ) {
		return;
	}
	const uint32_t bias = kShadowBiasBits;
	std::memcpy( &out.data->bias, &bias, 4 );
	out.data->width = float( kShadowMapSize );
	out.data->height = float( kShadowMapSize );
	if ( const VList<VRenderList::ShadowEntry>::Node *entry = shadowLights.GetFirst() ) {
		VMatrixT4nrf matrix;
		entry->value.projection.Multiply( matrix, entry->value.view );
		StoreMatrix( out.data->matrix, matrix );
	} else {
		StoreIdentity( out.data->matrix );
	}
}

void DX11_ConstantBuffers::WriteScreenInfo( ID3D11DeviceContext *context, ID3D11Buffer *buffer, const ScreenInfo &values ) {
	MappedBuffer<ScreenInfo> out( context, buffer );
	if ( out.data == nullptr ) {
		return;
	}
	*out.data = values;
	out.data->three = 3.0f;
}

DX11_ConstantBuffers::ScreenInfo DX11_ConstantBuffers::MakeScreenInfo(
	float frameSeconds, float timeSeconds, float width, float height, VCameraObj &camera, const VMatrixT4nrf &inverseProjection ) {
	ScreenInfo info;
	info.frameSeconds = frameSeconds;
	info.timeSeconds = timeSeconds;
	info.width = width;
	info.height = height;
	VMutexLock hold( camera.GetLock() );
	info.hdrBrightThreshold = camera.GetHDRBrightThreshold();
	info.hdrBrightOffset = camera.GetHDRBrightOffset();
	info.hdrMiddleGray = camera.GetHDRMiddleGray();
	info.hdrLumWhite = camera.GetHDRLumWhite();
	info.hdrBloomScale = camera.GetHDRBloomScale();
	info.dofDistance = camera.GetDOFDistance();
	info.dofFalloff = camera.GetDOFFalloff();
	hold.Release();
	info.three = 3.0f;
	StoreMatrix( info.inverseProjection, inverseProjection );
	return info;
}

} // namespace REN_NAMESPACE
