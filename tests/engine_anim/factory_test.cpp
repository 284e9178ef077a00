/*
 * Checks that a VWorld can make each listed controller class from the id of its name and each link
 * type from its number. Both tests first count the keys registered in a factory, then create an
 * object for each expected key and ask it for its own id. Matching counts together with successful
 * creation show that the tables here and the world's registrations agree, so a newly registered
 * class has to be added here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/vcontrollerlink.h"
#include "engine/world/vworld.h"

using namespace VGE;

namespace {

// Every controller class the world's factory makes, in the order the world registers them.
const std::vector<std::string> kControllerClasses = {
	"VController",
	"VControllerStaticTransform",
	"VControllerPosStaticTransform",
	"VControllerDetSignStaticTransform",
	"VControllerRotStaticTransform",
	"VControllerScaleRotStaticTransform",
	"VControllerScaleStaticTransform",
	"VControllernrfLinear",
	"VControllernrfLinear_PosX",
	"VControllernrfLinear_PosY",
	"VControllernrfLinear_PosZ",
	"VControllernrfLinear_RotX",
	"VControllernrfLinear_RotY",
	"VControllernrfLinear_RotZ",
	"VControllernrfLinear_ScaleX",
	"VControllernrfLinear_ScaleY",
	"VControllernrfLinear_ScaleZ",
	"VControllernrfBezier",
	"VControllernrfBezier_PosX",
	"VControllernrfBezier_PosY",
	"VControllernrfBezier_PosZ",
	"VControllernrfBezier_RotX",
	"VControllernrfBezier_RotY",
	"VControllernrfBezier_RotZ",
	"VControllernrfBezier_ScaleX",
	"VControllernrfBezier_ScaleY",
	"VControllernrfBezier_ScaleZ",
	"VControllernrfTCB",
	"VControllernrfTCB_PosX",
	"VControllernrfTCB_PosY",
	"VControllernrfTCB_PosZ",
	"VControllernrfTCB_RotX",
	"VControllernrfTCB_RotY",
	"VControllernrfTCB_RotZ",
	"VControllernrfTCB_ScaleX",
	"VControllernrfTCB_ScaleY",
	"VControllernrfTCB_ScaleZ",
	"VControllerRotationLinear",
	"VControllerRotationBezier",
	"VControllerRotationTCB",
	"VControllerVector3nrfLinear",
	"VControllerVector3nrfLinear_Translate",
	"VControllerVector3nrfLinear_Scale",
	"VControllerVector3nrfBezier",
	"VControllerVector3nrfBezier_Translate",
	"VControllerVector3nrfBezier_Scale",
	"VControllerVector3nrfTCB",
	"VControllerVector3nrfTCB_Translate",
	"VControllerVector3nrfTCB_Scale",
};

// The family base a class's controller passes as, by name prefix.
uint64_t FamilyOf( const std::string &name ) {
	// rfind with position 0 can match only at the start, which makes it a prefix test. No listed
	// name begins with two of the three prefixes, so the order of the checks is free.
	if ( name.rfind( "VControllernrf", 0 ) == 0 )
		return MakeClassId( "VControllernrf" );
	if ( name.rfind( "VControllerVector3nrf", 0 ) == 0 )
		return MakeClassId( "VControllerVector3nrf" );
	// The full word is needed: VControllerRotStaticTransform shares the first letters but belongs
	// to no key family.
	if ( name.rfind( "VControllerRotation", 0 ) == 0 )
		return MakeClassId( "VControllerRotation" );
	// VController and the six static transforms end here, and the caller makes no cast check for
	// them.
	return 0;
}

} // namespace

TEST( AnimationFactories, TheWorldMakesEveryControllerClassByItsId ) {
	// 7 without a family, 3 * 10 scalar, 3 rotation and 3 * 3 vector classes make 49.
	ASSERT_EQ( kControllerClasses.size(), 49u );
	const VStrongRef<VWorld> world( new VWorld( VString( "/tmp/velmor-anim-root" ), {}, {} ) );
	std::vector<uint64_t> registered;
	world->GetFactory<VController>().ForEachKey( [&]( uint64_t key ) { registered.push_back( key ); } );
	EXPECT_EQ( registered.size(), kControllerClasses.size() ) << "nothing else is registered";

	for ( const std::string &name : kControllerClasses ) {
		const uint64_t id = MakeClassId( name.c_str() );
		const VStrongRef<VController> made( world->CreateController( id ) );
		ASSERT_TRUE( made.IsValid() ) << name;
		EXPECT_EQ( made->GetClassId(), id ) << name;
		EXPECT_EQ( made->GetTimeScale(), 1.0f ) << name;
		EXPECT_EQ( made->GetInvTimeScale(), 1.0f ) << name;
		const uint64_t family = FamilyOf( name );
		// An object could report the right id and still derive from the wrong class; the cast
		// checks the real inheritance.
		if ( family == MakeClassId( "VControllernrf" ) ) {
			EXPECT_NE( dynamic_cast<VControllernrf *>( made.Get() ), nullptr ) << name;
		} else if ( family == MakeClassId( "VControllerVector3nrf" ) ) {
			EXPECT_NE( dynamic_cast<VControllerVector3nrf *>( made.Get() ), nullptr ) << name;
		} else if ( family == MakeClassId( "VControllerRotation" ) ) {
			EXPECT_NE( dynamic_cast<VControllerRotation *>( made.Get() ), nullptr ) << name;
		}
	}
	EXPECT_EQ( world->CreateController( MakeClassId( "VControllernrf" ) ), nullptr ) << "family bases are abstract";
}

TEST( AnimationFactories, TheWorldMakesEveryLinkTypeByItsNumber ) {
	const VStrongRef<VWorld> world( new VWorld( VString( "/tmp/velmor-anim-root" ), {}, {} ) );
	std::vector<uint64_t> registered;
	world->GetFactory<VControllerLink>().ForEachKey( [&]( uint64_t key ) { registered.push_back( key ); } );
	// The 19 numbered types and the plain VControllerLink, which is registered under the id of its
	// name.
	EXPECT_EQ( registered.size(), 20u );

	// One scalar controller serves all 19 types: creating a link does not depend on the kind of
	// controller it gets.
	const VStrongRef<VController> controller( world->CreateController( MakeClassId( "VControllernrfLinear_PosX" ) ) );
	for ( uint64_t type = 1; type <= 19; ++type ) {
		const VStrongRef<VControllerLink> link( world->CreateControllerLink( type, controller ) );
		ASSERT_TRUE( link.IsValid() ) << type;
		EXPECT_EQ( link->GetClassId(), type );
		EXPECT_EQ( link->GetTypeId(), type );
		EXPECT_TRUE( link->GetController() == controller );
		// Type 1 sits directly below the base link, types 4 and 13 to 15 below type 12, and the
		// others below type 1. So type 13 has parent 12, and type 12 has parent 1.
		const uint64_t parent = type == 1 ? VControllerLink::ClassId() : ( type == 4 || ( type >= 13 && type <= 15 ) ) ? 12u : 1u;
		EXPECT_EQ( link->GetParentTypeId(), parent ) << type;
	}
	const VStrongRef<VControllerLink> base( world->CreateControllerLink( VControllerLink::ClassId(), VStrongRef<VController>() ) );
	ASSERT_TRUE( base.IsValid() );
	EXPECT_EQ( base->GetClassId(), MakeClassId( "VControllerLink" ) );
	// The numbers just outside 1 to 19 on either side yield null, not a default link.
	EXPECT_EQ( world->CreateControllerLink( 20, controller ), nullptr );
	EXPECT_EQ( world->CreateControllerLink( 0, controller ), nullptr );
}
