#pragma once
// What a Direct3D 11 rendering context feeds its shaders through constant buffers b0 to b5: the
// layout of each buffer, byte for byte as the shaders declare it, and the writes that fill them.
// The context makes and binds the buffers; these operations only fill a buffer they are handed.
//
// Every write maps the whole buffer with discard, stores its fields and unmaps; a failing map
// skips the write (the buffer keeps its old contents) without a word. Fields a write does not
// store (the unused words, the fields a light kind does not use, bone entries past the mesh's
// last bone) are left as the map hands them over, and shaders must not read them.
//
// Matrices are the engine's, 16 floats row by row with row vectors, copied without
// transposition; shaders declare them row_major. Main thread only.
#include <cstddef>
#include <cstdint>

#include <d3d11.h>

#include "engine/geometry/vmeshobj.h"
#include "engine/render/vrenderlist.h"
#include "ren_build.h"
#include "vcore/maths/vmathmatrix.h"
#include "vcore/maths/vmathvector.h"

namespace VGE {
class VBasicObj;
class VCameraObj;
class VMaterialObj;
} // namespace VGE

namespace REN_NAMESPACE {

// clang-format off
class DX11_ConstantBuffers {
public:
	// registers b0 to b5
	enum Slot : uint32_t {
		Slot_Global = 0,                                // per drawn object: matrices, eye, pick colour
		Slot_Material = 1,                              // per drawn object: colours, amounts, texture transforms
		Slot_Lights = 2,                                // per frame and per light volume
		Slot_Shadows = 3,                               // per frame: the shadow matrix
		Slot_Bones = 4,                                 // per drawn object: skinning matrices
		Slot_ScreenInfo = 5,                            // per frame and per pick: times, screen, camera effects
		SlotCount = 6
	};
	static constexpr uint32_t kSizes[SlotCount] = { 304, 896, 4032, 80, 4096, 112 };

	static constexpr uint32_t kMaxLights = 50;          // light records of b2 (the shaders' SHADER_LIGHTSINFO_SIZE)
	static constexpr uint32_t kMaxBones = 64;           // entries of b4; entry 0 is the identity, so 63 bones
	static constexpr uint32_t kTextureTransforms = 13;
	static constexpr uint32_t kNoShadowLight = 0xFFFFFFFFu;
	static constexpr uint32_t kShadowBiasBits = 0x34617C5Cu; // 2.1e-7
	static constexpr uint32_t kShadowMapSize = 4048;     // the shadow map's width and height

	// light kinds of a b2 record
	enum LightKind : uint32_t { Light_Directional = 0, Light_Omni = 1, Light_Spot = 2 };

	// b0
	struct Global {
		float				projection[16];             // the render list's projection
		float				view[16];                   // the camera's world matrix
		float				world[16];                  // the object's world matrix
		float				worldInverse[16];
		float				eye[3];
		uint32_t			unused;
		float				pickColor[4];
		float				tessellation[4];
	};
	// b1
	struct Material {
		float				ambient[4];
		float				diffuse[4];
		float				specular[4];
		float				parallaxAmount;
		float				displaceAmount;
		uint32_t			unused[2];
		float				textureTransforms[kTextureTransforms][16];
	};
	// one light of b2; a kind stores only the fields it uses
	struct LightRecord {
		uint32_t			kind;                       // all
		float				position[3];                // omni, spot
		float				range;                      // omni, spot
		float				direction[3];               // directional, spot
		float				spotPower;                  // spot
		float				attenuation[3];             // omni, spot
		float				diffuse[4];                 // all
		float				specular[4];                // all
	};
	// b2
	struct Lights {
		uint32_t			count;                      // records in use
		uint32_t			shadowIndex;                // the shadow-casting light's record, or kNoShadowLight
		uint32_t			unused[2];
		float				ambient[4];                 // the sum of the ambient lights' colours
		LightRecord			records[kMaxLights];
	};
	// b3
	struct Shadows {
		float				bias;                       // kShadowBiasBits
		float				width;                      // kShadowMapSize
		float				height;                     // kShadowMapSize
		uint32_t			unused;
		float				matrix[16];                 // light view x light projection, or the identity
	};
	// b4: entry 0 is the identity, entry k + 1 the k-th bone binding of the mesh in walk order.
	// The vertices' bone-index stream holds those entry numbers (0: no bone), and skinning
	// shaders index b4 with them directly.
	struct Bones {
		float				entries[kMaxBones][16];
	};
	// b5
	struct ScreenInfo {
		float				frameSeconds;               // since the previous frame
		float				timeSeconds;                // local time
		float				width;                      // screen size in pixels
		float				height;
		float				hdrBrightThreshold;
		float				hdrBrightOffset;
		float				hdrMiddleGray;
		float				hdrLumWhite;
		float				hdrBloomScale;
		float				dofDistance;
		float				dofFalloff;
		float				three;                      // always 3.0
		float				inverseProjection[16];
	};

							DX11_ConstantBuffers();
							DX11_ConstantBuffers( const DX11_ConstantBuffers & ) = delete;
	DX11_ConstantBuffers &	operator=( const DX11_ConstantBuffers & ) = delete;

	// per drawn object
	void					WriteGlobal( ID3D11DeviceContext *context, ID3D11Buffer *buffer, const VGE::VMatrixT4nrf &projection,
										 const VGE::VVector3nrf &eye, const VGE::VMatrixT4nrf &view, const VGE::VMatrixT4nrf &world,
										 const VGE::VVector4nrf &pickColor, const VGE::VVector4nrf &tessellation ); // b0
	void					WriteMaterial( ID3D11DeviceContext *context, ID3D11Buffer *buffer, const VGE::VMaterialObj &material ); // b1; skipped when the buffer holds these bytes
	void					WriteBones( ID3D11DeviceContext *context, ID3D11Buffer *buffer, VGE::VMeshObj *mesh ); // b4; null: entry 0 only; skipped likewise
	void					ForgetUploads();                     // the buffers' contents are unknown: the next b1 and b4 writes map

	// per frame
	void					WriteLights( ID3D11DeviceContext *context, ID3D11Buffer *buffer, const VGE::VList<VGE::VRenderList::Entry> &lights ); // b2
	void					WriteLightVolume( ID3D11DeviceContext *context, ID3D11Buffer *buffer, VGE::VBasicObj &light,
											  uint32_t shadowIndex = kNoShadowLight ); // b2 with one record
	void					WriteAmbient( ID3D11DeviceContext *context, ID3D11Buffer *buffer, const VGE::VVector4nrf &ambient ); // b2 without records
	void					WriteShadows( ID3D11DeviceContext *context, ID3D11Buffer *buffer,
										  const VGE::VList<VGE::VRenderList::ShadowEntry> &shadowLights ); // b3
	void					WriteScreenInfo( ID3D11DeviceContext *context, ID3D11Buffer *buffer, const ScreenInfo &values ); // b5; `three` forced

	// b5's values: the times, the screen size and the inverse projection given, the rest from the camera
	static ScreenInfo		MakeScreenInfo( float frameSeconds, float timeSeconds, float width, float height, VGE::VCameraObj &camera,
											const VGE::VMatrixT4nrf &inverseProjection );

private:
	// The bone walk's state: the staged entries and the number of the bone being written.
	struct BoneWalk {
		uint8_t				counter = 0;
		Bones *				data = nullptr;
	};
	// What a buffer was last given. Boxes that share a material and have no bones would
	// otherwise upload the same 5 KB for every draw, and the driver copies each upload.
	template <typename Layout>
	struct LastUpload {
		ID3D11Buffer *		buffer = nullptr;           // null: nothing known
		uint32_t			bytes = 0;                  // how much of `staged` the buffer holds
		Layout				staged;
		Layout				uploaded;
	};
	template <typename Layout>
	static void				UploadIfChanged( ID3D11DeviceContext *context, ID3D11Buffer *buffer, LastUpload<Layout> &last, uint32_t bytes );

	BoneWalk				boneWalk;
	VGE::VMeshObj::BoneVisitor boneStep;                // made once, bound to boneWalk
	LastUpload<Material>	lastMaterial;
	LastUpload<Bones>		lastBones;
};

// The per-bone step of a bone walk: entry counter + 1 of b4 gets the bone's offset matrix times
// its world matrix, the identity (and a warning) when the bone is gone or is no bone; a bone past
// the 63rd gets a warning and no entry.
void						DX11_RenderingContext_UpdateConstantBufferBones( uint8_t &counter, DX11_ConstantBuffers::Bones *data,
																			 const VGE::VString &name, const VGE::VBoneBinding &binding );
// clang-format on

} // namespace REN_NAMESPACE
