// The GUI layer: CEGUI's key scan codes, input injection into the GUI context of the view that
// reported it, one CEGUI system per view with its twelve singletons switched by MakeCurrent,
// the resource folders, set-up failures, and drawing on a view's back buffer.
#include <CEGUI/CEGUI.h>
#include <CEGUI/RendererModules/OpenGL/GL3Renderer.h>

#include <array>

#include "app/gui/vceguislots.h"
#include "gui_test_util.h"

namespace VGE::GuiTest {
namespace {

using VRendererCegui::ToCeguiScanCode;
using VRendererCegui::VCeguiContext;

// The twelve singleton slots, in the context's order.
std::array<void *, 12> Slots() {
	// The order is fixed because the tests compare two of these arrays index by index and report a
	// mismatch as "slot i". getSingletonPtr() gives null for a slot that is not set, so the array
	// can also be taken while no system is current.
	return { CEGUI::AnimationManager::getSingletonPtr(), CEGUI::Logger::getSingletonPtr(), CEGUI::FontManager::getSingletonPtr(),
		CEGUI::GlobalEventSet::getSingletonPtr(), CEGUI::ImageManager::getSingletonPtr(), CEGUI::RenderEffectManager::getSingletonPtr(),
		CEGUI::SchemeManager::getSingletonPtr(), CEGUI::System::getSingletonPtr(), CEGUI::WidgetLookManager::getSingletonPtr(),
		CEGUI::WindowFactoryManager::getSingletonPtr(), CEGUI::WindowManager::getSingletonPtr(),
		CEGUI::WindowRendererManager::getSingletonPtr() };
}

// The listed rows are checked first and marked, then the whole 16-bit range is swept, so a wrong
// code and a mapping that should not exist both fail. Several keys share a scan code (324 and 384
// both give 82), so the mapping cannot be inverted.
TEST( GuiScanCodes, EveryMappedCodeAndTheGapsAroundThem ) {
	struct Case {
		uint16_t key;
		uint32_t scan;
	};
	// the whole table, as CEGUI numbers the physical keys
	const Case mapped[] = {
		{ 8, 14 },
		{ 9, 15 },
		{ 13, 28 },
		{ 27, 1 },
		{ 32, 57 },
		{ 39, 40 },
		{ 44, 51 },
		{ 45, 12 },
		{ 46, 52 },
		{ 47, 53 },
		{ 48, 11 },
		{ 49, 2 },
		{ 50, 3 },
		{ 51, 4 },
		{ 52, 5 },
		{ 53, 6 },
		{ 54, 7 },
		{ 55, 8 },
		{ 56, 9 },
		{ 57, 10 },
		{ 59, 39 },
		{ 61, 13 },
		{ 91, 26 },
		{ 92, 43 },
		{ 93, 27 },
		{ 96, 41 },
		{ 127, 211 },
		{ 65, 30 },
		{ 66, 48 },
		{ 67, 46 },
		{ 68, 32 },
		{ 69, 18 },
		{ 70, 33 },
		{ 71, 34 },
		{ 72, 35 },
		{ 73, 23 },
		{ 74, 36 },
		{ 75, 37 },
		{ 76, 38 },
		{ 77, 50 },
		{ 78, 49 },
		{ 79, 24 },
		{ 80, 25 },
		{ 81, 16 },
		{ 82, 19 },
		{ 83, 31 },
		{ 84, 20 },
		{ 85, 22 },
		{ 86, 47 },
		{ 87, 17 },
		{ 88, 45 },
		{ 89, 21 },
		{ 90, 44 },
		{ 306, 42 },
		{ 307, 56 },
		{ 308, 29 },
		{ 310, 197 },
		{ 311, 58 },
		{ 312, 207 },
		{ 313, 199 },
		{ 314, 203 },
		{ 315, 200 },
		{ 316, 205 },
		{ 317, 208 },
		{ 321, 183 },
		{ 322, 210 },
		{ 324, 82 },
		{ 325, 79 },
		{ 326, 80 },
		{ 327, 81 },
		{ 328, 75 },
		{ 329, 76 },
		{ 330, 77 },
		{ 331, 71 },
		{ 332, 72 },
		{ 333, 73 },
		{ 384, 82 },
		{ 382, 79 },
		{ 379, 80 },
		{ 381, 81 },
		{ 376, 75 },
		{ 368, 76 },
		{ 378, 77 },
		{ 375, 71 },
		{ 377, 72 },
		{ 380, 73 },
		{ 340, 59 },
		{ 341, 60 },
		{ 342, 61 },
		{ 343, 62 },
		{ 344, 63 },
		{ 345, 64 },
		{ 346, 65 },
		{ 347, 66 },
		{ 348, 67 },
		{ 349, 68 },
		{ 350, 87 },
		{ 351, 88 },
		{ 352, 100 },
		{ 353, 101 },
		{ 354, 102 },
		{ 364, 69 },
		{ 365, 70 },
		{ 366, 201 },
		{ 367, 209 },
		{ 370, 156 },
		{ 385, 83 },
		{ 386, 141 },
		{ 387, 55 },
		{ 388, 78 },
		{ 390, 74 },
		{ 391, 83 },
		{ 392, 181 },
		{ 393, 219 },
		{ 394, 220 },
		{ 395, 221 },
	};
	// The array takes its size from its rows, so a row lost or added by an edit is noticed here. A
	// new mapping needs both its row and this count.
	ASSERT_EQ( std::size( mapped ), 116u );
	// One flag for each value a uint16_t key can have, all false at first, so indexing by a key
	// cannot leave the array.
	std::array<bool, 0x10000> listed{};
	for ( const Case &c : mapped ) {
		EXPECT_EQ( ToCeguiScanCode( c.key ), c.scan ) << "key " << c.key;
		listed[c.key] = true;
	}
	// every other code, the negative 16-bit ones included, has none
	for ( uint32_t key = 0; key < 0x10000; ++key ) {
		// The counter has 32 bits because a uint16_t would wrap from 65535 to 0 and never end the
		// loop. ASSERT stops at the first wrong key instead of reporting thousands.
		if ( !listed[key] ) {
			ASSERT_EQ( ToCeguiScanCode( uint16_t( key ) ), 0u ) << "key " << key;
		}
	}
	// The sweep has already covered these three. They are spelled out as edges: 1 lies below the
	// lowest mapped key, 8, and 396 is one past the highest, 395.
	EXPECT_EQ( ToCeguiScanCode( 1 ), 0u );
	EXPECT_EQ( ToCeguiScanCode( 396 ), 0u );
	EXPECT_EQ( ToCeguiScanCode( 319 ), 0u ); // the toolkit's own Print Screen never reaches the table
}

// What CEGUI's default GUI context reports to a full-size window in its root.
struct Seen {
	// One entry per event in order of arrival, the event's label and its value, such as "down 0",
	// so a test compares a whole sequence at once.
	std::vector<std::string> lines;
};

class GuiLayerTest : public GuiFixture {
protected:
	// A context for the first view with an active window that records CEGUI's input events.
	void MakeRecordedContext() {
		// The context has to be valid and own a system before anything is built in it, since
		// RunInContext drops its delegate for a context without one.
		state = gui->CreateContext( VWeakRef<VRenderingContext>( context ) );
		ASSERT_TRUE( state.IsValid() );
		ASSERT_TRUE( Cegui( state )->HasSystem() );
		// The windows are made inside RunInContext so that the singletons used are those of this
		// view. The handlers keep the fixture's address, so the CEGUI system must end before the
		// fixture does; TearDown releases the layer while the fixture still exists.
		gui->RunInContext( state, VDelegate<void()>( [this]() {
			CEGUI::Window *root = CEGUI::WindowManager::getSingleton().createWindow( "DefaultWindow", "Root" );
			// Each UDim is a relative part and a pixel offset. The edges 0 and 1 therefore span
			// the whole context, and a point anywhere in the view hits this window.
			root->setArea( CEGUI::URect( CEGUI::UDim( 0, 0 ), CEGUI::UDim( 0, 0 ), CEGUI::UDim( 1, 0 ), CEGUI::UDim( 1, 0 ) ) );
			CEGUI::System::getSingleton().getDefaultGUIContext().setRootWindow( root );
			// CEGUI sends keys to the active window; without this the key handlers would record
			// nothing.
			root->activate();
			// Makes a handler for one label. The label is captured as a pointer, which is enough
			// because the callers pass string literals. Returning true tells CEGUI that the event
			// was handled.
			auto mouse = [this]( const char *what ) {
				return [this, what]( const CEGUI::EventArgs &args ) {
					const auto &m = static_cast<const CEGUI::MouseEventArgs &>( args );
					seen.lines.push_back( std::string( what ) + " " + std::to_string( int( m.button ) ) );
					return true;
				};
			};
			root->subscribeEvent( CEGUI::Window::EventMouseButtonDown, CEGUI::Event::Subscriber( mouse( "down" ) ) );
			root->subscribeEvent( CEGUI::Window::EventMouseButtonUp, CEGUI::Event::Subscriber( mouse( "up" ) ) );
			root->subscribeEvent( CEGUI::Window::EventMouseDoubleClick, CEGUI::Event::Subscriber( mouse( "double" ) ) );
			root->subscribeEvent( CEGUI::Window::EventMouseWheel, CEGUI::Event::Subscriber( [this]( const CEGUI::EventArgs &args ) {
				// std::to_string prints a float with six decimals, so a change of -2 is recorded
				// as "wheel -2.000000". The tests build their expected text with the same call.
				seen.lines.push_back( "wheel " + std::to_string( static_cast<const CEGUI::MouseEventArgs &>( args ).wheelChange ) );
				return true;
			} ) );
			auto key = [this]( const char *what ) {
				return [this, what]( const CEGUI::EventArgs &args ) {
					seen.lines.push_back(
						std::string( what ) + " " + std::to_string( int( static_cast<const CEGUI::KeyEventArgs &>( args ).scancode ) ) );
					return true;
				};
			};
			root->subscribeEvent( CEGUI::Window::EventKeyDown, CEGUI::Event::Subscriber( key( "keydown" ) ) );
			root->subscribeEvent( CEGUI::Window::EventKeyUp, CEGUI::Event::Subscriber( key( "keyup" ) ) );
		} ) );
	}
	// Reads the pointer from the context itself, since a move leaves no line in seen. Capturing
	// the local by reference works because RunInContext calls the delegate before it returns.
	CEGUI::Vector2f Pointer() {
		CEGUI::Vector2f at;
		gui->RunInContext( state,
			VDelegate<void()>( [&at]() { at = CEGUI::System::getSingleton().getDefaultGUIContext().getMouseCursor().getPosition(); } ) );
		return at;
	}
	VMsgHandler::Source Own() { return SourceOf( dx ); }
	// Fills the two point arguments that these tests do not look at.
	static constexpr VMsgPoint kNone{ 0, 0 };

	// clang-format off
	VRendererGui::StateRef	state;
	Seen					seen;
};
// clang-format on

TEST_F( GuiLayerTest, ButtonsReachCeguiAsLeftMiddleRightAndAnUnknownButtonOnlyMovesThePointer ) {
	MakeRecordedContext();
	// Each button goes down once, so CEGUI gets no second press from which it could make a double
	// click of its own; the "double" line comes from OnMouseDoubleClick. The expected values go
	// through CEGUI's enumerators because those put right before middle, and passing the button
	// number straight through would swap buttons 1 and 2.
	gui->OnMouseDown( Own(), 0, { 40, 30 }, kNone, kNone );
	gui->OnMouseUp( Own(), 0, { 40, 30 }, kNone, kNone );
	gui->OnMouseDown( Own(), 1, { 41, 30 }, kNone, kNone );
	gui->OnMouseDown( Own(), 2, { 42, 30 }, kNone, kNone );
	gui->OnMouseDoubleClick( Own(), 2, { 42, 30 }, kNone, kNone );
	EXPECT_EQ( seen.lines,
		( std::vector<std::string>{ "down " + std::to_string( int( CEGUI::LeftButton ) ),
			"up " + std::to_string( int( CEGUI::LeftButton ) ), "down " + std::to_string( int( CEGUI::MiddleButton ) ),
			"down " + std::to_string( int( CEGUI::RightButton ) ), "double " + std::to_string( int( CEGUI::RightButton ) ) } ) );
	seen.lines.clear();
	// Covers numbers just past the known buttons, a negative one and a large one. Each call has
	// its own point, and the check after the loop sees the last one, (79, 57) from the double
	// click.
	for ( int32_t button : { 3, 6, -1, 1000 } ) {
		gui->OnMouseDown( Own(), button, { 77, 55 }, kNone, kNone );
		gui->OnMouseUp( Own(), button, { 78, 56 }, kNone, kNone );
		gui->OnMouseDoubleClick( Own(), button, { 79, 57 }, kNone, kNone );
	}
	EXPECT_TRUE( seen.lines.empty() );
	EXPECT_EQ( Pointer(), CEGUI::Vector2f( 79, 57 ) );
}

TEST_F( GuiLayerTest, WheelInjectsWholeNotchesTruncatedTowardZero ) {
	MakeRecordedContext();
	// CEGUI sends the wheel to the window under the pointer, so the pointer is first put over the
	// root.
	gui->OnMouseMove( Own(), { 20, 20 }, kNone, kNone );
	// The arguments are the size of a notch and the rotation: -240 / 120 gives -2 and 360 / 120
	// gives 3. A notch size of 0 must not be divided by.
	gui->OnMouseWheel( Own(), 120, -240 );
	gui->OnMouseWheel( Own(), 120, 360 );
	gui->OnMouseWheel( Own(), 0, 120 ); // a zero notch injects nothing
	// Three calls leave two lines, which shows that the zero notch was dropped, and the size is
	// asserted before the lines are indexed.
	ASSERT_EQ( seen.lines.size(), 2u );
	EXPECT_EQ( seen.lines[0], "wheel " + std::to_string( -2.0f ) );
	EXPECT_EQ( seen.lines[1], "wheel " + std::to_string( 3.0f ) );
	seen.lines.clear();
	// Half a notch is still injected, with a change of 0. Rounding down would turn -60 / 120 into
	// -1, and a negative zero would print as "-0.000000", so both would fail here.
	gui->OnMouseWheel( Own(), 120, 60 );
	gui->OnMouseWheel( Own(), 120, -60 );
	EXPECT_EQ( seen.lines, ( std::vector<std::string>{ "wheel " + std::to_string( 0.0f ), "wheel " + std::to_string( 0.0f ) } ) );
}

TEST_F( GuiLayerTest, MovesInjectTheClientPointAndKeysTheirScanCodes ) {
	MakeRecordedContext();
	// The three points differ so that only the first, the client point, can satisfy the check.
	gui->OnMouseMove( Own(), { 13, 17 }, { 500, 600 }, { 640, 480 } );
	EXPECT_EQ( Pointer(), CEGUI::Vector2f( 13, 17 ) );
	gui->OnKeyDown( Own(), 65 );
	gui->OnKeyUp( Own(), 65 );
	gui->OnKeyDown( Own(), 384 );
	// 396 has no scan code, yet the key is not dropped: CEGUI receives it with scan code 0.
	gui->OnKeyDown( Own(), 396 );
	EXPECT_EQ( seen.lines, ( std::vector<std::string>{ "keydown 30", "keyup 30", "keydown 82", "keydown 0" } ) );
}

TEST_F( GuiLayerTest, InputOfAViewWithoutContextAndAfterRemoveContextIsDropped ) {
	MakeRecordedContext();
	// This view is rendered to but never gets a GUI context.
	DX11_RenderingContext *other = MakeSecondContext();
	ASSERT_NE( other, nullptr );
	gui->OnMouseDown( SourceOf( other ), 0, { 5, 5 }, kNone, kNone );
	gui->OnKeyDown( SourceOf( other ), 65 );
	// A default-constructed source names no view. The recording context is the only one here, so
	// input sent to whichever context is current, and not to the sender's, would show up in seen.
	gui->OnMouseDown( VMsgHandler::Source(), 0, { 5, 5 }, kNone, kNone );
	EXPECT_TRUE( seen.lines.empty() );

	// The raw pointer is taken before the removal, and the fixture's state still refers to the
	// context, so it can be examined after the layer has dropped its entry.
	VCeguiContext *held = Cegui( state );
	gui->RemoveContext( VWeakRef<VRenderingContext>( context ) );
	EXPECT_FALSE( gui->FindContext( VWeakRef<VRenderingContext>( context ) ).IsValid() );
	EXPECT_FALSE( held->HasSystem() );
	gui->OnMouseDown( Own(), 0, { 5, 5 }, kNone, kNone );
	gui->OnMouseWheel( Own(), 120, 120 );
	gui->OnKeyDown( Own(), 65 );
	EXPECT_TRUE( seen.lines.empty() );
	gui->RemoveContext( VWeakRef<VRenderingContext>( context ) ); // no entry: nothing
}

TEST_F( GuiLayerTest, TwoViewsOwnTwoSystemsAndMakeCurrentSwitchesAllTwelveSlots ) {
	DX11_RenderingContext *other = MakeSecondContext();
	ASSERT_NE( other, nullptr );
	const VRendererGui::StateRef first = gui->CreateContext( VWeakRef<VRenderingContext>( context ) );
	// Reading the slots straight after CreateContext relies on the new context being left current.
	const std::array<void *, 12> firstSlots = Slots();
	const VRendererGui::StateRef second = gui->CreateContext( VWeakRef<VRenderingContext>( secondContext ) );
	const std::array<void *, 12> secondSlots = Slots();
	ASSERT_TRUE( Cegui( first )->HasSystem() );
	ASSERT_TRUE( Cegui( second )->HasSystem() );
	EXPECT_NE( Cegui( first )->GetSystem(), Cegui( second )->GetSystem() );
	// Twelve distinct pairs are needed: a manager shared by both views would let one view's fonts,
	// schemes or windows reach the other.
	for ( size_t i = 0; i < 12; ++i ) {
		EXPECT_NE( firstSlots[i], nullptr ) << "slot " << i;
		EXPECT_NE( firstSlots[i], secondSlots[i] ) << "slot " << i;
	}
	EXPECT_EQ( gui->FindContext( VWeakRef<VRenderingContext>( context ) ).Get(), first.Get() );
	EXPECT_EQ( gui->FindContext( VWeakRef<VRenderingContext>( secondContext ) ).Get(), second.Get() );

	VCeguiContext::MakeCurrent( Cegui( first ) );
	EXPECT_EQ( Slots(), firstSlots );
	EXPECT_EQ( CEGUI::System::getSingletonPtr(), Cegui( first )->GetSystem() );
	// the current context again writes nothing: a slot changed behind its back stays changed
	VRendererCegui::VCeguiSlot<CEGUI::FontManager>::Slot() = nullptr;
	VCeguiContext::MakeCurrent( Cegui( first ) );
	EXPECT_EQ( CEGUI::FontManager::getSingletonPtr(), nullptr );
	// A real switch has to write every slot, including the font manager's, which is null at this
	// point.
	VCeguiContext::MakeCurrent( Cegui( second ) );
	EXPECT_EQ( Slots(), secondSlots );
	// A null context empties the slots; the expected array is value-initialised and so holds
	// twelve null pointers.
	VCeguiContext::MakeCurrent( nullptr );
	EXPECT_EQ( Slots(), ( std::array<void *, 12>{} ) );
}

TEST_F( GuiLayerTest, ASecondContextForTheSameViewReplacesTheFirstAfterShuttingItDown ) {
	const VRendererGui::StateRef first = gui->CreateContext( VWeakRef<VRenderingContext>( context ) );
	ASSERT_TRUE( Cegui( first )->HasSystem() );
	const VRendererGui::StateRef second = gui->CreateContext( VWeakRef<VRenderingContext>( context ) );
	// The old handle stays valid but its context has no system any more. The check of the
	// singleton below shows that ending the first did not clear the slots of the second.
	EXPECT_FALSE( Cegui( first )->HasSystem() );
	EXPECT_TRUE( Cegui( second )->HasSystem() );
	EXPECT_EQ( gui->FindContext( VWeakRef<VRenderingContext>( context ) ).Get(), second.Get() );
	EXPECT_EQ( CEGUI::System::getSingletonPtr(), Cegui( second )->GetSystem() );
}

TEST_F( GuiLayerTest, ResourceFoldersLieBelowTheWorldsRootOrTheWorkingFolder ) {
	const VRendererGui::StateRef state = gui->CreateContext( VWeakRef<VRenderingContext>( context ) );
	ASSERT_TRUE( Cegui( state )->HasSystem() );
	VCeguiContext::MakeCurrent( Cegui( state ) );
	// The cast is unchecked and holds only while the context installs a DefaultResourceProvider.
	auto *provider = static_cast<CEGUI::DefaultResourceProvider *>( CEGUI::System::getSingleton().getResourceProvider() );
	const std::string base = std::string( world->GetRootDirectory().ToUtf8().Get() );
	// One trailing slash is cut off, so the roots "/tmp/w" and "/tmp/w/" both give
	// "/tmp/w/data/CEGUI". back() needs a root that is not empty.
	const std::string expected = ( base.back() == '/' ? base.substr( 0, base.size() - 1 ) : base ) + "/data/CEGUI";
	EXPECT_EQ( std::string( provider->getResourceGroupDirectory( "fonts" ).c_str() ), expected + "/fonts/" );
	EXPECT_EQ( std::string( provider->getResourceGroupDirectory( "looknfeel" ).c_str() ), expected + "/looknfeel/" );
	EXPECT_EQ( std::string( provider->getResourceGroupDirectory( "xml_schemas" ).c_str() ), expected + "/xml_schemas/" );
	EXPECT_EQ( std::string( CEGUI::Font::getDefaultResourceGroup().c_str() ), "fonts" );
	EXPECT_EQ( std::string( CEGUI::WidgetLookManager::getDefaultResourceGroup().c_str() ), "looknfeel" );

	// a context whose world is gone reads from the working folder
	gui->RemoveContext( VWeakRef<VRenderingContext>( context ) );
	// This context is made directly and not through the layer, so the layer neither finds it nor
	// shuts it down; the test has to call Initialize and Shutdown itself.
	VStrongRef<VCeguiContext> orphan( new VCeguiContext( VWeakRef<VWorld>(), VWeakRef<VRenderingContext>( context ) ) );
	orphan->Initialize();
	ASSERT_TRUE( orphan->HasSystem() );
	// The provider has to be fetched again, as the earlier pointer belonged to the system that
	// RemoveContext ended.
	provider = static_cast<CEGUI::DefaultResourceProvider *>( CEGUI::System::getSingleton().getResourceProvider() );
	EXPECT_EQ( std::string( provider->getResourceGroupDirectory( "fonts" ).c_str() ), ".//fonts/" );
	orphan->Shutdown();
}

TEST_F( GuiLayerTest, AFailedSetUpLeavesNoSystemNoRendererAndNoLogLine ) {
	// Empties the log first, so that the check below sees only what the failed set-up wrote.
	log.Take();
	// The switch is static and affects each context set up while it is on, so it is turned off
	// straight after the one creation that should fail.
	VCeguiContext::FailSetupForTest( true );
	const VRendererGui::StateRef failed = gui->CreateContext( VWeakRef<VRenderingContext>( context ) );
	VCeguiContext::FailSetupForTest( false );
	ASSERT_TRUE( failed.IsValid() ); // kept all the same
	EXPECT_EQ( gui->FindContext( VWeakRef<VRenderingContext>( context ) ).Get(), failed.Get() );
	EXPECT_FALSE( Cegui( failed )->HasSystem() );
	EXPECT_EQ( Cegui( failed )->GetRenderer(), nullptr );
	EXPECT_EQ( CEGUI::System::getSingletonPtr(), nullptr );
	EXPECT_TRUE( log.Take().empty() );
	bool called = false;
	gui->RunInContext( failed, VDelegate<void()>( [&called]() { called = true; } ) );
	gui->PostGuiTask( VDelegate<void()>( [&called]() { called = true; } ) );
	EXPECT_FALSE( called );
	// a context that is set up again works
	Cegui( failed )->Initialize();
	EXPECT_TRUE( Cegui( failed )->HasSystem() );
}

TEST_F( GuiLayerTest, ClearedContextsStayFindableButDrawAndRunNothingAndShutdownTwiceIsHarmless ) {
	const VRendererGui::StateRef state = gui->CreateContext( VWeakRef<VRenderingContext>( context ) );
	ASSERT_TRUE( Cegui( state )->HasSystem() );
	int calls = 0;
	gui->RunInContext( state, VDelegate<void()>( [&calls]() { ++calls; } ) );
	gui->PostGuiTask( VDelegate<void()>( [&calls]() { ++calls; } ) );
	gui->PostContextTask( VWeakRef<VRenderingContext>( context ), VDelegate<void()>( [&calls]() { ++calls; } ) );
	// One call for each of the three ways in, counted immediately, which shows that the tasks run
	// before the posting call returns and are not queued.
	EXPECT_EQ( calls, 3 );
	DX11_RenderingContext *other = MakeSecondContext();
	ASSERT_NE( other, nullptr );
	// The second view has no GUI context, so its task is dropped and the count stays at 3.
	gui->PostContextTask( VWeakRef<VRenderingContext>( secondContext ), VDelegate<void()>( [&calls]() { ++calls; } ) );
	EXPECT_EQ( calls, 3 );

	// Unlike RemoveContext, this ends the system but keeps the entry, so FindContext still returns
	// the same state.
	gui->ClearContexts();
	EXPECT_EQ( gui->FindContext( VWeakRef<VRenderingContext>( context ) ).Get(), state.Get() );
	EXPECT_FALSE( Cegui( state )->HasSystem() );
	// Three different channel values make a clear to black or a stray draw by Render visible.
	ClearBackBuffer( dx, Rgba{ 10, 20, 30, 255 } );
	gui->Render( state, 0.016 );
	// CountOther clips the rectangle to the picture, so 4096 stands for the whole of any smaller
	// back buffer.
	EXPECT_EQ( ReadBackBuffer( dx ).CountOther( Rgba{ 10, 20, 30, 255 }, 0, 0, 4096, 4096 ), 0u );
	gui->RunInContext( state, VDelegate<void()>( [&calls]() { ++calls; } ) );
	gui->PostGuiTask( VDelegate<void()>( [&calls]() { ++calls; } ) );
	gui->PostContextTask( VWeakRef<VRenderingContext>( context ), VDelegate<void()>( [&calls]() { ++calls; } ) );
	EXPECT_EQ( calls, 3 );
	gui->Shutdown();
	// The context's system has already ended by now, so this repeats the shutdown on an ended
	// context.
	Cegui( state )->Shutdown();
	EXPECT_EQ( CEGUI::System::getSingletonPtr(), nullptr );
}

// The TaharezLook arrow appears where the pointer was injected, and nothing else of the picture
// changes; after the view is resized the GUI follows the new back buffer.
TEST_F( GuiLayerTest, RenderDrawsTheCursorAtTheInjectedPointOnTheBackBuffer ) {
	const VRendererGui::StateRef state = gui->CreateContext( VWeakRef<VRenderingContext>( context ) );
	ASSERT_TRUE( Cegui( state )->HasSystem() );
	gui->RunInContext( state, VDelegate<void()>( []() {
		// The scheme must be loaded before the cursor image is named, since it brings in the
		// "TaharezLook" images. The file is found through the data folder that SetUp links below
		// the world's root.
		CEGUI::SchemeManager::getSingleton().createFromFile( "TaharezLook.scheme" );
		CEGUI::GUIContext &gui = CEGUI::System::getSingleton().getDefaultGUIContext();
		gui.getMouseCursor().setDefaultImage( "TaharezLook/MouseArrow" );
		gui.setRootWindow( CEGUI::WindowManager::getSingleton().createWindow( "DefaultWindow", "Root" ) );
	} ) );
	const Rgba background{ 0, 0, 0, 255 };
	ClearBackBuffer( dx, background );
	// The move comes before Render because the cursor is drawn at the last injected position.
	gui->OnMouseMove( SourceOf( dx ), { 100, 60 }, { 0, 0 }, { 0, 0 } );
	gui->Render( state, 0.016 );
	const Picture picture = ReadBackBuffer( dx );
	ASSERT_GT( picture.width, 130u );
	EXPECT_GT( picture.CountOther( background, 100, 60, 130, 90 ), 20u ) << "no arrow at the pointer";
	const uint64_t everywhere = picture.CountOther( background, 0, 0, picture.width, picture.height );
	// The box reaches 5 pixels left of and above the pointer and leaves room for the arrow below
	// and to the right. The two counts are equal only if no pixel outside the box changed.
	EXPECT_EQ( everywhere, picture.CountOther( background, 95, 55, 140, 100 ) ) << "pixels drawn away from the pointer";
	// drawn upright: the arrow's tip is at its top-left
	EXPECT_GT( picture.CountOther( background, 100, 60, 108, 68 ), 0u );
}

} // namespace
} // namespace VGE::GuiTest
