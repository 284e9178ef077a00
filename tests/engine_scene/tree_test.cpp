/*
 * Tests for the scene object tree: how children are named, found by path, moved, cloned, searched
 * and loaded. The fixture supplies the world, a root named Scene Root and the log; the tests grow
 * small trees under that root and read them back through the objects' own calls. Where a call is
 * refused, they look at its result and often also at what must stay unchanged.
 */
#include <string>
#include <vector>

#include "scene_test_util.h"

using namespace VGE;
using namespace VGE::SceneTest;

namespace {

using SceneTree = SceneFixture;

// Keeps the order of GetChildren() and repeats equal names, so one comparison checks names, order
// and count together.
std::vector<std::string> ChildNames( const VStrongRef<VBasicObj> &object ) {
	std::vector<std::string> names;
	for ( const auto &child : object->GetChildren() ) {
		names.push_back( Utf8( child->GetName() ) );
	}
	return names;
}

// Accepts the base name followed directly by a number in parentheses: with base Box, Box(2) passes
// while Box, Box() and Box (2) do not. The number itself is left open, so the tests do not depend
// on where counting starts.
bool EndsWithCounter( const std::string &name, const std::string &base ) {
	// Two parentheses and at least one digit make three characters. Testing the length first keeps
	// the indexing below in range.
	if ( name.size() < base.size() + 3 || name.compare( 0, base.size(), base ) != 0 ) {
		return false;
	}
	if ( name[base.size()] != '(' || name.back() != ')' ) {
		return false;
	}
	// For Box(12) this takes 7 - 3 - 2 = 2 characters from position 4, giving 12.
	const std::string digits = name.substr( base.size() + 1, name.size() - base.size() - 2 );
	return !digits.empty() && digits.find_first_not_of( "0123456789" ) == std::string::npos;
}

TEST_F( SceneTree, SiblingNamesAreMadeUniqueBySetNameAndCreateChildObj ) {
	const auto a = root->CreateChildObj( VString( "Box" ), VTransformObj::ClassId() );
	const auto b = root->CreateChildObj( VString( "Box" ), VTransformObj::ClassId() );
	ASSERT_TRUE( a.IsValid() && b.IsValid() );
	EXPECT_EQ( Utf8( a->GetName() ), "Box" );
	EXPECT_TRUE( EndsWithCounter( Utf8( b->GetName() ), "Box" ) ) << Utf8( b->GetName() );

	// renaming onto a sibling's name, and to the empty name (the parent's name, made unique)
	const auto c = root->CreateChildObj( VString( "Other" ), VLayerObj::ClassId() );
	// At this point a is Box and b is Box with a counter, so the new name has to avoid both; the
	// check against b's name below catches a counter handed out twice.
	c->SetName( VString( "Box" ) );
	EXPECT_TRUE( EndsWithCounter( Utf8( c->GetName() ), "Box" ) ) << Utf8( c->GetName() );
	EXPECT_NE( Utf8( c->GetName() ), Utf8( b->GetName() ) );
	c->SetName( VString() );
	EXPECT_EQ( Utf8( c->GetName() ), "Scene Root" ) << "the parent's name is free among its children";
	a->SetName( VString() );
	EXPECT_TRUE( EndsWithCounter( Utf8( a->GetName() ), "Scene Root" ) ) << Utf8( a->GetName() );

	// a root keeps its name when given the empty one
	root->SetName( VString() );
	EXPECT_EQ( Utf8( root->GetName() ), "Scene Root" );

	// AddChildObj and CreateChildObjByClass test no names: the first of two equal names is found
	const auto twin = Make( VBasicObj::ClassId(), "Box" );
	ASSERT_TRUE( root->AddChildObj( twin ) );
	EXPECT_EQ( Utf8( twin->GetName() ), "Box" );
	// a and c have been renamed and b carries a counter, so no earlier child is called exactly Box
	// and the lookup reaches twin.
	EXPECT_TRUE( root->FindChildByPath( VString( "Box" ) ) == twin ) << "the first child now named Box";
	const auto unnamed = root->CreateChildObjByClass( VBasicObj::ClassId() );
	ASSERT_TRUE( unnamed.IsValid() );
	EXPECT_TRUE( unnamed->GetName().IsEmpty() );
}

TEST_F( SceneTree, FindChildByPathTakesTheFirstOfEqualNames ) {
	const auto first = Make( VBasicObj::ClassId(), "Twin" );
	const auto second = Make( VBasicObj::ClassId(), "Twin" );
	ASSERT_TRUE( root->AddChildObj( first ) );
	ASSERT_TRUE( root->AddChildObj( second ) );
	EXPECT_EQ( ChildNames( root ), ( std::vector<std::string>{ "Twin", "Twin" } ) );
	EXPECT_TRUE( root->FindChildByPath( VString( "Twin" ) ) == first );
	// Deep hangs below the second Twin. The lookup settles on the first Twin, finds no Deep there
	// and gives up instead of going back.
	second->CreateChildObj( VString( "Deep" ), VBasicObj::ClassId() );
	EXPECT_FALSE( root->FindChildByPath( VString( "Twin/Deep" ) ).IsValid() ) << "no other child of the same name is tried";
}

TEST_F( SceneTree, PathsAndLookUpsByPath ) {
	const auto camera = root->CreateChildObj( VString( "Camera Default" ), VTransformObj::ClassId() );
	const auto arm = root->CreateChildObj( VString( "Arm" ), VTransformObj::ClassId() );
	const auto hand = arm->CreateChildObj( VString( "Hand" ), VBoneObj::ClassId() );
	EXPECT_EQ( Utf8( VString::FromBuffer( camera->GetPath() ) ), "Scene Root/Camera Default/" );
	EXPECT_EQ( Utf8( VString::FromBuffer( hand->GetPath() ) ), "Scene Root/Arm/Hand/" );
	EXPECT_EQ( Utf8( VString::FromBuffer( root->GetPath() ) ), "Scene Root/" );

	// FindObjByPath expects the path to begin with the name of the object it is called on; a
	// closing slash makes no difference. An empty path, a leading slash, a wrong first name or a
	// missing last name gives an empty reference.
	struct Case {
		const char *path;
		VStrongRef<VBasicObj> expected;
	} cases[] = {
		{ "Scene Root", root },
		{ "Scene Root/", root },
		{ "Scene Root/Camera Default/", camera },
		{ "Scene Root/Arm/Hand/", hand },
		{ "Scene Root/Arm/Hand", hand },
		{ "Scene Root/Arm/Foot/", VStrongRef<VBasicObj>() },
		{ "Other Root/Arm/", VStrongRef<VBasicObj>() },
		{ "", VStrongRef<VBasicObj>() },
		{ "/Arm/", VStrongRef<VBasicObj>() },
	};
	for ( const Case &c : cases ) {
		const VStrongRef<VBasicObj> found = root->FindObjByPath( VString( c.path ) );
		EXPECT_EQ( found.GetCounts(), c.expected.GetCounts() ) << c.path;
	}
	// a path read back from GetPath finds its object again
	EXPECT_TRUE( root->FindObjByPath( VString::FromBuffer( hand->GetPath() ) ) == hand );
	EXPECT_TRUE( arm->FindChildByPath( VString( "Hand/" ) ) == hand );

	// without a reference or complex object above, the root resolves the path
	EXPECT_TRUE( hand->FindInComplexOwner( VString( "Scene Root/Camera Default" ) ) == camera );

	// below a complex object the path starts with the complex object's own name
	const auto model = root->CreateChildObj( VString( "Model" ), MakeClassId( "VComplexObj" ) );
	ASSERT_TRUE( model.IsValid() );
	const auto bone = model->CreateChildObj( VString( "Bone" ), VBoneObj::ClassId() );
	const auto mesh = bone->CreateChildObj( VString( "Mesh" ), VTransformObj::ClassId() );
	// Model is the complex object above mesh, so the search starts there and a path that begins at
	// the scene root no longer resolves.
	EXPECT_TRUE( mesh->FindInComplexOwner( VString( "Model/Bone/" ) ) == bone );
	EXPECT_FALSE( mesh->FindInComplexOwner( VString( "Scene Root/Model/Bone/" ) ).IsValid() );
}

TEST_F( SceneTree, AddingThisObjectOrAnAncestorIsRefusedAndChangesNothing ) {
	const auto arm = root->CreateChildObj( VString( "Arm" ), VTransformObj::ClassId() );
	const auto hand = arm->CreateChildObj( VString( "Hand" ), VTransformObj::ClassId() );
	// The creation events are delivered before the recorder listens, so the empty record list
	// further down speaks for the refused adds alone.
	Deliver();
	EventRecorder events;
	events.Listen( *root );

	// Each of these would close a loop in the tree: the root and the parent already contain hand,
	// and hand would contain itself. Each refusal logs one line, hence the count of three; the
	// empty reference has its own message.
	EXPECT_FALSE( hand->AddChildObj( root ) );
	EXPECT_FALSE( hand->AddChildObj( arm ) );
	EXPECT_FALSE( hand->AddChildObj( hand ) );
	EXPECT_EQ( log.Count( 3, "Failed to add object to the list." ), 3u );
	EXPECT_FALSE( root->AddChildObj( VStrongRef<VBasicObj>() ) );
	EXPECT_EQ( log.Count( 3, "Can't add empty object to the list." ), 1u );

	EXPECT_FALSE( root->GetParentObj().IsValid() );
	EXPECT_TRUE( arm->GetParentObj() == root );
	EXPECT_TRUE( hand->GetParentObj() == arm );
	EXPECT_EQ( hand->GetChildCount(), 0u );
	EXPECT_EQ( ChildNames( root ), std::vector<std::string>{ "Arm" } );
	Deliver();
	EXPECT_TRUE( events.records.empty() );

	// moving a subtree elsewhere is fine: it leaves its former parent
	const auto other = root->CreateChildObj( VString( "Other" ), VBasicObj::ClassId() );
	EXPECT_TRUE( other->AddChildObj( hand ) );
	EXPECT_EQ( arm->GetChildCount(), 0u );
	EXPECT_TRUE( hand->GetParentObj() == other );
}

TEST_F( SceneTree, CloneTreeCopiesClassesNamesAndFlagsButNoTransientSubtree ) {
	const auto arm = root->CreateChildObj( VString( "Arm" ), VLayerObj::ClassId() );
	arm->SetFlags( VBasicObj::DiscardParentScale );
	const auto hand = arm->CreateChildObj( VString( "Hand" ), VBoneObj::ClassId() );
	const auto helper = arm->CreateChildObj( VString( "Helper" ), VTransformObj::ClassId() );
	// The flags sit on helper alone; Below Helper has none set here and is left out because its
	// parent is.
	helper->SetFlags( VBasicObj::Transient | VBasicObj::EditorOnly );
	helper->CreateChildObj( VString( "Below Helper" ), VTransformObj::ClassId() );
	Deliver();

	const VStrongRef<VBasicObj> copy = root->CloneTree( 0 );
	ASSERT_TRUE( copy.IsValid() );
	EXPECT_FALSE( copy->GetParentObj().IsValid() ) << "the caller attaches the copy";
	EXPECT_EQ( copy->GetClassId(), VBasicObj::ClassId() );
	const auto armCopy = copy->FindObjByPath( VString( "Scene Root/Arm" ) );
	ASSERT_TRUE( armCopy.IsValid() );
	EXPECT_FALSE( armCopy == arm );
	EXPECT_EQ( armCopy->GetClassId(), VLayerObj::ClassId() );
	EXPECT_EQ( armCopy->GetFlags(), uint32_t( VBasicObj::DiscardParentScale ) );
	EXPECT_EQ( ChildNames( armCopy ), std::vector<std::string>{ "Hand" } );
	EXPECT_EQ( armCopy->GetFirstChild()->GetClassId(), VBoneObj::ClassId() );

	EXPECT_FALSE( helper->CloneTree( 0 ).IsValid() );
	Deliver();
	EXPECT_EQ( world->GetQueuedEventCount(), 0u );
}

TEST_F( SceneTree, FindFirstObjOfClassSearchesDescendantsBeforeTheirParent ) {
	const auto a = root->CreateChildObj( VString( "A" ), VLayerObj::ClassId() );
	const auto deep = a->CreateChildObj( VString( "Deep" ), VLayerObj::ClassId() );
	const auto b = root->CreateChildObj( VString( "B" ), VLayerObj::ClassId() );
	// A and B have the class too, but A's child is tested before A, and A's subtree before B.
	EXPECT_TRUE( root->FindFirstObjOfClass( VLayerObj::ClassId() ) == deep );
	EXPECT_TRUE( b->FindFirstObjOfClass( VLayerObj::ClassId() ) == b );
	EXPECT_FALSE( root->FindFirstObjOfClass( VSpotLightObj::ClassId() ).IsValid() );
	EXPECT_FALSE( root->FindFirstObjOfClass( VTransformObj::ClassId() ).IsValid() ) << "exact classes only";

	std::vector<std::string> order;
	// The starting object comes first here, although below it children come before their parent:
	// Deep precedes A. ForEachDescendant keeps that order and leaves the starting object out.
	root->ForEachInTree( [&order]( const VStrongRef<VBasicObj> &object ) { order.push_back( Utf8( object->GetName() ) ); } );
	EXPECT_EQ( order, ( std::vector<std::string>{ "Scene Root", "Deep", "A", "B" } ) );
	order.clear();
	// Visitor takes a plain function and a data pointer, so the list travels as void * and Add
	// casts it back to the type passed in below.
	struct Names {
		static void Add( void *data, VStrongRef<VBasicObj> object ) {
			static_cast<std::vector<std::string> *>( data )->push_back( Utf8( object->GetName() ) );
		}
	};
	root->ForEachDescendant( VBasicObj::Visitor{ &Names::Add, &order } );
	EXPECT_EQ( order, ( std::vector<std::string>{ "Deep", "A", "B" } ) );
}

TEST_F( SceneTree, CreationFailsWithoutAFactoryEntryOrAWorld ) {
	EXPECT_FALSE( root->CreateChildObj( VString( "X" ), MakeClassId( "VNoSuchObj" ) ).IsValid() );
	EXPECT_EQ( root->GetChildCount(), 0u );
	const auto orphan = Make( VTransformObj::ClassId(), "Orphan" );
	// orphan lives on through its own reference. Creating a child now fails even though VBasicObj
	// is a known class, so the missing world is the cause.
	world.Release();
	EXPECT_FALSE( orphan->CreateChildObj( VString( "X" ), VBasicObj::ClassId() ).IsValid() );
	orphan->SetName( VString( "Renamed" ) );
	EXPECT_EQ( Utf8( orphan->GetName() ), "Renamed" ) << "a name is kept without a world; the event is dropped";
}

TEST_F( SceneTree, LoadChildObjAttachesOnlyAWholeObject ) {
	const auto source = Make( VLayerObj::ClassId(), "Layer" );
	const std::vector<uint8_t> image = SaveImage( source );

	FilesTest::MemFile *mem = nullptr;
	const auto loaded = root->LoadChildObj( FilesTest::Mem( mem, image ) );
	ASSERT_TRUE( loaded.IsValid() );
	EXPECT_EQ( loaded->GetClassId(), VLayerObj::ClassId() );
	EXPECT_TRUE( loaded->GetParentObj() == root );

	Bytes unknown;
	unknown.U64( MakeClassId( "VNoSuchObj" ) ).End();
	EXPECT_FALSE( root->LoadChildObj( FilesTest::Mem( mem, unknown.data ) ).IsValid() );
	EXPECT_GE( log.Count( 3, "No scene object class" ), 1u );
	// A cut image must not leave a half-read object among the children; the final count of one is
	// the layer from the whole image.
	std::vector<uint8_t> cut( image.begin(), image.begin() + image.size() / 2 );
	EXPECT_FALSE( root->LoadChildObj( FilesTest::Mem( mem, cut ) ).IsValid() );
	EXPECT_FALSE( root->LoadChildObj( FilesTest::Mem( mem, { 1, 2, 3 } ) ).IsValid() );
	EXPECT_EQ( root->GetChildCount(), 1u );
}

} // namespace
