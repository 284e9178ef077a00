#pragma once
// The scene object a world map is seen through: the viewer (eye, view direction, up), the
// projection (perspective or an orthographic rectangle), the renderer's switches and the
// post-effect parameters. It is not a transform object: its local matrix is its view matrix,
// and its world matrix is the world-to-view transform the renderer draws with.
//
// Derived matrices are rebuilt lazily, the next time they are read while their stale flag is set.
// Moves and rotations post nothing (they run every frame); the property setters post the change.
#include <cstdint>

#include "engine/scene/vbasicobj.h"
#include "vcore/maths/vmathvector.h"

namespace VGE {

class VCameraObj : public VBasicObj {
public:
	VGE_CLASS_ID( VCameraObj )

	enum : uint32_t {
		ViewMesh = 0x1,
		ViewMeshWireframe = 0x2,
		ViewPathfinding = 0x4,
		ViewPathfindingWireframe = 0x8,
		ViewNormal = 0x10,
		ViewShadow = 0x20,
		FreeUp = 0x40, // the up vector rotates with the view instead of staying (0, 0, 1)
		OrthoView = 0x80,
		Deferred = 0x100,
		SSAO = 0x200,
		DOF = 0x400,
		HDR = 0x800,
		Screenshot = 0x10000000, // one screenshot of the next frame; the renderer clears it
		DebugView = 0x20000000,
		// The view's requests, not part of the scene: never written with the camera and dropped
		// when read, so a map opens without them.
		ViewRequests = Screenshot | DebugView
	};
	enum : uint64_t {
		ChunkFlags = 90,
		ChunkProjection = 91,
		ChunkViewer = 92,
		ChunkDOF = 93,
		ChunkHDR = 94
	};

	// clang-format off
	explicit				VCameraObj( VWeakRef<VWorld> world );

	// scene node
	const VMatrixT4nrf &	GetLocalMatrix() override;                        // the view matrix
	const VMatrixT4nrf &	GetChildMatrix() override;                        // the translation by the eye
	void					UpdateWorldMatrix( const VMatrixT4nrf &parentMatrix ) override; // inverse(parent) x view
	const VMatrixT4nrf &	GetChildWorldMatrix() override;                   // parent x eye

	// flags
	uint32_t				GetCameraFlags();
	void					SetCameraFlags( uint32_t mask );
	void					ClearCameraFlags( uint32_t mask );
	void					ToggleCameraFlags( uint32_t mask );
	// clang-format on
	bool IsViewMesh() { return HasFlag( ViewMesh ); }
	bool IsViewMeshWireframe() { return HasFlag( ViewMeshWireframe ); }
	bool IsViewPathfinding() { return HasFlag( ViewPathfinding ); }
	bool IsViewPathfindingWireframe() { return HasFlag( ViewPathfindingWireframe ); }
	bool IsViewNormal() { return HasFlag( ViewNormal ); }
	bool IsViewShadow() { return HasFlag( ViewShadow ); }
	bool IsDeferred() { return HasFlag( Deferred ); }
	bool IsSSAO() { return HasFlag( SSAO ); }
	bool IsDOF() { return HasFlag( DOF ); }
	bool IsHDR() { return HasFlag( HDR ); }

	// projection
	float GetFov() { return GetLocked( fov ); } // radians, vertical
	float GetNearDistance() { return GetLocked( nearDistance ); }
	float GetFarDistance() { return GetLocked( farDistance ); }
	float GetAspectRatio() { return GetLocked( aspectRatio ); }
	// clang-format off
	void					SetFov( float value );
	void					SetNearDistance( float value );
	void					SetFarDistance( float value );
	void					SetViewSize( float width, float height, float aspect ); // before every frame; posts nothing
	void					SetOrthoRect( float left, float right, float bottom, float top );
	VMatrixT4nrf			GetProjectionMatrix();                            // orthographic with OrthoView

	// clang-format on
	// viewer
	VVector3nrf GetEyePosition() { return GetLocked( eye ); }
	VVector3nrf GetDirection() { return GetLocked( direction ); }
	VVector3nrf GetUpDirection() { return GetLocked( up ); }
	// clang-format off
	void					SetEyePosition( const VVector3nrf &value );
	void					SetDirection( const VVector3nrf &value );          // kept unnormalised
	void					SetUpDirection( const VVector3nrf &value );
	void					MoveForward( float distance );
	void					MoveSideways( float distance );                   // along cross(direction, up), unnormalised
	void					RotateYaw( float angle );                         // positive turns right
	void					RotatePitch( float angle );                       // positive turns down; limited
	void					OrbitYaw( float angle, const VVector3nrf &pivot, float distance );
	void					OrbitPitch( float angle, const VVector3nrf &pivot, float distance );
	// clang-format on
	float GetPitchMin() { return GetLocked( pitchMin ); }
	float GetPitchMax() { return GetLocked( pitchMax ); }
	float ClampPitch( float angle ); // the step that keeps the pitch limits

	// effect parameters
	float GetDOFDistance() { return GetLocked( dofDistance ); }
	float GetDOFFalloff() { return GetLocked( dofFalloff ); }
	float GetHDRBrightThreshold() { return GetLocked( hdrBrightThreshold ); }
	float GetHDRBrightOffset() { return GetLocked( hdrBrightOffset ); }
	float GetHDRMiddleGray() { return GetLocked( hdrMiddleGray ); }
	float GetHDRLumWhite() { return GetLocked( hdrLumWhite ); }
	float GetHDRBloomScale() { return GetLocked( hdrBloomScale ); }
	void SetDOFDistance( float value ) { SetAndNotify( dofDistance, value ); }
	void SetDOFFalloff( float value ) { SetAndNotify( dofFalloff, value ); }
	void SetHDRBrightThreshold( float value ) { SetAndNotify( hdrBrightThreshold, value ); }
	void SetHDRBrightOffset( float value ) { SetAndNotify( hdrBrightOffset, value ); }
	void SetHDRMiddleGray( float value ) { SetAndNotify( hdrMiddleGray, value ); }
	void SetHDRLumWhite( float value ) { SetAndNotify( hdrLumWhite, value ); }
	void SetHDRBloomScale( float value ) { SetAndNotify( hdrBloomScale, value ); }

	// clang-format off
	// persistence steps
	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					SaveBlocks( VDataBlock &block ) override;
	// clang-format on

private:
	bool HasFlag( uint32_t mask ) { return ( GetCameraFlags() & mask ) != 0; }
	// clang-format off
	void					ChangeFlags( uint32_t newFlags );
	void					UpdateView();                                     // under the lock, when stale
	void					UpdateUpDirection();                              // under the lock
	void					ViewMoved();                                      // under the lock
	void					SetVector( VVector3nrf &field, const VVector3nrf &value );
	void					Rotate( float angle, const VVector3nrf &axis, const VVector3nrf *pivot ); // under the lock
	void					SetDistance( float &field, float value );
	void					SetEffectDefaults();

	uint32_t				cameraFlags = ViewMesh;
	uint8_t					perspectiveStale = 1;
	float					fov = 0.7853982f;
	float					nearDistance = 0.1f;
	float					farDistance = 10000.0f;
	float					aspectRatio = 1.0f;
	VMatrixT4nrf			perspectiveMatrix;
	uint8_t					orthoStale = 1;
	float					orthoLeft = 0.0f, orthoRight = 0.0f, orthoBottom = 0.0f, orthoTop = 0.0f;
	VMatrixT4nrf			orthoMatrix;
	uint8_t					viewStale = 1;
	VVector3nrf				eye{ 0.0f, 0.0f, 0.0f };
	VVector3nrf				direction{ 1.0f, 0.0f, 0.0f };
	VVector3nrf				up{ 0.0f, 0.0f, 1.0f };
	VMatrixT4nrf			viewMatrix;
	VMatrixT4nrf			eyeMatrix;           // handed to the children
	VMatrixT4nrf			childMatrix;         // the children's parent matrix: parent x eye
	float					pitchMin = 10.0f;    // degrees between up and the view direction
	float					pitchMax = 150.0f;
	float					dofDistance = 7500.0f;
	float					dofFalloff = 10000.0f;
	float					hdrBrightThreshold = 0.75f;
	float					hdrBrightOffset = 20.0f;
	float					hdrMiddleGray = 0.3f;
	float					hdrLumWhite = 0.31f;
	float					hdrBloomScale = 4.0f;
};
// clang-format on

} // namespace VGE
