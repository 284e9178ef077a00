/*
 * Pins the stored form of scene objects: expected bytes are built by hand and compared with what
 * SaveImage yields, then such bytes go through LoadImage and the object is read back. An image is
 * a class id followed by numbered, sized blocks and an end mark; TransformImage assembles the part
 * the tested classes share, and the tests add further blocks. Loading is also tried with blocks
 * that are missing, unknown or cut short. The comparisons are exact, so a changed block order,
 * width or number in the writer fails here.
 */
#include <string>
#include <vector>

#include "scene_test_util.h"

using namespace VGE;
using namespace VGE::SceneTest;

namespace {

using ScenePersistence = SceneFixture;

// The byte image of a transform-based object: its class id, the basic blocks (name, flags, no
// controllers), block 20 (the local matrix), block 21 (the nested physics sequence, without
// class id) and the blocks that follow, then the end.
Bytes TransformImage( uint64_t classId, const std::u16string &name, const Bytes &matrix, const Bytes &physics, const Bytes &after ) {
	Bytes text;
	// Strings are stored as a 32-bit count of UTF-16 units followed by the units, with no
	// terminator.
	text.U32( static_cast<uint32_t>( name.size() ) );
	for ( char16_t c : name ) {
		text.Put( c );
	}
	Bytes image;
	image.U64( classId ).Chunk( 1, text ).Chunk( 2, Bytes().U32( 0 ) ).Chunk( 3, Bytes().U64( 0 ) );
	image.Chunk( 20, matrix ).Chunk( 21, physics );
	// The later blocks arrive already framed, so they are appended raw; another Chunk would nest
	// them.
	image.data.insert( image.data.end(), after.data.begin(), after.data.end() );
	return image.End();
}

TEST_F( ScenePersistence, TransformLayerAndBoneImagesArePinnedByteForByte ) {
	const auto transform = Make( VTransformObj::ClassId(), "T" );
	EXPECT_EQ(
		SaveImage( transform ), TransformImage( VTransformObj::ClassId(), u"T", Bytes().Identity(), DefaultPhysics(), Bytes() ).data );

	const auto bone = Make( VBoneObj::ClassId(), "B" );
	EXPECT_EQ( SaveImage( bone ), TransformImage( VBoneObj::ClassId(), u"B", Bytes().Identity(), DefaultPhysics(), Bytes() ).data );

	const auto layer = Make( VLayerObj::ClassId(), "L" );
	const Bytes layerImage =
		TransformImage( VLayerObj::ClassId(), u"L", Bytes().Identity(), DefaultPhysics(), Bytes().Chunk( 30, Bytes().U32( 0 ) ) );
	EXPECT_EQ( SaveImage( layer ), layerImage.data );

	// a layer word and a matrix read from a file come back bit for bit
	Bytes matrix;
	// The translation sits in elements 12 to 14. A value such as 0.1f has no exact binary form, so
	// rounding on the way through could show in the bytes.
	matrix.Floats( { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1f, -2.5f, 3e7f, 1 } );
	const Bytes stored =
		TransformImage( VLayerObj::ClassId(), u"Stored", matrix, DefaultPhysics(), Bytes().Chunk( 30, Bytes().U32( 0xDEADBEEF ) ) );
	// Starts under another name, so the equal image below also proves that the load replaced it.
	const auto loaded = Make( VLayerObj::ClassId(), "Loaded" );
	ASSERT_TRUE( LoadImage( loaded, stored.data ) );
	EXPECT_EQ( SaveImage( loaded ), stored.data );
	EXPECT_FLOAT_EQ( VStrongRef<VTransformObj>( loaded )->GetTransformMatrix()[13], -2.5f );

	// without block 20 the matrix stays the identity of the reset
	Bytes withoutMatrix;
	withoutMatrix.U64( VTransformObj::ClassId() ).Chunk( 21, DefaultPhysics() ).End();
	const auto plain = VStrongRef<VTransformObj>( Make( VTransformObj::ClassId(), "P" ) );
	VMatrixT4nrf moved;
	moved.Translate( VVector3nrf( 1, 2, 3 ) );
	// Moved first, so that the identity found after the load can only come from the load.
	plain->SetTransformMatrix( moved );
	ASSERT_TRUE( LoadImage( VStrongRef<VBasicObj>( plain ), withoutMatrix.data ) );
	EXPECT_TRUE( plain->GetTransformMatrix() == VBasicObj::Identity() );
}

TEST_F( ScenePersistence, SpotLightWritesItsChainOfBlocksInRisingOrder ) {
	const auto spot = VStrongRef<VSpotLightObj>( Make( VSpotLightObj::ClassId(), "S" ) );
	spot->SetLightFlags( VLightObj::CastsShadows );
	spot->SetAmbientColor( VVector4nrf( 0.25f, 0.5f, 0.75f, 1 ) );
	spot->SetDiffuseColor( VVector4nrf( 2, 3, 4, 5 ) );
	spot->SetSpecularColor( VVector4nrf( 6, 7, 8, 9 ) );
	spot->SetAttenuation( VVector3nrf( 0.5f, 0.25f, 0.125f ) );
	spot->SetRange( 42.0f );
	spot->SetSpotPower( 3.5f );
	// Diffuse and specular colour share block 102, and the range follows the attenuation in block
	// 103, so the seven setters above end in five blocks.
	Bytes lights;
	lights.Chunk( 100, Bytes().U32( 1 ) )
		.Chunk( 101, Bytes().Floats( { 0.25f, 0.5f, 0.75f, 1 } ) )
		.Chunk( 102, Bytes().Floats( { 2, 3, 4, 5, 6, 7, 8, 9 } ) )
		.Chunk( 103, Bytes().Floats( { 0.5f, 0.25f, 0.125f, 42.0f } ) )
		.Chunk( 104, Bytes().F32( 3.5f ) );
	const Bytes expected = TransformImage( VSpotLightObj::ClassId(), u"S", Bytes().Identity(), DefaultPhysics(), lights );
	EXPECT_EQ( SaveImage( VStrongRef<VBasicObj>( spot ) ), expected.data );

	const auto copy = VStrongRef<VSpotLightObj>( Make( VSpotLightObj::ClassId(), "C" ) );
	ASSERT_TRUE( LoadImage( VStrongRef<VBasicObj>( copy ), expected.data ) );
	EXPECT_EQ( copy->GetLightFlags(), 1u );
	EXPECT_TRUE( copy->GetAmbientColor() == VVector4nrf( 0.25f, 0.5f, 0.75f, 1 ) );
	EXPECT_TRUE( copy->GetSpecularColor() == VVector4nrf( 6, 7, 8, 9 ) );
	EXPECT_TRUE( copy->GetAttenuation() == VVector3nrf( 0.5f, 0.25f, 0.125f ) );
	EXPECT_EQ( copy->GetRange(), 42.0f );
	EXPECT_EQ( copy->GetSpotPower(), 3.5f );

	// a block missing from the file leaves the default; a block cut short fails the load
	Bytes partial;
	// The copy still holds a range of 42 from the load above, so finding 100000 shows that a load
	// resets the object before it reads the blocks.
	partial.U64( VSpotLightObj::ClassId() ).Chunk( 104, Bytes().F32( 9.0f ) ).End();
	ASSERT_TRUE( LoadImage( VStrongRef<VBasicObj>( copy ), partial.data ) );
	EXPECT_EQ( copy->GetRange(), 100000.0f );
	EXPECT_EQ( copy->GetSpotPower(), 9.0f );
	Bytes cut;
	// Framed by hand, because Chunk would write a matching size: the block announces 16 bytes, but
	// the two floats supply only 8.
	cut.U64( VSpotLightObj::ClassId() ).U64( 103 ).U64( 16 ).Floats( { 1, 2 } );
	EXPECT_FALSE( LoadImage( VStrongRef<VBasicObj>( copy ), cut.data ) );
}

TEST_F( ScenePersistence, PhysicsDataChunksRoundTrip ) {
	const auto source = VStrongRef<VTransformObj>( Make( VTransformObj::ClassId(), "Body" ) );
	source->SetPhysicsIsConvex( 1 );
	source->SetPhysicsVolume( 2.0f );
	source->SetPhysicsMass( 3.0f );
	source->SetPhysicsStaticFriction( 4.0f );
	source->SetPhysicsDynamicFriction( 5.0f );
	source->SetPhysicsRestitution( 6.0f );
	source->SetPhysicsLinearVelocity( VVector3nrf( 7, 8, 9 ) );
	source->SetPhysicsAngularVelocity( VVector3nrf( 10, 11, 12 ) );
	VPhysicsModel box;
	box.type = PHYM_BOX;
	box.size = VVector3nrf( 1, 2, 3 );
	box.skinWidth = 0.5f;
	box.spareValue = 0.25f;
	VPhysicsModel mesh;
	mesh.type = PHYM_CONVEX;
	mesh.meshes.PushBack( VString( "Scene Root/Hull/" ) );
	mesh.meshes.PushBack( VString( "Wheel" ) );
	source->AddPhysicsModel( box );
	source->AddPhysicsModel( mesh );

	Bytes data;
	// A 4-byte word, the flag byte and 11 floats make 4 + 1 + 44 = 49 bytes, with no padding after
	// the flag.
	data.U32( 0 ).U8( 1 ).Floats( { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } );
	ASSERT_EQ( data.data.size(), 49u ) << "the convex flag is one byte; the volume starts at offset 5";
	// A model record has no frame of its own: type, 16 matrix floats, five floats (size, skin
	// width, spare value), a 64-bit path count and the paths. Its length is known only by reading
	// it, since each path brings its own length.
	auto modelRecord = []( Bytes &out, uint32_t type, std::initializer_list<float> five, std::vector<std::u16string> paths ) {
		out.U32( type ).Identity().Floats( five ).U64( paths.size() );
		for ( const auto &p : paths ) {
			out.U32( static_cast<uint32_t>( p.size() ) );
			for ( char16_t c : p ) {
				out.Put( c );
			}
		}
	};
	Bytes models;
	models.U64( 2 );
	modelRecord( models, PHYM_BOX, { 1, 2, 3, 0.5f, 0.25f }, {} );
	modelRecord( models, PHYM_CONVEX, { 0, 0, 0, 0, 0 }, { u"Scene Root/Hull/", u"Wheel" } );
	const Bytes physics = Bytes().Chunk( 1, data ).Chunk( 2, models ).End();
	const Bytes expected = TransformImage( VTransformObj::ClassId(), u"Body", Bytes().Identity(), physics, Bytes() );
	EXPECT_EQ( SaveImage( VStrongRef<VBasicObj>( source ) ), expected.data );

	const auto loaded = VStrongRef<VTransformObj>( Make( VTransformObj::ClassId(), "Loaded" ) );
	ASSERT_TRUE( LoadImage( VStrongRef<VBasicObj>( loaded ), expected.data ) );
	EXPECT_EQ( loaded->GetPhysicsIsConvex(), 1u );
	EXPECT_EQ( loaded->GetPhysicsRestitution(), 6.0f );
	EXPECT_TRUE( loaded->GetPhysicsAngularVelocity() == VVector3nrf( 10, 11, 12 ) );
	std::vector<std::string> seen;
	loaded->ForEachModel( VPhysicsObj::ModelVisitor( [&seen]( uint64_t index, const VPhysicsModel &model ) {
		// A line reads index:type:mesh count, then the paths; the convex model thus gives 1:4:2
		// and its two paths.
		std::string line = std::to_string( index ) + ":" + std::to_string( model.type ) + ":" + std::to_string( model.meshes.GetCount() );
		for ( auto *node = model.meshes.GetFirst(); node != nullptr; node = node->next ) {
			line += ":" + Utf8( node->value );
		}
		seen.push_back( line );
	} ) );
	EXPECT_EQ( seen, ( std::vector<std::string>{ "0:2:0", "1:4:2:Scene Root/Hull/:Wheel" } ) );

	// a models chunk with the count 0, and chunks the physics reader does not know, load quietly
	const Bytes odd = Bytes().Chunk( 1, data ).Chunk( 77, Bytes().U32( 5 ) ).Chunk( 2, Bytes().U64( 0 ) ).End();
	ASSERT_TRUE( LoadImage(
		VStrongRef<VBasicObj>( loaded ), TransformImage( VTransformObj::ClassId(), u"Odd", Bytes().Identity(), odd, Bytes() ).data ) );
	EXPECT_EQ( loaded->GetPhysicsModelCount(), 0u );
	EXPECT_EQ( log.Count( 3, "77" ), 0u );

	// an absurd model count ends at the chunk's end with a failed load, not a huge allocation
	const Bytes absurd = Bytes().Chunk( 2, Bytes().U64( 0x7FFFFFFFFFFFFFFFull ) ).End();
	EXPECT_FALSE( LoadImage( VStrongRef<VBasicObj>( loaded ),
		TransformImage( VTransformObj::ClassId(), u"Absurd", Bytes().Identity(), absurd, Bytes() ).data ) );
}

} // namespace
