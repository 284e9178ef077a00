/*
 * Turns a viewer (eye, direction, up) and a set of projection values into the matrices a frame is
 * drawn with. Setters, moves and rotations change the stored values under the object lock and
 * raise a stale flag; the matrix getters and UpdateWorldMatrix rebuild what is stale before using
 * it. Pitch steps go through ClampPitch first, and yaw, pitch and both orbits share Rotate, which
 * turns the vectors with a quaternion. Reset, CopyFrom and LoadBlock write the fields directly, so
 * they raise or copy the stale flags themselves.
 */
#include "engine/scene/vcameraobj.h"

#include <algorithm>
#include <cmath>

#include "vcore/locks/vmutexlock.h"
#include "vcore/maths/vmathquaternion.h"

namespace VGE {

namespace {

// World up is +Z. UpdateUpDirection restores it at a flag change without FreeUp.
const VVector3nrf DefaultUp{ 0.0f, 0.0f, 1.0f };

// Hamilton product p q, with the constructor taking x, y, z, w. The order matters: swapping p and
// q flips the sign of the cross product part.
VQuaternionnrf Product( const VQuaternionnrf &p, const VQuaternionnrf &q ) {
	return VQuaternionnrf( p.w * q.x + q.w * p.x + ( p.y * q.z - p.z * q.y ), p.w * q.y + q.w * p.y + ( p.z * q.x - p.x * q.z ),
		p.w * q.z + q.w * p.z + ( p.x * q.y - p.y * q.x ), p.w * q.w - ( p.x * q.x + p.y * q.y + p.z * q.z ) );
}

// q^-1 (v, 0) q: for a unit axis a turn by -angle about the axis.
VVector3nrf Turn( const VQuaternionnrf &q, const VVector3nrf &v ) {
	// The conjugate is the inverse only for a unit q, which Rotate ensures. Example: q for 90
	// degrees about +Z turns (1, 0, 0) into (0, -1, 0), which is the right-hand side of a viewer
	// looking along +X.
	const VQuaternionnrf inverse( -q.x, -q.y, -q.z, q.w );
	const VQuaternionnrf r = Product( Product( inverse, VQuaternionnrf( v.x, v.y, v.z, 0.0f ) ), q );
	return VVector3nrf( r.x, r.y, r.z );
}

// NaN on either side counts as a change, so a setter given NaN twice stores and posts it both
// times.
bool Differs( float a, float b ) {
	return a != b || std::isnan( a ) || std::isnan( b );
}

} // namespace

// VWorld_Keeper is a virtual base, so the most derived class has to initialise it itself.
VCameraObj::VCameraObj( VWeakRef<VWorld> world ) : VWorld_Keeper( world ), VBasicObj( world ) {
}

// ---------------------------------------------------------------------------------------------
// scene node

const VMatrixT4nrf &VCameraObj::GetLocalMatrix() {
	VMutexLock hold( GetLock() );
	UpdateView();
	return viewMatrix;
}

const VMatrixT4nrf &VCameraObj::GetChildMatrix() {
	VMutexLock hold( GetLock() );
	UpdateView();
	return eyeMatrix;
}

// A world point passes through the parent's inverse first and the view second, so the camera moves
// with its parent. UpdateView must run before both products, as they read viewMatrix and
// eyeMatrix.
void VCameraObj::UpdateWorldMatrix( const VMatrixT4nrf &parentMatrix ) {
	VMutexLock hold( GetLock() );
	UpdateView();
	VMatrixT4nrf parentInverse;
	parentMatrix.Inverse( parentInverse );
	viewMatrix.Multiply( worldMatrix, parentInverse );
	parentMatrix.Multiply( childMatrix, eyeMatrix );
}

// Gives the matrix left by the last UpdateWorldMatrix; unlike the two local getters it rebuilds
// nothing.
const VMatrixT4nrf &VCameraObj::GetChildWorldMatrix() {
	return childMatrix;
}

// Right-handed look-at: view space looks down -Z. The stored direction need not be unit length;
// the matrix takes its unit form, so a longer or shorter direction neither scales nor moves the
// picture (view-space depth would otherwise be stretched by its length).
void VCameraObj::UpdateView() {
	if ( !viewStale ) {
		return;
	}
	const VVector3nrf forward = direction.Normalized();
	const VVector3nrf right = direction.Cross( up ).Normalized();
	// With FreeUp the stored vector is used as it is, so the camera can roll. Otherwise up is
	// squared to the view: direction (1, 0, 0) and up (0, 0, 1) give right (0, -1, 0) and an up
	// axis of (0, 0, 1).
	const VVector3nrf upAxis = ( cameraFlags & FreeUp ) ? up : right.Cross( direction ).Normalized();
	VMatrixT4nrf rotation;
	rotation.SetZero();
	// Elements are stored column by column, so right, up and minus forward form the rows. A point
	// one unit ahead of the eye gets view-space z = -1.
	rotation[0] = right.x;
	rotation[4] = right.y;
	rotation[8] = right.z;
	rotation[1] = upAxis.x;
	rotation[5] = upAxis.y;
	rotation[9] = upAxis.z;
	rotation[2] = -forward.x;
	rotation[6] = -forward.y;
	rotation[10] = -forward.z;
	rotation[15] = 1.0f;
	VMatrixT4nrf toEye;
	toEye.Translate( -eye );
	rotation.Multiply( viewMatrix, toEye );
	// Children receive the eye's position only; the view rotation is left out, so they do not turn
	// with the camera.
	eyeMatrix.SetIdentity();
	eyeMatrix.Translate( eye );
	viewStale = 0;
}

// ---------------------------------------------------------------------------------------------
// flags

uint32_t VCameraObj::GetCameraFlags() {
	return GetLocked( cameraFlags );
}

// Runs in full even if the bits stay the same. Without FreeUp that puts up back to DefaultUp,
// replacing a vector set by SetUpDirection or Reset. The projections need no stale flag here,
// since each mode has its own matrix.
void VCameraObj::ChangeFlags( uint32_t newFlags ) {
	VMutexLock hold( GetLock() );
	cameraFlags = newFlags;
	UpdateUpDirection();
	NotifyChanged();
}

void VCameraObj::SetCameraFlags( uint32_t mask ) {
	// Held over the read and the write, so that two threads changing different bits do not lose
	// one. ChangeFlags takes the same lock again, which relies on one thread being able to
	// re-enter it.
	VMutexLock hold( GetLock() );
	ChangeFlags( cameraFlags | mask );
}

void VCameraObj::ClearCameraFlags( uint32_t mask ) {
	VMutexLock hold( GetLock() );
	ChangeFlags( cameraFlags & ~mask );
}

void VCameraObj::ToggleCameraFlags( uint32_t mask ) {
	VMutexLock hold( GetLock() );
	ChangeFlags( cameraFlags ^ mask );
}

void VCameraObj::UpdateUpDirection() {
	if ( cameraFlags & FreeUp ) {
		// Keeps only the part of up that is perpendicular to the direction. Example: direction (1,
		// 0, 0) and up (0.6, 0, 0.8) give side (0, 1, 0) and up (0, 0, 1).
		const VVector3nrf side = up.Cross( direction ).Normalized();
		up = direction.Cross( side ).Normalized();
	} else {
		up = DefaultUp;
	}
	ViewMoved();
}

// Posts no change; a caller that should announce one calls NotifyChanged itself.
void VCameraObj::ViewMoved() {
	viewStale = 1;
	MarkTransformDirty();
}

// ---------------------------------------------------------------------------------------------
// projection

void VCameraObj::SetFov( float value ) {
	VMutexLock hold( GetLock() );
	if ( Differs( fov, value ) ) {
		fov = value;
		perspectiveStale = 1;
		NotifyChanged();
	}
}

// Both projections are built from the near and far distances.
void VCameraObj::SetDistance( float &field, float value ) {
	VMutexLock hold( GetLock() );
	// The field comes by reference so that it is compared under the lock, not before it.
	if ( Differs( field, value ) ) {
		field = value;
		perspectiveStale = 1;
		orthoStale = 1;
		NotifyChanged();
	}
}

void VCameraObj::SetNearDistance( float value ) {
	SetDistance( nearDistance, value );
}

void VCameraObj::SetFarDistance( float value ) {
	SetDistance( farDistance, value );
}

// The orthographic rectangle puts view-space (0, 0) at the target's top-left corner and
// (width, height) at its bottom-right one.
void VCameraObj::SetViewSize( float width, float height, float aspect ) {
	VMutexLock hold( GetLock() );
	// Width and height matter only here, the aspect only in perspective. An aspect passed while
	// OrthoView is set is not stored, so perspective takes it up at the first call after the flag
	// is cleared.
	if ( cameraFlags & OrthoView ) {
		SetOrthoRect( -width, 0.0f, 0.0f, -height );
	} else if ( aspectRatio != aspect ) {
		aspectRatio = aspect;
		perspectiveStale = 1;
	}
}

void VCameraObj::SetOrthoRect( float left, float right, float bottom, float top ) {
	VMutexLock hold( GetLock() );
	if ( orthoLeft != left || orthoRight != right || orthoBottom != bottom || orthoTop != top ) {
		orthoLeft = left;
		orthoRight = right;
		orthoBottom = bottom;
		orthoTop = top;
		orthoStale = 1;
	}
}

// Returns a copy made under the lock, so later changes do not reach the caller's matrix. Each mode
// is rebuilt only when asked for and keeps its own stale flag meanwhile.
VMatrixT4nrf VCameraObj::GetProjectionMatrix() {
	VMutexLock hold( GetLock() );
	if ( cameraFlags & OrthoView ) {
		if ( orthoStale ) {
			orthoMatrix.SetIdentity();
			orthoMatrix.Ortho( orthoLeft, orthoRight, orthoBottom, orthoTop, nearDistance, farDistance );
			orthoStale = 0;
		}
		return orthoMatrix;
	}
	if ( perspectiveStale ) {
		perspectiveMatrix.SetIdentity();
		perspectiveMatrix.PerspectiveFov( fov, aspectRatio, nearDistance, farDistance );
		perspectiveStale = 0;
	}
	return perspectiveMatrix;
}

// ---------------------------------------------------------------------------------------------
// viewer

void VCameraObj::SetVector( VVector3nrf &field, const VVector3nrf &value ) {
	VMutexLock hold( GetLock() );
	// One differing component is enough. The value is stored as given, without normalising.
	if ( Differs( field.x, value.x ) || Differs( field.y, value.y ) || Differs( field.z, value.z ) ) {
		field = value;
		ViewMoved();
		NotifyChanged();
	}
}

void VCameraObj::SetEyePosition( const VVector3nrf &value ) {
	SetVector( eye, value );
}

void VCameraObj::SetDirection( const VVector3nrf &value ) {
	SetVector( direction, value );
}

void VCameraObj::SetUpDirection( const VVector3nrf &value ) {
	SetVector( up, value );
}

void VCameraObj::MoveForward( float distance ) {
	if ( distance == 0.0f ) {
		return;
	}
	VMutexLock hold( GetLock() );
	// The step scales with the stored direction's length: direction (2, 0, 0) and distance 3 move
	// the eye by 6. After a rotation the direction is unit length and the step equals the
	// distance.
	eye += direction * distance;
	ViewMoved();
}

void VCameraObj::MoveSideways( float distance ) {
	if ( distance == 0.0f ) {
		return;
	}
	VMutexLock hold( GetLock() );
	// The step shrinks as the view nears the up axis: with unit vectors 30 degrees apart the cross
	// product has length 0.5, so distance 4 moves the eye by 2.
	eye += direction.Cross( up ) * distance;
	ViewMoved();
}

// One rotation q of the direction (and with FreeUp of the up vector), and of the eye around the
// pivot for the orbits. The axis is made unit length first: the side axis of a camera looking up
// or down, or an up vector of another length, would otherwise scale the turn (a pitch step would
// fall short of the limit it was clamped to). A zero axis turns nothing.
void VCameraObj::Rotate( float angle, const VVector3nrf &axis, const VVector3nrf *pivot ) {
	const float length = std::sqrt( axis.Dot( axis ) );
	// Written as a negation so that a NaN length is turned away as well as zero.
	if ( !( length > 0.0f ) ) {
		return;
	}
	// RotateYaw and OrbitYaw pass the member up itself as the axis. This copy is taken before up
	// is overwritten below, so axis must not be read after that.
	const VVector3nrf unit = axis * ( 1.0f / length );
	// Half the angle, because Turn applies q on both sides of the vector.
	const float s = std::sin( angle * 0.5f );
	const VQuaternionnrf q = VQuaternionnrf( unit.x * s, unit.y * s, unit.z * s, std::cos( angle * 0.5f ) ).Normalized();
	direction = Turn( q, direction ).Normalized();
	if ( cameraFlags & FreeUp ) {
		up = Turn( q, up ).Normalized();
	}
	if ( pivot != nullptr ) {
		// The eye's offset turns by the same q as the direction, so the distance to the pivot is
		// kept. Example: eye (0, 0, 0), pivot (5, 0, 0) and a 90 degree yaw about +Z give eye (5,
		// 5, 0) and direction (1, 0, 0) becomes (0, -1, 0), still facing the pivot.
		eye = *pivot + Turn( q, eye - *pivot );
	}
	ViewMoved();
}

void VCameraObj::RotateYaw( float angle ) {
	if ( angle == 0.0f ) {
		return;
	}
	VMutexLock hold( GetLock() );
	Rotate( angle, up, nullptr );
}

void VCameraObj::RotatePitch( float angle ) {
	if ( angle == 0.0f ) {
		return;
	}
	VMutexLock hold( GetLock() );
	// Clamped before the turn, under the same lock, so the direction measured is the one then
	// rotated.
	angle = ClampPitch( angle );
	Rotate( angle, direction.Cross( up ), nullptr );
}

// The unnamed distance is ignored; the radius is whatever separates the eye from the pivot.
void VCameraObj::OrbitYaw( float angle, const VVector3nrf &pivot, float ) {
	if ( angle == 0.0f ) {
		return;
	}
	VMutexLock hold( GetLock() );
	Rotate( angle, up, &pivot );
}

void VCameraObj::OrbitPitch( float angle, const VVector3nrf &pivot, float ) {
	if ( angle == 0.0f ) {
		return;
	}
	VMutexLock hold( GetLock() );
	angle = ClampPitch( angle );
	Rotate( angle, direction.Cross( up ), &pivot );
}

// The stored vectors are not unit length: both are normalised and the cosine clamped, so the
// angle is never NaN and the limit always applies.
float VCameraObj::ClampPitch( float angle ) {
	VMutexLock hold( GetLock() );
	// With FreeUp the up vector turns along with the view, so there is no fixed axis to measure a
	// limit from.
	if ( cameraFlags & FreeUp ) {
		return angle;
	}
	const float cosine = std::clamp( up.Normalized().Dot( direction.Normalized() ), -1.0f, 1.0f );
	// Angle from up to the direction, 0 to pi; a positive pitch increases it. Example with limits
	// 10 and 150: at 90 degrees a step of +80 becomes +60, and -85 becomes -80. Already past a
	// limit, the step can change sign: at 160, +5 becomes -10.
	const float current = std::acos( cosine );
	const float degrees = 3.1415927f / 180.0f;
	if ( angle < 0.0f ) {
		const float limit = pitchMin * degrees;
		if ( current + angle <= limit ) {
			angle = limit - current;
		}
	} else {
		const float limit = pitchMax * degrees;
		if ( current + angle >= limit ) {
			angle = limit - current;
		}
	}
	return angle;
}

// ---------------------------------------------------------------------------------------------
// persistence

void VCameraObj::SetEffectDefaults() {
	pitchMin = 10.0f;
	pitchMax = 150.0f;
	dofDistance = 7500.0f;
	dofFalloff = 10000.0f;
	hdrBrightThreshold = 0.75f;
	hdrBrightOffset = 20.0f;
	hdrMiddleGray = 0.3f;
	hdrLumWhite = 0.31f;
	hdrBloomScale = 4.0f;
}

// The reset up direction is (0, 1, 0), unlike a new camera's; the orthographic rectangle stays.
bool VCameraObj::Reset() {
	VBasicObj::Reset();
	cameraFlags = ViewMesh;
	fov = 0.7853982f;
	nearDistance = 0.1f;
	farDistance = 10000.0f;
	aspectRatio = 1.0f;
	eye = VVector3nrf( 0.0f, 0.0f, 0.0f );
	direction = VVector3nrf( 1.0f, 0.0f, 0.0f );
	up = VVector3nrf( 0.0f, 1.0f, 0.0f );
	SetEffectDefaults();
	// The fields above were written without their setters, so every cached matrix has to be marked
	// here.
	perspectiveStale = 1;
	orthoStale = 1;
	viewStale = 1;
	MarkTransformDirty();
	return true;
}

bool VCameraObj::CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) {
	// The base part is copied before the source is known to be a camera, so a false result can
	// still leave base data changed.
	if ( !VBasicObj::CopyFrom( options, source ) ) {
		return false;
	}
	const VStrongRef<VCameraObj> other( source );
	if ( !other.IsValid() ) {
		return false;
	}
	if ( other.Get() != this ) {
		VMutexLock holdSource( other->GetLock() );
		cameraFlags = other->cameraFlags;
		// Each stale flag travels with its matrix and inputs, so a cached matrix is never taken as
		// current for values it was not built from.
		perspectiveStale = other->perspectiveStale;
		fov = other->fov;
		nearDistance = other->nearDistance;
		farDistance = other->farDistance;
		aspectRatio = other->aspectRatio;
		perspectiveMatrix = other->perspectiveMatrix;
		orthoStale = other->orthoStale;
		orthoLeft = other->orthoLeft;
		orthoRight = other->orthoRight;
		orthoBottom = other->orthoBottom;
		orthoTop = other->orthoTop;
		orthoMatrix = other->orthoMatrix;
		viewStale = other->viewStale;
		eye = other->eye;
		direction = other->direction;
		up = other->up;
		viewMatrix = other->viewMatrix;
		eyeMatrix = other->eyeMatrix;
		pitchMin = other->pitchMin;
		pitchMax = other->pitchMax;
		dofDistance = other->dofDistance;
		dofFalloff = other->dofFalloff;
		hdrBrightThreshold = other->hdrBrightThreshold;
		hdrBrightOffset = other->hdrBrightOffset;
		hdrMiddleGray = other->hdrMiddleGray;
		hdrLumWhite = other->hdrLumWhite;
		hdrBloomScale = other->hdrBloomScale;
	}
	// childMatrix is not copied, as it depends on this camera's own parent.
	MarkTransformDirty();
	return true;
}

void VCameraObj::LoadBlock( uint64_t id, VDataBlock &block ) {
	VBasicObj::LoadBlock( id, block );
	if ( !block.IsOk() ) {
		return;
	}
	switch ( id ) {
	case ChunkFlags:
		// files written while the view's requests were still stored may carry them
		if ( block.ReadU32( cameraFlags ) ) {
			cameraFlags &= ~ViewRequests;
		}
		break;
	case ChunkProjection:
		// Reading stops at the first failure. The stale flag is set regardless, since earlier
		// fields may already have changed. The order must match SaveBlocks.
		block.ReadF32( fov ) && block.ReadF32( nearDistance ) && block.ReadF32( farDistance );
		perspectiveStale = 1;
		break;
	case ChunkViewer:
		block.ReadVector3( eye ) && block.ReadVector3( direction ) && block.ReadVector3( up ) && block.ReadF32( pitchMin ) &&
			block.ReadF32( pitchMax );
		ViewMoved();
		break;
	case ChunkDOF:
		block.ReadF32( dofDistance ) && block.ReadF32( dofFalloff );
		break;
	case ChunkHDR:
		block.ReadF32( hdrBrightThreshold ) && block.ReadF32( hdrBrightOffset ) && block.ReadF32( hdrMiddleGray ) &&
			block.ReadF32( hdrLumWhite ) && block.ReadF32( hdrBloomScale );
		break;
	default:
		break;
	}
}

void VCameraObj::SaveBlocks( VDataBlock &block ) {
	VBasicObj::SaveBlocks( block );
	// Each chunk checks IsOk again, so a failed write keeps later chunks from starting; EndChunk
	// runs only after BeginChunk succeeded.
	if ( block.IsOk() && ShouldSaveBlock( ChunkFlags ) && block.BeginChunk( ChunkFlags ) ) {
		block.WriteU32( cameraFlags & ~ViewRequests );
		block.EndChunk();
	}
	// The aspect ratio and orthographic rectangle are not written; SetViewSize supplies them from
	// the target.
	if ( block.IsOk() && ShouldSaveBlock( ChunkProjection ) && block.BeginChunk( ChunkProjection ) ) {
		block.WriteF32( fov ) && block.WriteF32( nearDistance ) && block.WriteF32( farDistance );
		block.EndChunk();
	}
	if ( block.IsOk() && ShouldSaveBlock( ChunkViewer ) && block.BeginChunk( ChunkViewer ) ) {
		block.WriteVector3( eye ) && block.WriteVector3( direction ) && block.WriteVector3( up ) && block.WriteF32( pitchMin ) &&
			block.WriteF32( pitchMax );
		block.EndChunk();
	}
	if ( block.IsOk() && ShouldSaveBlock( ChunkDOF ) && block.BeginChunk( ChunkDOF ) ) {
		block.WriteF32( dofDistance ) && block.WriteF32( dofFalloff );
		block.EndChunk();
	}
	if ( block.IsOk() && ShouldSaveBlock( ChunkHDR ) && block.BeginChunk( ChunkHDR ) ) {
		block.WriteF32( hdrBrightThreshold ) && block.WriteF32( hdrBrightOffset ) && block.WriteF32( hdrMiddleGray ) &&
			block.WriteF32( hdrLumWhite ) && block.WriteF32( hdrBloomScale );
		block.EndChunk();
	}
}

} // namespace VGE
