// The camera: its matrices against reference values, the signs of its turns, the pitch limit,
// its change events and its chunks.
#include <cmath>

#include "engine_maps/maps_test_util.h"

namespace VGE::MapsTest {
namespace {

constexpr float Pi = 3.14159265f;

VVector3nrf Apply( const VMatrixT4nrf &m, const VVector3nrf &p ) {
	VVector3nrf out;
	m.TransformCoord( out, p );
	return out;
}

void ExpectNear( const VVector3nrf &actual, const VVector3nrf &expected, float tolerance = 1e-5f ) {
	EXPECT_NEAR( actual.x, expected.x, tolerance );
	EXPECT_NEAR( actual.y, expected.y, tolerance );
	EXPECT_NEAR( actual.z, expected.z, tolerance );
}

float PitchDegrees( VCameraObj &camera ) {
	const VVector3nrf up = camera.GetUpDirection().Normalized();
	const VVector3nrf dir = camera.GetDirection().Normalized();
	return std::acos( std::clamp( up.Dot( dir ), -1.0f, 1.0f ) ) * 180.0f / Pi;
}

class Camera : public MapFixture {
protected:
	VStrongRef<VCameraObj> Make() { return VStrongRef<VCameraObj>( Create( VCameraObj::ClassId() ) ); }
};

TEST_F( Camera, NewAndResetValuesAndPerspective ) {
	const VStrongRef<VCameraObj> camera = Make();
	ASSERT_TRUE( camera.IsValid() );
	EXPECT_EQ( camera->GetCameraFlags(), 1u );
	EXPECT_FLOAT_EQ( camera->GetFov(), 0.7853982f );
	EXPECT_EQ( camera->GetUpDirection(), VVector3nrf( 0, 0, 1 ) );
	VMatrixT4nrf expected;
	expected.PerspectiveFov( 0.7853982f, 1.0f, 0.1f, 10000.0f );
	EXPECT_EQ( camera->GetProjectionMatrix(), expected );

	camera->SetEyePosition( VVector3nrf( 3, 4, 5 ) );
	camera->SetOrthoRect( -10, 0, 0, -20 );
	ASSERT_TRUE( camera->ResetData() );
	EXPECT_FLOAT_EQ( camera->GetFov() * 180.0f / Pi, 45.0f );
	EXPECT_EQ( camera->GetUpDirection(), VVector3nrf( 0, 1, 0 ) );
	EXPECT_EQ( camera->GetEyePosition(), VVector3nrf( 0, 0, 0 ) );
	// The rectangle survives the reset: an orthographic camera still maps the old view size.
	camera->SetCameraFlags( VCameraObj::OrthoView );
	ExpectNear( Apply( camera->GetProjectionMatrix(), VVector3nrf( 10, 20, 0 ) ), VVector3nrf( 1, -1, camera->GetProjectionMatrix()[14] ) );
}

TEST_F( Camera, ViewMatrixAndTurnSigns ) {
	const VStrongRef<VCameraObj> camera = Make();
	ExpectNear( Apply( camera->GetLocalMatrix(), VVector3nrf( 1, 0, 0 ) ), VVector3nrf( 0, 0, -1 ) );
	camera->SetEyePosition( VVector3nrf( 5, 0, 0 ) );
	ExpectNear( Apply( camera->GetLocalMatrix(), VVector3nrf( 6, 0, 1 ) ), VVector3nrf( 0, 1, -1 ) );
	ExpectNear( Apply( camera->GetChildMatrix(), VVector3nrf( 0, 0, 0 ) ), VVector3nrf( 5, 0, 0 ) );

	camera->RotateYaw( Pi / 2 );
	ExpectNear( camera->GetDirection(), VVector3nrf( 0, -1, 0 ) ); // toward the camera's right
	camera->RotateYaw( -Pi / 2 );
	const VStrongRef<VCameraObj> longUp = Make();
	longUp->SetUpDirection( VVector3nrf( 0, 0, 3 ) );
	longUp->RotateYaw( Pi / 2 );
	ExpectNear( longUp->GetDirection(), VVector3nrf( 0, -1, 0 ) ); // the up vector's length does not scale the turn

	// The direction is stored as given, but its length does not stretch view-space depth: a
	// direction of length 4 sees a point where the unit direction does.
	const VStrongRef<VCameraObj> longDirection = Make();
	longDirection->SetDirection( VVector3nrf( 4, 0, 0 ) );
	ExpectNear( longDirection->GetDirection(), VVector3nrf( 4, 0, 0 ) );
	ExpectNear( Apply( longDirection->GetLocalMatrix(), VVector3nrf( 3, 1, 2 ) ), VVector3nrf( -1, 2, -3 ) );
	camera->RotatePitch( 0.3f );
	EXPECT_LT( camera->GetDirection().z, 0.0f ); // positive pitch looks down
	EXPECT_NEAR( PitchDegrees( *camera ), 90.0f + 0.3f * 180.0f / Pi, 1e-3f );

	// An orbit carries the eye around the pivot by the same turn; the distance changes nothing.
	const VStrongRef<VCameraObj> orbit = Make();
	orbit->SetEyePosition( VVector3nrf( 2, 0, 0 ) );
	orbit->OrbitYaw( Pi / 2, VVector3nrf( 1, 0, 0 ), 123.0f );
	ExpectNear( orbit->GetEyePosition(), VVector3nrf( 1, -1, 0 ) );
	ExpectNear( orbit->GetDirection(), VVector3nrf( 0, -1, 0 ) );

	// A pitch orbit turns as the pitch does, within the same limit; the eye, which started one
	// unit from the pivot along the view, stays one unit along it.
	const VVector3nrf pivot( 1, 0, 0 );
	const VStrongRef<VCameraObj> pitched = Make();
	const VStrongRef<VCameraObj> turned = Make();
	pitched->SetEyePosition( VVector3nrf( 2, 0, 0 ) );
	pitched->OrbitPitch( 0.3f, pivot, 7.0f );
	turned->RotatePitch( 0.3f );
	ExpectNear( pitched->GetDirection(), turned->GetDirection() );
	ExpectNear( pitched->GetEyePosition(), pivot + turned->GetDirection() );
	EXPECT_LT( pitched->GetEyePosition().z, 0.0f );
	pitched->OrbitPitch( 10.0f, pivot, 7.0f );
	EXPECT_NEAR( PitchDegrees( *pitched ), 150.0f, 1e-2f );
	ExpectNear( pitched->GetEyePosition(), pivot + pitched->GetDirection() );
}

TEST_F( Camera, WorldMatrixIsInverseParentTimesView ) {
	const VStrongRef<VBasicObj> parent = Create( VTransformObj::ClassId() );
	VMatrixT4nrf move;
	move.Translate( VVector3nrf( 10, 0, 0 ) );
	VStrongRef<VTransformObj>( parent )->SetTransformMatrix( move );
	const VStrongRef<VCameraObj> camera( parent->CreateChildObj( VString( "Cam" ), VCameraObj::ClassId() ) );
	camera->SetEyePosition( VVector3nrf( 1, 0, 0 ) );
	parent->UpdateWorldMatrices();
	// A world point at x = 12 is 11 in the parent's frame, one unit in front of the eye.
	ExpectNear( Apply( camera->GetWorldMatrix(), VVector3nrf( 12, 0, 0 ) ), VVector3nrf( 0, 0, -1 ) );
}

TEST_F( Camera, OrthographicViewSizeFillsTheTarget ) {
	const VStrongRef<VCameraObj> camera = Make();
	camera->SetCameraFlags( VCameraObj::OrthoView );
	camera->SetViewSize( 800, 600, 1.333f );
	const VMatrixT4nrf projection = camera->GetProjectionMatrix();
	const VVector3nrf topLeft = Apply( projection, VVector3nrf( 0, 0, 0 ) );
	const VVector3nrf bottomRight = Apply( projection, VVector3nrf( 800, 600, 0 ) );
	EXPECT_NEAR( topLeft.x, -1.0f, 1e-6f );
	EXPECT_NEAR( topLeft.y, 1.0f, 1e-6f );
	EXPECT_NEAR( bottomRight.x, 1.0f, 1e-6f );
	EXPECT_NEAR( bottomRight.y, -1.0f, 1e-6f );
	EXPECT_FLOAT_EQ( camera->GetAspectRatio(), 1.0f ); // ignored while orthographic
	camera->SetFarDistance( 50.0f );
	EXPECT_NE( camera->GetProjectionMatrix(), projection );
}

// Both signs, steps of any size: the angle between up and direction stays within the limits;
// with vectors of any length the limited step keeps the angle within them and is never NaN.
TEST_F( Camera, PitchStaysWithinLimits ) {
	struct Case {
		VVector3nrf direction, up;
		float step;
	};
	const Case cases[] = { { { 1, 0, 0 }, { 0, 0, 1 }, 0.7f }, { { 1, 0, 0 }, { 0, 0, 1 }, -0.7f }, { { 5, 0, 0 }, { 0, 0, 3 }, 2.5f },
		{ { 5, 0, 0 }, { 0, 0, 3 }, -2.5f }, { { 0, 4, -4 }, { 0, 0, 7 }, 10.0f }, { { 0.2f, 0, 0.1f }, { 0, 0, 0.5f }, -10.0f } };
	for ( const Case &c : cases ) {
		const VStrongRef<VCameraObj> camera = Make();
		camera->SetDirection( c.direction );
		camera->SetUpDirection( c.up );
		const float clamped = camera->ClampPitch( c.step );
		ASSERT_FALSE( std::isnan( clamped ) );
		const float after = PitchDegrees( *camera ) + clamped * 180.0f / Pi;
		EXPECT_GE( after, 10.0f - 1e-2f );
		EXPECT_LE( after, 150.0f + 1e-2f );
		camera->SetDirection( c.direction.Normalized() );
		camera->SetUpDirection( c.up.Normalized() );
		for ( int i = 0; i < 20; ++i ) {
			const float before = PitchDegrees( *camera );
			const float step = camera->ClampPitch( c.step );
			camera->RotatePitch( c.step );
			const float pitch = PitchDegrees( *camera );
			ASSERT_GE( pitch, 10.0f - 1e-2f );
			ASSERT_LE( pitch, 150.0f + 1e-2f );
			ASSERT_NEAR( pitch, before + step * 180.0f / Pi, 2e-2f ) << "the turn is the clamped step, at any pitch";
		}
	}
}

TEST_F( Camera, FlagsFreeUpAndDefaultUp ) {
	const VStrongRef<VCameraObj> camera = Make();
	camera->SetDirection( VVector3nrf( 1, 0, -1 ) );
	camera->SetCameraFlags( VCameraObj::FreeUp | VCameraObj::HDR );
	EXPECT_TRUE( camera->IsHDR() );
	EXPECT_NEAR( camera->GetUpDirection().Dot( camera->GetDirection() ), 0.0f, 1e-6f );
	camera->ToggleCameraFlags( VCameraObj::FreeUp );
	EXPECT_EQ( camera->GetUpDirection(), VVector3nrf( 0, 0, 1 ) );
	EXPECT_EQ( camera->GetCameraFlags(), 1u | VCameraObj::HDR );
}

TEST_F( Camera, SettersPostOneEventPerChange ) {
	const VStrongRef<VCameraObj> camera = Make();
	camera->SetName( VString( "Cam" ) );
	Deliver();
	SceneTest::EventRecorder recorder;
	recorder.Listen( *camera, true );
	camera->SetEyePosition( VVector3nrf( 1, 2, 3 ) );
	camera->SetEyePosition( VVector3nrf( 1, 2, 3 ) );
	camera->SetFov( 1.0f );
	camera->SetFov( 1.0f );
	camera->SetHDRBloomScale( 4.0f ); // stored and announced even when unchanged
	camera->MoveForward( 2.0f );	  // moves post nothing
	camera->RotateYaw( 0.5f );
	camera->SetViewSize( 10, 10, 2.0f );
	Deliver();
	EXPECT_EQ( recorder.records, ( std::vector<std::string>{ "changed:Cam", "changed:Cam", "changed:Cam" } ) );
}

TEST_F( Camera, ChunksRoundTripBitForBit ) {
	const VStrongRef<VCameraObj> camera = Make();
	camera->SetCameraFlags( VCameraObj::DOF | VCameraObj::SSAO );
	camera->SetFov( 1.1f );
	camera->SetNearDistance( 0.5f );
	camera->SetFarDistance( 900.0f );
	camera->SetEyePosition( VVector3nrf( 1, 2, 3 ) );
	camera->SetDirection( VVector3nrf( 0, 2, 0 ) );
	camera->SetDOFDistance( 11.0f );
	camera->SetDOFFalloff( 12.0f );
	camera->SetHDRBrightThreshold( 0.5f );
	camera->SetHDRBrightOffset( 2.0f );
	camera->SetHDRMiddleGray( 0.4f );
	camera->SetHDRLumWhite( 0.9f );
	camera->SetHDRBloomScale( 3.0f );
	const std::vector<uint8_t> image = SceneTest::SaveImage( VStrongRef<VBasicObj>( camera ), false );
	std::vector<uint64_t> ids;
	for ( const Chunk &chunk : SplitChunks( image, 0 ) ) {
		ids.push_back( chunk.id );
	}
	ASSERT_GE( ids.size(), 5u );
	EXPECT_EQ( std::vector<uint64_t>( ids.end() - 5, ids.end() ), ( std::vector<uint64_t>{ 90, 91, 92, 93, 94 } ) );
	const std::vector<Chunk> chunks = SplitChunks( image, 0 );
	// flags: mesh view (0x1, the default), SSAO (0x200), depth of field (0x400)
	EXPECT_EQ( chunks[chunks.size() - 5].payload, ( Bytes().U32( 0x601 ).data ) );
	EXPECT_EQ( chunks[chunks.size() - 4].payload, ( Bytes().Floats( { 1.1f, 0.5f, 900.0f } ).data ) );
	EXPECT_EQ( chunks[chunks.size() - 3].payload, ( Bytes().Floats( { 1, 2, 3, 0, 2, 0, 0, 0, 1, 10, 150 } ).data ) );
	// depth of field: distance, falloff; HDR: bright threshold, bright offset, middle gray, lum white, bloom scale
	EXPECT_EQ( chunks[chunks.size() - 2].payload, ( Bytes().Floats( { 11.0f, 12.0f } ).data ) );
	EXPECT_EQ( chunks[chunks.size() - 1].payload, ( Bytes().Floats( { 0.5f, 2.0f, 0.4f, 0.9f, 3.0f } ).data ) );

	const VStrongRef<VCameraObj> loaded = Make();
	ASSERT_TRUE( SceneTest::LoadImage( VStrongRef<VBasicObj>( loaded ), image, false ) );
	EXPECT_EQ( SceneTest::SaveImage( VStrongRef<VBasicObj>( loaded ), false ), image );
	EXPECT_EQ( loaded->GetLocalMatrix(), camera->GetLocalMatrix() );
	EXPECT_EQ( loaded->GetProjectionMatrix(), camera->GetProjectionMatrix() );

	// A cut-short chunk leaves the load failed.
	std::vector<uint8_t> cut = image;
	cut.resize( image.size() - 16 - 20 - 16 - 4 );
	EXPECT_FALSE( SceneTest::LoadImage( VStrongRef<VBasicObj>( Make() ), cut, false ) );
}

TEST_F( Camera, CopiesOnlyFromCameras ) {
	const VStrongRef<VCameraObj> camera = Make();
	camera->SetEyePosition( VVector3nrf( 7, 8, 9 ) );
	const VStrongRef<VCameraObj> copy = Make();
	uint32_t options = 0;
	EXPECT_TRUE( copy->CopyData( &options, VStrongRef<VBasicObj>( camera ) ) );
	EXPECT_EQ( copy->GetEyePosition(), VVector3nrf( 7, 8, 9 ) );
	const VStrongRef<VBasicObj> plain = Create( VBasicObj::ClassId() );
	EXPECT_FALSE( copy->CopyData( &options, plain ) );
}

} // namespace
} // namespace VGE::MapsTest
