/*
 * Checks how messages are passed on to a list of handlers and how the input object keeps key,
 * button and pointer state from the same messages. The tests call the message methods directly,
 * with empty sources, and then look at what the handlers noted or what the input object answers.
 * Recorder handlers append to one journal owned by the test, so its order shows who was called,
 * how often and in which sequence. StateProbe instead looks back into the input object in the
 * middle of a forwarded message, which makes the order of forwarding and clearing visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/vinputobj.h"
#include "engine/base/vmsgforwarder.h"

using namespace VGE;

namespace {

// Records every message it gets as "<name>:<handler tag>" in a shared journal.
class Recorder : public VMsgHandler {
public:
	Recorder( std::vector<std::string> *journal, std::string tag, bool wantsFrame = false )
		: journal( journal ), tag( std::move( tag ) ), wantsFrame( wantsFrame ) {}

	void OnMsg0( Source ) override { Note( "msg0" ); }
	void OnKeyDown( Source, uint16_t key ) override { Note( "down" + std::to_string( key ) ); }
	// Notes the signed quotient, so delta must not be zero: a rotation of -240 with a delta of 120
	// is written as "wheel-2".
	void OnMouseWheel( Source, int32_t delta, int32_t rotation ) override { Note( "wheel" + std::to_string( rotation / delta ) ); }
	bool OnUpdate( UpdateSource source, float ) override {
		updateSource = source;
		Note( "update" );
		return wantsFrame;
	}

	// Keeps the source of the latest update until the next one replaces it or the test releases
	// it.
	UpdateSource updateSource;

private:
	void Note( const std::string &what ) { journal->push_back( what + ":" + tag ); }
	// Not owned: the tests declare the journal before the recorders, so it is destroyed after
	// them.
	std::vector<std::string> *journal;
	std::string tag;
	bool wantsFrame;
};

// Reads the input object's state while a message is being forwarded.
class StateProbe : public VMsgHandler {
public:
	explicit StateProbe( const VInputObj *input ) : input( input ) {}
	void OnKillFocus( Source ) override {
		keyHeldDuringKillFocus = input->IsKeyDown( 'W' );
		buttonHeldDuringKillFocus = input->IsButtonDown( VMouseButton_Right );
	}
	// Not owned: the input object must be alive whenever a kill-focus message reaches the probe.
	const VInputObj *input;
	// Both flags start false, so a probe that is never called fails the test just as one that sees
	// cleared state does.
	bool keyHeldDuringKillFocus = false;
	bool buttonHeldDuringKillFocus = false;
};

// Puts the new object straight into a strong reference, so it has an owner before anything takes a
// weak reference to it.
template <typename T, typename... Args>
VStrongRef<T> Make( Args &&...args ) {
	return VStrongRef<T>( new T( std::forward<Args>( args )... ) );
}

TEST( MsgForwarder, EmptyListDoesNothingAndAnswersFalse ) {
	const VStrongRef<VMsgForwarder> forwarder = Make<VMsgForwarder>();
	forwarder->OnMsg0( VMsgHandler::Source() );
	EXPECT_FALSE( forwarder->OnUpdate( VMsgHandler::UpdateSource(), 0.5f ) );
	EXPECT_EQ( forwarder->GetHandlerCount(), 0u );
}

TEST( MsgForwarder, HandlerRegisteredTwiceGetsEveryMessageTwiceUntilRemovedOnce ) {
	std::vector<std::string> journal;
	const VStrongRef<VMsgForwarder> forwarder = Make<VMsgForwarder>();
	const VStrongRef<Recorder> a = Make<Recorder>( &journal, "a" );
	const VStrongRef<Recorder> b = Make<Recorder>( &journal, "b" );
	forwarder->AddMsgHandler( a );
	forwarder->AddMsgHandler( b );
	forwarder->AddMsgHandler( a );
	forwarder->OnKeyDown( VMsgHandler::Source(), 65 );
	EXPECT_EQ( journal, ( std::vector<std::string>{ "down65:a", "down65:b", "down65:a" } ) );

	journal.clear();
	// Removal takes out the first match: a, b, a becomes b, a. Dropping the last one instead would
	// leave a, b, and the journal below would come out in the other order.
	forwarder->RemoveMsgHandler( a );
	forwarder->OnMouseWheel( VMsgHandler::Source(), 120, -240 );
	EXPECT_EQ( journal, ( std::vector<std::string>{ "wheel-2:b", "wheel-2:a" } ) );

	forwarder->RemoveMsgHandler( VWeakRef<VMsgHandler>() ); // nothing matches an empty reference
	EXPECT_EQ( forwarder->GetHandlerCount(), 2u );
}

TEST( MsgForwarder, DeadHandlersAnywhereAreDroppedInOnePassAndTheLiveOnesCalledOnce ) {
	std::vector<std::string> journal;
	const VStrongRef<VMsgForwarder> forwarder = Make<VMsgForwarder>();
	VStrongRef<Recorder> dead1 = Make<Recorder>( &journal, "x" );
	const VStrongRef<Recorder> live1 = Make<Recorder>( &journal, "1" );
	VStrongRef<Recorder> dead2 = Make<Recorder>( &journal, "y" );
	const VStrongRef<Recorder> live2 = Make<Recorder>( &journal, "2" );
	VStrongRef<Recorder> dead3 = Make<Recorder>( &journal, "z" );
	// Goes through pointers so that the loop takes no further strong references to the handlers.
	for ( const VStrongRef<Recorder> *h : std::initializer_list<const VStrongRef<Recorder> *>{ &dead1, &live1, &dead2, &live2, &dead3 } ) {
		forwarder->AddMsgHandler( *h );
	}
	dead1.Release();
	dead2.Release();
	dead3.Release();
	// Releasing a handler does not shrink the list by itself; dead entries are still counted until
	// the next message passes through.
	EXPECT_EQ( forwarder->GetHandlerCount(), 5u );
	forwarder->OnMsg0( VMsgHandler::Source() );
	EXPECT_EQ( journal, ( std::vector<std::string>{ "msg0:1", "msg0:2" } ) );
	EXPECT_EQ( forwarder->GetHandlerCount(), 2u );

	// a handler that is already gone is not even added
	VStrongRef<Recorder> gone = Make<Recorder>( &journal, "g" );
	const VWeakRef<VMsgHandler> weak( gone );
	gone.Release();
	forwarder->AddMsgHandler( weak );
	EXPECT_EQ( forwarder->GetHandlerCount(), 2u );
}

TEST( MsgForwarder, FrameAnswersAreOredAndNoHandlerIsSkipped ) {
	std::vector<std::string> journal;
	const VStrongRef<VMsgForwarder> forwarder = Make<VMsgForwarder>();
	const VStrongRef<Recorder> no = Make<Recorder>( &journal, "no", false );
	const VStrongRef<Recorder> yes = Make<Recorder>( &journal, "yes", true );
	const VStrongRef<Recorder> last = Make<Recorder>( &journal, "last", false );
	forwarder->AddMsgHandler( no );
	forwarder->AddMsgHandler( yes );
	forwarder->AddMsgHandler( last );
	// The handler that answers true stands in the middle: "last" in the journal shows that
	// forwarding goes on after a true, and the result shows that a later false does not overwrite
	// it.
	EXPECT_TRUE( forwarder->OnUpdate( VMsgHandler::UpdateSource(), 0.016f ) );
	EXPECT_EQ( journal, ( std::vector<std::string>{ "update:no", "update:yes", "update:last" } ) );
	forwarder->RemoveMsgHandler( yes );
	EXPECT_FALSE( forwarder->OnUpdate( VMsgHandler::UpdateSource(), 0.016f ) );
}

TEST( InputObj, RecordsKeysButtonsAndPointerWithinTheirRanges ) {
	const VStrongRef<VInputObj> input = Make<VInputObj>();
	EXPECT_FALSE( input->HasFocus() );
	// Before a mouse message brings a real size, the client area is 1 by 1, not zero.
	EXPECT_EQ( input->GetClientSize().x, 1 );
	EXPECT_EQ( input->GetClientSize().y, 1 );

	input->OnFocus( VMsgHandler::Source() );
	EXPECT_TRUE( input->HasFocus() );
	// The two codes sit on either side of the recording limit: 32766 is kept, 32767 is not.
	input->OnKeyDown( VMsgHandler::Source(), 0x7FFE );
	input->OnKeyDown( VMsgHandler::Source(), 0x7FFF ); // forwarded, not recorded
	EXPECT_TRUE( input->IsKeyDown( 0x7FFE ) );
	EXPECT_FALSE( input->IsKeyDown( 0x7FFF ) );
	input->OnKeyUp( VMsgHandler::Source(), 0x7FFE );
	EXPECT_FALSE( input->IsKeyDown( 0x7FFE ) );

	// The three pairs are the pointer, the client origin and the client size, as the checks below
	// read them back.
	input->OnMouseDown( VMsgHandler::Source(), VMouseButton_Left, { 10, 20 }, { 100, 200 }, { 640, 480 } );
	EXPECT_TRUE( input->IsButtonDown( VMouseButton_Left ) );
	EXPECT_EQ( input->GetPointer().x, 10 );
	EXPECT_EQ( input->GetClientOrigin().y, 200 );
	EXPECT_EQ( input->GetClientSize().x, 640 );
	// the double click comes after the button went up: it stays released
	input->OnMouseDoubleClick( VMsgHandler::Source(), VMouseButton_Left, { 11, 21 }, { 100, 200 }, { 640, 480 } );
	// No button-up message was sent here, so the button was still recorded as down; the double
	// click itself clears it.
	EXPECT_FALSE( input->IsButtonDown( VMouseButton_Left ) );
	// An unknown button is not recorded, yet the position that comes with it is still taken over.
	input->OnMouseDown( VMsgHandler::Source(), 3, { 12, 22 }, { 100, 200 }, { 640, 480 } ); // no such button
	EXPECT_FALSE( input->IsButtonDown( 3 ) );
	EXPECT_EQ( input->GetPointer().x, 12 );
	input->OnMouseWheel( VMsgHandler::Source(), 120, 120 ); // the wheel moves no pointer
	input->OnMouseMove( VMsgHandler::Source(), { 5, 6 }, { 1, 2 }, { 3, 4 } );
	EXPECT_EQ( input->GetPointer().y, 6 );
	EXPECT_EQ( input->GetClientOrigin().x, 1 );
}

TEST( InputObj, KillFocusClearsKeysAndButtonsAfterTheHandlersSawThem ) {
	const VStrongRef<VInputObj> input = Make<VInputObj>();
	const VStrongRef<StateProbe> probe = Make<StateProbe>( input.Get() );
	input->AddMsgHandler( probe );
	input->OnFocus( VMsgHandler::Source() );
	input->OnKeyDown( VMsgHandler::Source(), 'W' );
	// A key code above 255, so the clearing is checked beyond the one-byte codes too.
	input->OnKeyDown( VMsgHandler::Source(), 306 );
	input->OnMouseDown( VMsgHandler::Source(), VMouseButton_Right, { 7, 8 }, { 0, 0 }, { 10, 10 } );
	// The probe runs inside this call and must still find W and the right button held; the input
	// object clears them after forwarding, so a handler can still see what was down when focus
	// went.
	input->OnKillFocus( VMsgHandler::Source() );
	EXPECT_TRUE( probe->keyHeldDuringKillFocus );
	EXPECT_TRUE( probe->buttonHeldDuringKillFocus );
	EXPECT_FALSE( input->HasFocus() );
	EXPECT_FALSE( input->IsKeyDown( 'W' ) );
	EXPECT_FALSE( input->IsKeyDown( 306 ) );
	EXPECT_FALSE( input->IsButtonDown( VMouseButton_Right ) );
	EXPECT_EQ( input->GetPointer().x, 7 ); // the pointer stays where it was
}

TEST( InputObj, FrameMessageReachesHandlersWithTheInputObjectAsSource ) {
	std::vector<std::string> journal;
	const VStrongRef<VInputObj> input = Make<VInputObj>();
	const VStrongRef<Recorder> handler = Make<Recorder>( &journal, "h", true );
	input->AddMsgHandler( handler );
	// The source passed in is empty; the input object puts itself in its place before forwarding,
	// and the handler's true comes back as the answer.
	EXPECT_TRUE( input->OnUpdate( VMsgHandler::UpdateSource(), 0.02f ) );
	ASSERT_TRUE( handler->updateSource.IsValid() );
	EXPECT_EQ( handler->updateSource.Get(), input.Get() );
	EXPECT_TRUE( handler->updateSource == input );
	handler->updateSource.Release();
}

} // namespace
