/*
 * Builds small trees of named nodes and checks child order, parent links, change notices and
 * destruction. A parent holds its children by strong references, while a child's link to its
 * parent does not keep that parent alive. Node destructors report to a vector owned by the
 * fixture, through a global pointer that is set only while a test runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcore/containers/vselftree.h"

using namespace VGE;

namespace {

struct Node;
std::vector<std::string> *destroyedLog = nullptr;

struct Node : public VSelfTree<Node> {
	explicit Node( std::string name ) : name( std::move( name ) ) {}
	// This body runs before the base class lets go of the children, so a parent's name is logged
	// ahead of those that die with it.
	~Node() override {
		if ( destroyedLog != nullptr ) {
			destroyedLog->push_back( name );
		}
	}
	void OnParentChanged() override { ++parentChanges; }
	std::vector<std::string> ChildNames() const {
		std::vector<std::string> names;
		for ( const VStrongRef<Node> &child : GetChildren() ) {
			names.push_back( child->name );
		}
		return names;
	}
	std::string name;
	int parentChanges = 0;
};

VStrongRef<Node> Make( const char *name ) {
	VStrongRef<Node> node;
	node.Reset( new Node( name ) );
	return node;
}

class SelfTree : public ::testing::Test {
protected:
	void SetUp() override { destroyedLog = &destroyed; }
	// Nodes destroyed after this point must not write to the fixture's vector, which is about to
	// go away.
	void TearDown() override { destroyedLog = nullptr; }
	std::vector<std::string> destroyed;
};

TEST_F( SelfTree, AddingTwiceKeepsOneEntryAtTheEnd ) {
	VStrongRef<Node> root = Make( "root" ), a = Make( "a" ), b = Make( "b" );
	EXPECT_FALSE( root->GetFirstChild().IsValid() );
	EXPECT_FALSE( root->AddChild( VStrongRef<Node>() ) );
	EXPECT_TRUE( root->AddChild( a ) );
	EXPECT_TRUE( root->AddChild( b ) );
	// Adding a present child again succeeds and moves it to the end: a, b becomes b, a, not a, b,
	// a.
	EXPECT_TRUE( root->AddChild( a ) );
	EXPECT_EQ( root->ChildNames(), ( std::vector<std::string>{ "b", "a" } ) );
	EXPECT_EQ( a->GetParent(), root );
	EXPECT_EQ( root->GetFirstChild(), b );
}

TEST_F( SelfTree, MovingAChildTellsItTwice ) {
	VStrongRef<Node> first = Make( "A" ), second = Make( "B" ), child = Make( "c" ), other = Make( "d" );
	first->AddChild( child );
	second->AddChild( other );
	// Joining the first parent has already been counted, so the count restarts before the move.
	child->parentChanges = 0;
	second->AddChild( child );
	// One call for leaving the old parent and one for joining the new.
	EXPECT_EQ( child->parentChanges, 2 );
	EXPECT_TRUE( first->ChildNames().empty() );
	EXPECT_EQ( second->ChildNames(), ( std::vector<std::string>{ "d", "c" } ) );
	EXPECT_EQ( child->GetParent(), second );
	child->Detach();
	EXPECT_FALSE( child->GetParent().IsValid() );
	EXPECT_EQ( second->ChildNames(), ( std::vector<std::string>{ "d" } ) );
}

TEST_F( SelfTree, RemoveFindsTheSameObjectOnly ) {
	// The equal names show that removal compares objects, not contents.
	VStrongRef<Node> root = Make( "root" ), child = Make( "same" ), lookAlike = Make( "same" );
	root->AddChild( child );
	root->RemoveChild( lookAlike );
	EXPECT_EQ( root->ChildNames().size(), 1u );
	root->RemoveChild( child );
	EXPECT_TRUE( root->ChildNames().empty() );
	EXPECT_FALSE( child->GetParent().IsValid() );
}

TEST_F( SelfTree, RemovingTheLastOwnerDestroysTheChild ) {
	VStrongRef<Node> root = Make( "root" );
	// The temporary reference ends with this statement, leaving the tree as the only owner.
	root->AddChild( Make( "only" ) );
	root->RemoveChild( root->GetFirstChild() );
	EXPECT_EQ( destroyed, ( std::vector<std::string>{ "only" } ) );
}

TEST_F( SelfTree, DestroyingARootTakesItsSubtreeButNotWhatOthersHold ) {
	VStrongRef<Node> root = Make( "root" ), kept;
	{
		VStrongRef<Node> a = Make( "a" ), b = Make( "b" ), grandchild = Make( "g" );
		root->AddChild( a );
		root->AddChild( b );
		a->AddChild( grandchild );
		// After this block root alone holds a and b, while g is held by both a and kept.
		kept = grandchild;
	}
	root.Release();
	// "g" is absent because kept still owns it; it has only lost its parent.
	EXPECT_EQ( destroyed, ( std::vector<std::string>{ "root", "a", "b" } ) );
	ASSERT_TRUE( kept.IsValid() );
	EXPECT_FALSE( kept->GetParent().IsValid() );
	// At least one call for joining a and one for being cut loose when a was destroyed.
	EXPECT_GE( kept->parentChanges, 2 );
}

TEST_F( SelfTree, ParentGoneMeansEmptyParent ) {
	VStrongRef<Node> child = Make( "child" );
	{
		VStrongRef<Node> parent = Make( "parent" );
		parent->AddChild( child );
		EXPECT_TRUE( child->GetParent().IsValid() );
	}
	EXPECT_FALSE( child->GetParent().IsValid() );
	child->Detach(); // nothing to leave
}

} // namespace
