// Reference objects: their block, the instance they build from a model (whole or one part),
// loads of maps that name models loaded before or after them, copies, resets, the rebuilt
// event, bone bindings inside the instance, the editor's listener that follows model edits, the
// refusal of models that instance themselves, and what a saved map holds of them.
#include <future>

#include "common/waituntil.h"
#include "engine/base/vwellknownnames.h"
#include "engine/geometry/vgeometryobj.h"
#include "engine/scene/vboneobj.h"
#include "engine/scene/vrefobj.h"
#include "engine/scene/vrefobj_cochangelistener.h"
#include "engine_maps/maps_test_util.h"

namespace VGE::MapsTest {
namespace {

// A model load held on its worker until the test opens the gate.
std::shared_future<void> modelGate;
bool HeldModelLoad( VStrongRef<VComplexObj> model ) {
	modelGate.wait();
	model->LoadFromFile();
	return true;
}

// "Name(child,child(...))" of an object and its subtree, children in list order.
std::string Tree( const VStrongRef<VBasicObj> &object ) {
	std::string out = Utf8( object->GetName() );
	std::string inner;
	for ( const auto &child : object->GetChildren() ) {
		inner += ( inner.empty() ? "" : "," ) + Tree( child );
	}
	return inner.empty() ? out : out + "(" + inner + ")";
}

class RefObjs : public MapFixture {
protected:
	void SetUp() override {
		MapFixture::SetUp();
		std::filesystem::create_directories( root.Path() / "data" / "Helpers" );
	}
	// Scene files are written through a world of their own, so that the names they carry ask
	// nothing of the world under test.
	template <typename F>
	void WriteSceneFile( bool map, const char *path, const char *name, F fill ) {
		const VStrongRef<VWorld> writer( new VWorld( VString( root.Path().string().c_str() ), {}, {} ) );
		{
			VStrongRef<VBasicObj> top;
			if ( map ) {
				top = VStrongRef<VBasicObj>( new VWorldMap( VWeakRef<VWorld>( writer ), VString( path ) ) );
			} else {
				top = VStrongRef<VBasicObj>( new VComplexObj( VWeakRef<VWorld>( writer ), VString( path ) ) );
				top->SetName( VString( name ) );
			}
			fill( top );
			ASSERT_TRUE( top->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
		}
		writer->StopTaskProcessors();
	}
	// A registered model held in memory only: Tree(Trunk(Leaf),Root).
	VStrongRef<VComplexObj> TreeModel( const char *path ) {
		const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
		model->SetName( VString( "Tree" ) );
		Add( Add( VStrongRef<VBasicObj>( model ), "Trunk", VTransformObj::ClassId() ), "Leaf", VTransformObj::ClassId() );
		Add( VStrongRef<VBasicObj>( model ), "Root", VTransformObj::ClassId() );
		return model;
	}
	void SaveTreeModel( const char *path ) {
		WriteSceneFile( false, path, "Tree", [this]( const VStrongRef<VBasicObj> &model ) {
			Add( Add( model, "Trunk", VTransformObj::ClassId() ), "Leaf", VTransformObj::ClassId() );
		} );
	}
	// Models in loops of references: Self names itself, A names B and B names A.
	void WriteLoopModels() {
		const struct {
			const char *path, *name, *child, *target;
		} loops[] = { { "/data/Helpers/Self.mdl", "Self", "Again", "/data/Helpers/Self.mdl" },
			{ "/data/Helpers/A.mdl", "A", "ToB", "/data/Helpers/B.mdl" }, { "/data/Helpers/B.mdl", "B", "ToA", "/data/Helpers/A.mdl" } };
		for ( const auto &loop : loops ) {
			WriteSceneFile( false, loop.path, loop.name, [this, &loop]( const VStrongRef<VBasicObj> &model ) {
				VStrongRef<VRefObj>( Add( model, loop.child, VRefObj::ClassId() ) )->SetComplexObjName( VString( loop.target ) );
			} );
		}
	}
	VStrongRef<VComplexObj> LoadModel( const char *path ) {
		return world->LoadComplexObj( VString( path ), LoadFlag_KeepPresent, VWorld::ComplexCompletion() );
	}
	VStrongRef<VRefObj> NewRef( const VStrongRef<VBasicObj> &parent, const char *name ) {
		return VStrongRef<VRefObj>( Add( parent, name, VRefObj::ClassId() ) );
	}
	// A reference object's own image with its block 80 carrying the two names.
	std::vector<uint8_t> RefImage( const char *part, const char *model ) {
		const VStrongRef<VBasicObj> fresh = Create( VRefObj::ClassId() );
		std::vector<uint8_t> image = SceneTest::SaveImage( fresh );
		image.resize( image.size() - 16 - 24 ); // the end chunk and block 80 with two empty names
		Bytes names;
		for ( const char *text : { part, model } ) {
			const std::vector<uint8_t> bytes = StringBytes( text );
			names.data.insert( names.data.end(), bytes.begin(), bytes.end() );
		}
		Bytes tail;
		tail.Chunk( 80, names ).End();
		image.insert( image.end(), tail.data.begin(), tail.data.end() );
		return image;
	}
	// Counts each reference object's rebuilt events, heard on its own handler.
	void CountRebuilds( const VStrongRef<VRefObj> &reference, int *count ) {
		const VRefObj *expected = reference.Get();
		reference->Connect( VRefObj::EventRebuild, VEventCallback( [expected, count]( VStrongRef<VEventData> data ) {
			const VStrongRef<VEvent_Obj<VRefObj>> payload( data );
			*count += payload.IsValid() && payload->GetObj().Get() == expected ? 1 : 0;
		} ) );
	}
	size_t SelfReferenceLines( const char *path ) {
		size_t n = 0;
		for ( const auto &[level, text] : log.Take() ) {
			n += level == 3 && text.find( path ) != std::string::npos && text.find( "reference to itself" ) != std::string::npos;
		}
		return n;
	}
};

// Block 80 follows the layer's block 30 and holds the part's name, then the model's; a load
// restores both and a save writes the same bytes again. A reference whose world is gone cannot
// read the block.
TEST_F( RefObjs, Block80FollowsTheLayerBlockAndRoundTrips ) {
	const std::vector<Chunk> chunks = SplitChunks( SceneTest::SaveImage( Create( VRefObj::ClassId() ) ), 8 );
	ASSERT_GE( chunks.size(), 2u );
	EXPECT_EQ( chunks[chunks.size() - 2].id, 30u );
	EXPECT_EQ( chunks.back().id, 80u );
	EXPECT_EQ( chunks.back().payload, std::vector<uint8_t>( 8, 0 ) );

	const struct {
		const char *part;
		const char *model;
	} cases[] = { { "", "" }, { "", "/data/Helpers/Tree.mdl" }, { "Wheel", "/data/Helpers/Car.mdl" } };
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.model );
		const std::vector<uint8_t> image = RefImage( c.part, c.model );
		const VStrongRef<VRefObj> reference( Create( VRefObj::ClassId() ) );
		ASSERT_TRUE( SceneTest::LoadImage( VStrongRef<VBasicObj>( reference ), image ) );
		EXPECT_EQ( Utf8( reference->GetSubObjName() ), c.part );
		EXPECT_EQ( Utf8( reference->GetComplexObjName() ), c.model );
		EXPECT_EQ( SceneTest::SaveImage( VStrongRef<VBasicObj>( reference ) ), image );
	}

	VStrongRef<VWorld> other( new VWorld( VString( root.Path().string().c_str() ), {}, {} ) );
	const VStrongRef<VBasicObj> orphan( other->GetFactory<VBasicObj>().Create( VRefObj::ClassId() ) );
	other->StopTaskProcessors();
	other.Release();
	EXPECT_FALSE( SceneTest::LoadImage( orphan, RefImage( "", "/data/Helpers/Tree.mdl" ) ) );
	EXPECT_TRUE( VStrongRef<VRefObj>( orphan )->GetComplexObjName().IsEmpty() );
}

// A map read on a worker instances a model already loaded while it loads; a model whose load
// is still running when the map's load completes is instanced when that load ends.
TEST_F( RefObjs, AMapLoadInstancesItsModelNowOrWhenTheModelArrives ) {
	const struct {
		bool loadedFirst;
		const char *model;
		const char *map;
	} cases[] = { { true, "/data/Helpers/Early.mdl", "/data/Maps/Early.vmap" },
		{ false, "/data/Helpers/Late.mdl", "/data/Maps/Late.vmap" } };
	for ( const auto &c : cases ) {
		SaveTreeModel( c.model );
		WriteSceneFile( true, c.map, "", [this, &c]( const VStrongRef<VBasicObj> &map ) {
			VStrongRef<VRefObj>( Add( map, "Oak", VRefObj::ClassId() ) )->SetComplexObjName( VString( c.model ) );
		} );
	}
	world->CreateTaskProcessors();
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.model );
		std::promise<void> gate;
		modelGate = gate.get_future().share();
		VStrongRef<VComplexObj> model;
		if ( c.loadedFirst ) {
			gate.set_value();
			model = LoadModel( c.model );
			ASSERT_TRUE( model.IsValid() );
		} else {
			world->GetRegistry<VComplexObj>().LoadAsync(
				VString( c.model ), LoadFlag_KeepPresent, VWorld::ComplexCompletion(), &HeldModelLoad );
		}
		std::promise<std::string> atCompletion;
		VStrongRef<VRefObj> oak;
		world->LoadWorldMap( VString( c.map ), 0, VWorld::MapCompletion( [&]( VStrongRef<VWorldMap> map ) {
			oak = map.IsValid() ? VStrongRef<VRefObj>( map->FindChildByPath( VString( "Oak" ) ) ) : VStrongRef<VRefObj>();
			atCompletion.set_value(
				oak.IsValid() ? Utf8( oak->GetComplexObjName() ) + " " + Tree( VStrongRef<VBasicObj>( oak ) ) : "no Oak" );
		} ) );
		std::future<std::string> seen = atCompletion.get_future();
		ASSERT_EQ( seen.wait_for( std::chrono::seconds( 30 ) ), std::future_status::ready );
		if ( c.loadedFirst ) {
			EXPECT_EQ( seen.get(), std::string( c.model ) + " Oak(Tree(Trunk(Leaf)))" );
		} else {
			EXPECT_EQ( seen.get(), std::string( c.model ) + " Oak" );
			EXPECT_FALSE( oak->GetComplexObj().IsValid() );
			gate.set_value();
			// the clone is attached under the object's lock, which the count takes
			ASSERT_TRUE( VGE::Test::WaitUntil( [&] { return oak->GetChildCount() == 1; } ) );
			EXPECT_EQ( Tree( VStrongRef<VBasicObj>( oak ) ), "Oak(Tree(Trunk(Leaf)))" );
			model = oak->GetComplexObj();
		}
		EXPECT_EQ( oak->GetComplexObj().Get(), model.Get() );
		EXPECT_FALSE( oak->GetAnimation( Animation_Self ).IsValid() ) << "a map gives its reference objects no self animation";
		EXPECT_TRUE( oak->GetAnimation( Animation_Children ).IsValid() );
	}
}

// The part's name picks top-level children of the clone: every child of that name stays, the
// first is the instance root and sits at the reference object; without a match the clone stays
// empty and there is no root.
TEST_F( RefObjs, ThePartNameKeepsEveryChildOfThatName ) {
	WriteSceneFile( false, "/data/Helpers/Car.mdl", "Car", [this]( const VStrongRef<VBasicObj> &model ) {
		for ( const float x : { 5.0f, 7.0f } ) {
			// siblings of one name: added as they are, never renamed
			const VStrongRef<VBasicObj> wheel( model->GetWorld()->GetFactory<VBasicObj>().Create( VTransformObj::ClassId() ) );
			wheel->SetName( VString( "Wheel" ) );
			VMatrixT4nrf at;
			at[12] = x;
			VStrongRef<VTransformObj>( wheel )->SetTransformMatrix( at );
			ASSERT_TRUE( model->AddChildObj( wheel ) );
			if ( x == 5.0f ) {
				Add( wheel, "Hub", VTransformObj::ClassId() );
				Add( model, "Body", VTransformObj::ClassId() );
			}
		}
	} );
	const VStrongRef<VComplexObj> model = LoadModel( "/data/Helpers/Car.mdl" );
	ASSERT_TRUE( model.IsValid() );
	const VStrongRef<VWorldMap> scene = NewMap( "/data/Maps/Street.vmap" );
	const struct {
		const char *part;
		const char *tree;
		bool rooted;
	} cases[] = { { "", "Car(Wheel(Hub),Body,Wheel)", false }, { "Wheel", "Car(Wheel(Hub),Wheel)", true }, { "Boot", "Car", false } };
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.part );
		const VStrongRef<VRefObj> car = NewRef( VStrongRef<VBasicObj>( scene ), "Ref" );
		ASSERT_TRUE( SceneTest::LoadImage( VStrongRef<VBasicObj>( car ), RefImage( c.part, "/data/Helpers/Car.mdl" ) ) );
		ASSERT_EQ( car->GetChildCount(), 1u );
		const VStrongRef<VBasicObj> clone = car->GetFirstChild();
		EXPECT_EQ( Tree( clone ), c.tree );
		const VStrongRef<VBasicObj> instanceRoot = car->GetInstanceRoot();
		EXPECT_EQ( instanceRoot.IsValid(), c.rooted );
		EXPECT_EQ( car->IsOwnInstance( VStrongRef<VBasicObj>() ), !c.rooted );
		if ( c.rooted ) {
			EXPECT_EQ( instanceRoot.Get(), clone->GetFirstChild().Get() );
			EXPECT_EQ( instanceRoot->GetChildCount(), 1u ) << "the first wheel, with its hub";
			EXPECT_TRUE( car->IsOwnInstance( instanceRoot ) );
			EXPECT_EQ( VStrongRef<VTransformObj>( instanceRoot )->GetTransformMatrix(), VMatrixT4nrf() );
			EXPECT_EQ( VStrongRef<VTransformObj>( clone->FindChildByPath( VString( "Wheel" ) ) )->GetTransformMatrix()[12], 0.0f );
		}
		EXPECT_FALSE( car->IsOwnInstance( clone ) );
		scene->RemoveChildObj( VStrongRef<VBasicObj>( car ) );
	}
}

// Copies take both names and the model and build their own instance; a copy from another class
// fails; a reset leaves nothing of the instance, its animation or the names.
TEST_F( RefObjs, CopyAndReset ) {
	const VStrongRef<VComplexObj> model = TreeModel( "/data/Helpers/Tree.mdl" );
	const VStrongRef<VWorldMap> scene = NewMap( "/data/Maps/Park.vmap" );
	const VStrongRef<VRefObj> source = NewRef( VStrongRef<VBasicObj>( scene ), "Source" );
	source->SetComplexObj( model );
	EXPECT_EQ( Utf8( source->GetComplexObjName() ), "/data/Helpers/Tree.mdl" );
	ASSERT_TRUE( source->GetAnimation( Animation_Children ).IsValid() );

	const VStrongRef<VRefObj> copy = NewRef( VStrongRef<VBasicObj>( scene ), "Copy" );
	ASSERT_TRUE( copy->CopyData( nullptr, VStrongRef<VBasicObj>( source ) ) );
	EXPECT_EQ( copy->GetComplexObj().Get(), model.Get() );
	EXPECT_EQ( copy->GetComplexObjName(), source->GetComplexObjName() );
	EXPECT_EQ( Tree( VStrongRef<VBasicObj>( copy ) ), "Source(Tree(Trunk(Leaf),Root))" );
	EXPECT_NE( copy->GetFirstChild().Get(), source->GetFirstChild().Get() );

	// a tree clone of the reference object holds one instance, its own
	const VStrongRef<VBasicObj> cloned = source->CloneTree( 0 );
	EXPECT_EQ( Tree( cloned ), "Source(Tree(Trunk(Leaf),Root))" );

	const VStrongRef<VRefObj> fresh( Create( VRefObj::ClassId() ) );
	EXPECT_FALSE( fresh->CopyData( nullptr, Create( VLayerObj::ClassId() ) ) );
	EXPECT_FALSE( fresh->GetComplexObj().IsValid() );
	EXPECT_TRUE( fresh->GetComplexObjName().IsEmpty() );
	EXPECT_EQ( fresh->GetChildCount(), 0u );

	ASSERT_TRUE( source->ResetData() );
	EXPECT_EQ( source->GetChildCount(), 0u );
	EXPECT_FALSE( source->GetAnimation( Animation_Children ).IsValid() );
	EXPECT_TRUE( source->GetComplexObjName().IsEmpty() );
	EXPECT_TRUE( source->GetSubObjName().IsEmpty() );
	EXPECT_FALSE( source->GetComplexObj().IsValid() );
	EXPECT_TRUE( source->IsOwnInstance( VStrongRef<VBasicObj>() ) );
}

// Every rebuild posts one rebuilt event; what does not rebuild posts none.
TEST_F( RefObjs, OneRebuiltEventPerRebuild ) {
	const VStrongRef<VComplexObj> model = TreeModel( "/data/Helpers/Tree.mdl" );
	const VStrongRef<VComplexObj> otherModel = TreeModel( "/data/Helpers/Other.mdl" );
	const VStrongRef<VWorldMap> scene = NewMap( "/data/Maps/Park.vmap" );
	const VStrongRef<VRefObj> reference = NewRef( VStrongRef<VBasicObj>( scene ), "Ref" );
	const VStrongRef<VRefObj> copy = NewRef( VStrongRef<VBasicObj>( scene ), "Copy" );
	int rebuilds = 0, copyRebuilds = 0;
	CountRebuilds( reference, &rebuilds );
	CountRebuilds( copy, &copyRebuilds );
	const struct {
		const char *what;
		std::function<void()> run;
		int expected;
		int expectedOnCopy;
	} cases[] = {
		{ "set the model", [&] { reference->SetComplexObj( model ); }, 1, 0 },
		{ "rebuild", [&] { reference->Rebuild(); }, 1, 0 },
		{ "its model changed", [&] { reference->OnComplexObjChanged( model ); }, 1, 0 },
		{ "another model changed", [&] { reference->OnComplexObjChanged( otherModel ); }, 0, 0 },
		{ "copied", [&] { copy->CopyData( nullptr, VStrongRef<VBasicObj>( reference ) ); }, 0, 1 },
		{ "set another model", [&] { reference->SetComplexObj( otherModel ); }, 1, 0 },
		{ "reset", [&] { reference->ResetData(); }, 0, 0 },
	};
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		Deliver();
		rebuilds = copyRebuilds = 0;
		c.run();
		Deliver();
		EXPECT_EQ( rebuilds, c.expected );
		EXPECT_EQ( copyRebuilds, c.expectedOnCopy );
	}
}

// A skinned mesh of the model binds to the bones of the instance it belongs to.
TEST_F( RefObjs, ASkinnedMeshBindsToTheInstancesBones ) {
	const VStrongRef<VComplexObj> rig( new VComplexObj( VWeakRef<VWorld>( world ), VString( "/data/Helpers/Rig.mdl" ) ) );
	rig->SetName( VString( "Rig" ) );
	const VStrongRef<VBasicObj> assetBone = Add( VStrongRef<VBasicObj>( rig ), "a", VBoneObj::ClassId() );
	const VStrongRef<VGeometryObj> skin( Add( VStrongRef<VBasicObj>( rig ), "Skin", VGeometryObj::ClassId() ) );
	skin->SetBoneOffset( VString( "Rig/a" ), VMatrixT4nrf() );
	BindGeometryBones( VStrongRef<VBasicObj>( skin ) );
	const VStrongRef<VWorldMap> scene = NewMap( "/data/Maps/Stage.vmap" );
	const VStrongRef<VRefObj> actors[] = { NewRef( VStrongRef<VBasicObj>( scene ), "One" ),
		NewRef( VStrongRef<VBasicObj>( scene ), "Two" ) };
	for ( const VStrongRef<VRefObj> &actor : actors ) {
		actor->SetComplexObj( rig );
	}
	for ( const VStrongRef<VRefObj> &actor : actors ) {
		SCOPED_TRACE( Utf8( actor->GetName() ) );
		const VStrongRef<VBasicObj> clone = actor->GetFirstChild();
		const VStrongRef<VGeometryObj> instanceSkin( clone->FindChildByPath( VString( "Skin" ) ) );
		const VStrongRef<VBasicObj> instanceBone = clone->FindChildByPath( VString( "a" ) );
		ASSERT_TRUE( instanceSkin.IsValid() && instanceBone.IsValid() );
		std::vector<VBasicObj *> bound;
		instanceSkin->ForEachBoneBinding( VMeshObj::BoneVisitor(
			[&]( const VString &, const VBoneBinding &binding ) { bound.push_back( binding.bone.Lock().Get() ); } ) );
		EXPECT_EQ( bound, std::vector<VBasicObj *>{ instanceBone.Get() } );
		EXPECT_NE( bound.front(), assetBone.Get() );
	}
}

// The walk of reference objects follows the tree walk (the start, then each child's subtree,
// deepest first, before the child) and reaches the references inside instances too.
TEST_F( RefObjs, ForEachRefObjFollowsTheTreeOrder ) {
	const VStrongRef<VComplexObj> inner = TreeModel( "/data/Helpers/Inner.mdl" );
	const VStrongRef<VComplexObj> outer( new VComplexObj( VWeakRef<VWorld>( world ), VString( "/data/Helpers/Outer.mdl" ) ) );
	NewRef( VStrongRef<VBasicObj>( outer ), "Nested" )->SetComplexObj( inner );
	const VStrongRef<VWorldMap> scene = NewMap( "/data/Maps/Walk.vmap" );
	NewRef( VStrongRef<VBasicObj>( scene ), "First" )->SetComplexObj( outer );
	NewRef( Add( VStrongRef<VBasicObj>( scene ), "Group", VLayerObj::ClassId() ), "Second" )->SetComplexObj( inner );
	const auto walk = []( const VStrongRef<VBasicObj> &from ) {
		std::vector<std::string> seen;
		from->ForEachRefObj( [&seen]( const VStrongRef<VRefObj> &reference ) { seen.push_back( Utf8( reference->GetName() ) ); } );
		return seen;
	};
	EXPECT_EQ( walk( VStrongRef<VBasicObj>( scene ) ), ( std::vector<std::string>{ "Nested", "First", "Second" } ) );
	EXPECT_EQ( walk( scene->FindChildByPath( VString( "First" ) ) ), ( std::vector<std::string>{ "First", "Nested" } ) )
		<< "the start first";
	EXPECT_EQ( walk( VStrongRef<VBasicObj>( inner ) ), std::vector<std::string>{} );
}

// Editing a registered model rebuilds every reference to it in every registered map, nested
// ones included, and no other reference and no map outside the registry.
TEST_F( RefObjs, TheListenerRebuildsEveryReferenceToAChangedModel ) {
	const VStrongRef<VComplexObj> model = TreeModel( "/data/Helpers/Tree.mdl" );
	const VStrongRef<VComplexObj> otherModel = TreeModel( "/data/Helpers/Other.mdl" );
	VStrongRef<VWorldMap> one, two;
	world->LoadWorldMap( one, VString( "/data/Maps/One.vmap" ), 0, VWorld::MapCompletion() );
	world->LoadWorldMap( two, VString( "/data/Maps/Two.vmap" ), 0, VWorld::MapCompletion() );
	ASSERT_TRUE( one.IsValid() && two.IsValid() );
	const VStrongRef<VWorldMap> loose = NewMap( "/data/Maps/Loose.vmap" );
	const VStrongRef<VRefObj> refs[] = { NewRef( VStrongRef<VBasicObj>( one ), "A1" ), NewRef( VStrongRef<VBasicObj>( one ), "Other" ),
		NewRef( VStrongRef<VBasicObj>( two ), "A2" ), NewRef( Add( VStrongRef<VBasicObj>( two ), "Group", VLayerObj::ClassId() ), "A3" ),
		NewRef( VStrongRef<VBasicObj>( loose ), "Loose" ) };
	const int expected[] = { 1, 0, 1, 1, 0 };
	int counts[5] = {};
	for ( int i = 0; i < 5; ++i ) {
		refs[i]->SetComplexObj( i == 1 ? otherModel : model );
		CountRebuilds( refs[i], &counts[i] );
	}
	const VStrongRef<VRefObj_CoChangeListener> listener( new VRefObj_CoChangeListener( VWeakRef<VWorld>( world ) ) );
	const VStrongRef<VBasicObj> trunk = model->FindChildByPath( VString( "Trunk" ) );
	const VStrongRef<VBasicObj> root = model->FindChildByPath( VString( "Root" ) ); // alive until its removal is heard
	// one rebuild per delivery pass: a child made under a name is added and then renamed, and a
	// batch of edits of two models rebuilds each model's references once
	const struct {
		const char *what;
		std::function<void()> edit;
		int rebuilds;
		int otherRebuilds; // of the reference to the other model
		const char *instance;
	} cases[] = {
		{ "child renamed", [&] { trunk->SetName( VString( "Stem" ) ); }, 1, 0, "Tree(Stem(Leaf),Root)" },
		{ "child moved", [&] { VStrongRef<VTransformObj>( trunk )->SetTransformMatrix( VMatrixT4nrf() ); }, 1, 0, "Tree(Stem(Leaf),Root)" },
		{ "child flagged", [&] { trunk->SetFlags( VBasicObj::EditorOnly ); }, 1, 0, "Tree(Stem(Leaf),Root)" },
		{ "child added", [&] { Add( trunk, "Bud", VTransformObj::ClassId() ); }, 1, 0, "Tree(Stem(Leaf,Bud),Root)" },
		{ "child removed", [&] { model->RemoveChildObj( root ); }, 1, 0, "Tree(Stem(Leaf,Bud))" },
		{ "model reloaded", [&] { model->OnChanged( true ); }, 1, 0, "Tree(Stem(Leaf,Bud))" },
		{ "a batch of edits",
		  [&] {
			  const VStrongRef<VBasicObj> bud = trunk->FindChildByPath( VString( "Bud" ) );
			  for ( int i = 0; i < 20; ++i ) {
				  Add( bud, ( "Twig" + std::to_string( i ) ).c_str(), VTransformObj::ClassId() );
			  }
			  bud->RemoveChildObj( bud->FindChildByPath( VString( "Twig7" ) ) );
			  trunk->SetName( VString( "Bole" ) );
			  otherModel->FindChildByPath( VString( "Trunk" ) )->SetName( VString( "Other" ) );
		  },
		  1, 1, "Tree(Bole(Leaf,Bud(Twig0,Twig1,Twig2,Twig3,Twig4,Twig5,Twig6,Twig8,Twig9,Twig10,Twig11,Twig12,Twig13,Twig14,"
			 "Twig15,Twig16,Twig17,Twig18,Twig19)))" },
		{ "child removed and let go before the update",
		  [&] {
			  const VStrongRef<VBasicObj> bud = trunk->FindChildByPath( VString( "Bud" ) );
			  bud->RemoveChildObj( bud->FindChildByPath( VString( "Twig19" ) ) );
		  },
		  1, 0, "Tree(Bole(Leaf,Bud(Twig0,Twig1,Twig2,Twig3,Twig4,Twig5,Twig6,Twig8,Twig9,Twig10,Twig11,Twig12,Twig13,Twig14,"
			 "Twig15,Twig16,Twig17,Twig18)))" },
	};
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		Deliver();
		std::fill( std::begin( counts ), std::end( counts ), 0 );
		c.edit();
		Deliver();
		for ( int i = 0; i < 5; ++i ) {
			EXPECT_EQ( counts[i], i == 1 ? c.otherRebuilds : expected[i] * c.rebuilds ) << Utf8( refs[i]->GetName() );
		}
		EXPECT_EQ( Tree( refs[0]->GetFirstChild() ), c.instance );
		EXPECT_EQ( Tree( refs[3]->GetFirstChild() ), c.instance );
	}
	// a listener dropped once it has heard an edit, with its rebuild step still queued
	VStrongRef<VRefObj_CoChangeListener> dropped( new VRefObj_CoChangeListener( VWeakRef<VWorld>( world ) ) );
	bool heard = false;
	const VEventCallback hear( [&heard]( VStrongRef<VEventData> ) { heard = true; } );
	VStrongRef<VEventHandler>( world )->Connect( VComplexObj::EventChildRename, hear );
	std::fill( std::begin( counts ), std::end( counts ), 0 );
	trunk->SetName( VString( "Trunk" ) );
	for ( int i = 0; i < 64 && !heard; ++i ) {
		world->Update();
	}
	ASSERT_TRUE( heard );
	ASSERT_NE( world->GetQueuedEventCount(), 0u ) << "the rebuild step waits behind the edit";
	dropped.Release();
	Deliver();
	EXPECT_EQ( counts[0], 1 ) << "the listener still alive rebuilds once";
	EXPECT_EQ( Tree( refs[0]->GetFirstChild() ),
		"Tree(Trunk(Leaf,Bud(Twig0,Twig1,Twig2,Twig3,Twig4,Twig5,Twig6,Twig8,Twig9,Twig10,Twig11,Twig12,Twig13,Twig14,Twig15,Twig16,Twig17,Twig18)))" );
	VStrongRef<VEventHandler>( world )->Disconnect( VComplexObj::EventChildRename, hear );
}

// A model that instances itself, directly or through a second model, is cloned once: the
// reference inside the clone stays empty and one error names the model.
TEST_F( RefObjs, AModelThatInstancesItselfIsRefused ) {
	WriteLoopModels();
	const struct {
		const char *path;
		const char *instance;
	} cases[] = { { "/data/Helpers/Self.mdl", "Self(Again)" }, { "/data/Helpers/A.mdl", "A(ToB(B(ToA)))" } };
	const VStrongRef<VWorldMap> scene = NewMap( "/data/Maps/Loop.vmap" );
	for ( const auto &c : cases ) {
		SCOPED_TRACE( c.path );
		// the models named inside are read here, one after the other (no worker threads)
		const VStrongRef<VComplexObj> model = LoadModel( c.path );
		ASSERT_TRUE( model.IsValid() );
		while ( world->RunWorkerTask() ) {
		}
		log.Take();
		const VStrongRef<VRefObj> placed = NewRef( VStrongRef<VBasicObj>( scene ), "Placed" );
		placed->SetComplexObj( model );
		EXPECT_EQ( SelfReferenceLines( c.path ), 1u );
		ASSERT_EQ( placed->GetChildCount(), 1u );
		EXPECT_EQ( Tree( placed->GetFirstChild() ), c.instance );
		Deliver();
	}
	// models that reference each other hold each other through those references: emptied,
	// they are freed once nothing else holds them
	for ( const char *path : { "/data/Helpers/Self.mdl", "/data/Helpers/A.mdl", "/data/Helpers/B.mdl" } ) {
		LoadModel( path )->ResetData();
	}
	scene->RemoveAllChildren();
	Deliver();
	EXPECT_EQ( world->GetRegistry<VComplexObj>().RemoveExpired(), 3u );
}

// Ten models, each with four references to the next, would instance a million models in one
// placement, without a cycle. The world's instances stop at its limit of objects: the models
// and the placement hold no more than that, the first reference the limit stops for a model
// names the model in an error, and everything taken is given back when the instances go.
TEST_F( RefObjs, ModelsThatFanOutStopAtTheWorldsLimitOfInstancedObjects ) {
	constexpr int kModels = 10;
	constexpr uint64_t kLimit = 5000;
	const auto modelPath = []( int i ) { return "/data/Helpers/Fan" + std::to_string( i ) + ".mdl"; };
	for ( int i = 0; i < kModels; ++i ) {
		const std::string path = modelPath( i ), next = modelPath( i + 1 );
		WriteSceneFile( false, path.c_str(), ( "Fan" + std::to_string( i ) ).c_str(), [&]( const VStrongRef<VBasicObj> &model ) {
			if ( i + 1 == kModels ) {
				Add( model, "Leaf", VTransformObj::ClassId() );
				return;
			}
			for ( const char *name : { "A", "B", "C", "D" } ) {
				VStrongRef<VRefObj>( Add( model, name, VRefObj::ClassId() ) )->SetComplexObjName( VString( next.c_str() ) );
			}
		} );
	}
	world->SetInstancedObjectLimit( kLimit );
	const VStrongRef<VComplexObj> first = LoadModel( modelPath( 0 ).c_str() );
	ASSERT_TRUE( first.IsValid() );
	while ( world->RunWorkerTask() ) {
	}
	const VStrongRef<VWorldMap> scene = NewMap( "/data/Maps/Fan.vmap" );
	const VStrongRef<VRefObj> placed = NewRef( VStrongRef<VBasicObj>( scene ), "Placed" );
	placed->SetComplexObj( first );
	while ( world->RunWorkerTask() ) {
	}
	EXPECT_LE( world->GetInstancedObjects(), kLimit );
	EXPECT_GT( world->GetInstancedObjects(), kLimit / 2 ) << "the limit stops the instances, not less";
	size_t refused = 0;
	for ( const auto &[level, text] : log.Take() ) {
		refused +=
			level == 3 && text.find( "/data/Helpers/Fan" ) != std::string::npos && text.find( "is not instanced" ) != std::string::npos;
	}
	EXPECT_GE( refused, 1u );
	EXPECT_LE( refused, size_t( kModels ) ) << "one line a model, not one for each reference the limit stops";
	// the taken count follows the instances: emptied, everything is given back
	placed->SetComplexObj( VStrongRef<VComplexObj>() );
	for ( int i = 0; i < kModels; ++i ) {
		LoadModel( modelPath( i ).c_str() )->ResetData();
	}
	Deliver();
	EXPECT_EQ( world->GetInstancedObjects(), 0u );
}

// Two threads instance two models that reference each other at the same time: each refuses
// on its own thread the model it started from, and neither waits for the other.
TEST_F( RefObjs, TwoThreadsInstancingModelsThatReferenceEachOther ) {
	WriteLoopModels();
	const VStrongRef<VComplexObj> a = LoadModel( "/data/Helpers/A.mdl" );
	while ( world->RunWorkerTask() ) {
	}
	const VStrongRef<VComplexObj> b = LoadModel( "/data/Helpers/B.mdl" );
	ASSERT_TRUE( a.IsValid() && b.IsValid() );
	log.Take();
	const VStrongRef<VWorldMap> scene = NewMap( "/data/Maps/Race.vmap" );
	const VStrongRef<VRefObj> toA = NewRef( VStrongRef<VBasicObj>( scene ), "PlacedA" );
	const VStrongRef<VRefObj> toB = NewRef( VStrongRef<VBasicObj>( scene ), "PlacedB" );
	constexpr int kRounds = 20;
	const auto instance = [kRounds]( VStrongRef<VRefObj> reference, VStrongRef<VComplexObj> model ) {
		GetLogManager()->OpenThreadLog( "Instancer" );
		for ( int i = 0; i < kRounds; ++i ) {
			reference->SetComplexObj( model );
		}
		GetLogManager()->CloseThreadLog();
	};
	std::future<void> first = std::async( std::launch::async, instance, toA, a );
	std::future<void> second = std::async( std::launch::async, instance, toB, b );
	for ( std::future<void> *done : { &first, &second } ) {
		if ( done->wait_for( std::chrono::seconds( 60 ) ) != std::future_status::ready ) {
			ADD_FAILURE() << "the two instancing threads wait for each other";
			fflush( stdout );
			std::_Exit( 1 );
		}
	}
	EXPECT_EQ( Tree( toA->GetFirstChild() ), "A(ToB(B(ToA)))" );
	EXPECT_EQ( Tree( toB->GetFirstChild() ), "B(ToA(A(ToB)))" );
	size_t refusedA = 0, refusedB = 0;
	for ( const auto &[level, text] : log.Take() ) {
		refusedA += level == 3 && text.find( "/data/Helpers/A.mdl" ) != std::string::npos;
		refusedB += level == 3 && text.find( "/data/Helpers/B.mdl" ) != std::string::npos;
	}
	EXPECT_EQ( refusedA, static_cast<size_t>( kRounds ) );
	EXPECT_EQ( refusedB, static_cast<size_t>( kRounds ) );
	a->ResetData();
	b->ResetData();
}

// A model whose load ends on a worker while the frame steps the map is instanced there; the
// frame and the rebuild take the map's and the reference object's locks in one order.
TEST_F( RefObjs, AModelArrivingDuringFramesIsInstanced ) {
	SaveTreeModel( "/data/Helpers/Tree.mdl" );
	world->CreateTaskProcessors();
	VStrongRef<VWorldMap> map;
	world->LoadWorldMap( map, VString( "/data/Maps/Live.vmap" ), 0, VWorld::MapCompletion() );
	ASSERT_TRUE( map.IsValid() );
	std::promise<void> gate;
	modelGate = gate.get_future().share();
	world->GetRegistry<VComplexObj>().LoadAsync(
		VString( "/data/Helpers/Tree.mdl" ), LoadFlag_KeepPresent, VWorld::ComplexCompletion(), &HeldModelLoad );
	const VStrongRef<VRefObj> oak = NewRef( VStrongRef<VBasicObj>( map ), "Oak" );
	oak->SetComplexObjName( VString( "/data/Helpers/Tree.mdl" ) );
	world->Update();
	EXPECT_EQ( oak->GetChildCount(), 0u );
	gate.set_value();
	ASSERT_TRUE( VGE::Test::WaitUntil( [&] {
		world->Update();
		return oak->GetChildCount() == 1;
	} ) );
	EXPECT_EQ( Tree( VStrongRef<VBasicObj>( oak ) ), "Oak(Tree(Trunk(Leaf)))" );
}

// A saved map holds the reference object's own blocks and nothing of its instance; loaded
// again, it builds one instance from the model.
TEST_F( RefObjs, ASavedMapHoldsTheReferenceButNotItsInstance ) {
	SaveTreeModel( "/data/Helpers/Tree.mdl" );
	const VStrongRef<VComplexObj> model = LoadModel( "/data/Helpers/Tree.mdl" );
	ASSERT_TRUE( model.IsValid() );
	{
		VStrongRef<VWorldMap> map;
		world->LoadWorldMap( map, VString( "/data/Maps/Saved.vmap" ), 0, VWorld::MapCompletion() );
		ASSERT_TRUE( map.IsValid() );
		NewRef( VStrongRef<VBasicObj>( map ), "Oak" )->SetComplexObj( model );
		ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	const std::vector<uint8_t> bytes = ReadFile( "/data/Maps/Saved.vmap" );
	const auto contains = [&bytes]( const std::vector<uint8_t> &needle ) {
		return std::search( bytes.begin(), bytes.end(), needle.begin(), needle.end() ) != bytes.end();
	};
	std::vector<uint8_t> block80 = Bytes().U64( 80 ).U64( 4 + 4 + 2 * 22 ).data;
	for ( const char *text : { "", "/data/Helpers/Tree.mdl" } ) {
		const std::vector<uint8_t> name = StringBytes( text );
		block80.insert( block80.end(), name.begin(), name.end() );
	}
	EXPECT_TRUE( contains( block80 ) );
	for ( const char *part : { "Trunk", "Leaf" } ) {
		std::vector<uint8_t> name = StringBytes( part );
		name.erase( name.begin(), name.begin() + 4 );
		EXPECT_FALSE( contains( name ) ) << part;
	}
	const VStrongRef<VWorldMap> reread = NewMap( "/data/Maps/Saved.vmap" );
	ASSERT_TRUE( reread->VDataBlock_Obj<VBasicObj>::Load( VStrongRef<VFile>(), true ) );
	const VStrongRef<VBasicObj> oak = reread->FindChildByPath( VString( "Oak" ) );
	ASSERT_TRUE( oak.IsValid() );
	EXPECT_EQ( Tree( oak ), "Oak(Tree(Trunk(Leaf)))" );
}

// A map whose reference names a model that does not read whole still loads: the reference keeps
// the model's name and draws nothing of the model, and the map's save writes the reference
// without touching the model's file, which no save writes.
TEST_F( RefObjs, AMapWithADamagedModelLoadsAndItsReferenceDrawsNothing ) {
	WriteSceneFile( false, "/data/Helpers/Broken.mdl", "Tree", [this]( const VStrongRef<VBasicObj> &model ) {
		Add( Add( model, "Trunk", VTransformObj::ClassId() ), "Leaf", VTransformObj::ClassId() );
		Add( model, "Root", VTransformObj::ClassId() );
	} );
	// Root's record names a class nobody knows: Trunk and Leaf are read before the break
	std::vector<uint8_t> damaged = ReadFile( "/data/Helpers/Broken.mdl" );
	const uint64_t transformId = VTransformObj::ClassId(), unknown = 0x0badc0de0badc0deull;
	size_t seen = 0;
	for ( size_t i = 14; i + 8 <= damaged.size() && seen < 3; ++i ) {
		if ( std::memcmp( &damaged[i], &transformId, 8 ) == 0 && ++seen == 3 ) {
			std::memcpy( &damaged[i], &unknown, 8 );
		}
	}
	ASSERT_EQ( seen, 3u );
	WriteFile( "/data/Helpers/Broken.mdl", damaged );
	WriteSceneFile( true, "/data/Maps/UsesBroken.vmap", "",
		[this]( const VStrongRef<VBasicObj> &map ) { NewRef( map, "Oak" )->SetComplexObjName( VString( "/data/Helpers/Broken.mdl" ) ); } );
	const VStrongRef<VWorldMap> map = NewMap( "/data/Maps/UsesBroken.vmap" );
	ASSERT_TRUE( map->LoadFromFile() );
	while ( world->RunWorkerTask() ) {
	}
	Deliver();
	const VStrongRef<VRefObj> oak( map->FindChildByPath( VString( "Oak" ) ) );
	ASSERT_TRUE( oak.IsValid() );
	EXPECT_EQ( Utf8( oak->GetComplexObjName() ), "/data/Helpers/Broken.mdl" );
	size_t drawn = 0; // objects of the model's tree below the instance's own copy of the model
	oak->ForEachDescendant(
		[&drawn]( const VStrongRef<VBasicObj> &object ) { drawn += VStrongRef<VComplexObj>( object ).IsValid() ? 0 : 1; } );
	EXPECT_EQ( drawn, 0u ) << Tree( VStrongRef<VBasicObj>( oak ) );
	const VStrongRef<VComplexObj> model = oak->GetComplexObj();
	if ( model.IsValid() ) {
		EXPECT_TRUE( model->HasLoadFailed() );
		EXPECT_FALSE( model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	}
	ASSERT_TRUE( map->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) );
	EXPECT_EQ( ReadFile( "/data/Helpers/Broken.mdl" ), damaged ) << "the model's file changed";
	const VStrongRef<VWorldMap> reread = NewMap( "/data/Maps/UsesBroken.vmap" );
	ASSERT_TRUE( reread->VDataBlock_Obj<VBasicObj>::Load( VStrongRef<VFile>(), true ) );
	const VStrongRef<VRefObj> kept( reread->FindChildByPath( VString( "Oak" ) ) );
	ASSERT_TRUE( kept.IsValid() );
	EXPECT_EQ( Utf8( kept->GetComplexObjName() ), "/data/Helpers/Broken.mdl" );
	while ( world->RunWorkerTask() ) {
	}
	Deliver();
}

} // namespace
} // namespace VGE::MapsTest
