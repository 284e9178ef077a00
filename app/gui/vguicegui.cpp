/*
 * Routes input, time and callbacks to the CEGUI system of the rendering context they concern.
 * Input arrives with a source, which CurrentFor turns into a context with a system, already made
 * current, or into null, and then the message is dropped. Callbacks and drawing go through RunIn
 * and Render, which make the context current before they open a ForeignGL scope. Dropping a map
 * entry does not shut its system down, so the paths that drop or replace one call Shutdown
 * themselves.
 */
#include "app/gui/vguicegui.h"

#include <CEGUI/CEGUI.h>

#include <array>
#include <utility>

#include "engine/render/vrenderingcontext.h"
#include "engine/world/vworld.h"
#include "vcore/containers/vlist.h"

namespace VRendererCegui {

namespace {

// clang-format off
struct KeyScan {
	uint16_t				key;
	uint8_t					scan;
};

// GUI toolkit key codes to CEGUI scan codes of the same physical key: modifiers as their
// left-hand key, the numeric pad's navigation codes as the digit on the same pad key.
constexpr KeyScan kKeyTable[] = {
	{ 8, 14 }, { 9, 15 }, { 13, 28 }, { 27, 1 }, { 32, 57 }, { 39, 40 }, { 44, 51 }, { 45, 12 }, { 46, 52 },
	{ 47, 53 }, { 48, 11 }, { 49, 2 }, { 50, 3 }, { 51, 4 }, { 52, 5 }, { 53, 6 }, { 54, 7 }, { 55, 8 },
	{ 56, 9 }, { 57, 10 }, { 59, 39 }, { 61, 13 }, { 91, 26 }, { 92, 43 }, { 93, 27 }, { 96, 41 }, { 127, 211 },
	{ 65, 30 }, { 66, 48 }, { 67, 46 }, { 68, 32 }, { 69, 18 }, { 70, 33 }, { 71, 34 }, { 72, 35 }, { 73, 23 },
	{ 74, 36 }, { 75, 37 }, { 76, 38 }, { 77, 50 }, { 78, 49 }, { 79, 24 }, { 80, 25 }, { 81, 16 }, { 82, 19 },
	{ 83, 31 }, { 84, 20 }, { 85, 22 }, { 86, 47 }, { 87, 17 }, { 88, 45 }, { 89, 21 }, { 90, 44 },
	{ 306, 42 }, { 307, 56 }, { 308, 29 }, { 310, 197 }, { 311, 58 }, { 312, 207 }, { 313, 199 }, { 314, 203 },
	{ 315, 200 }, { 316, 205 }, { 317, 208 }, { 321, 183 }, { 322, 210 },
	{ 324, 82 }, { 325, 79 }, { 326, 80 }, { 327, 81 }, { 328, 75 }, { 329, 76 }, { 330, 77 }, { 331, 71 },
	{ 332, 72 }, { 333, 73 },
	{ 384, 82 }, { 382, 79 }, { 379, 80 }, { 381, 81 }, { 376, 75 }, { 368, 76 }, { 378, 77 }, { 375, 71 },
	{ 377, 72 }, { 380, 73 },
	{ 340, 59 }, { 341, 60 }, { 342, 61 }, { 343, 62 }, { 344, 63 }, { 345, 64 }, { 346, 65 }, { 347, 66 },
	{ 348, 67 }, { 349, 68 }, { 350, 87 }, { 351, 88 }, { 352, 100 }, { 353, 101 }, { 354, 102 },
	{ 364, 69 }, { 365, 70 }, { 366, 201 }, { 367, 209 }, { 370, 156 }, { 385, 83 }, { 386, 141 }, { 387, 55 },
	{ 388, 78 }, { 390, 74 }, { 391, 83 }, { 392, 181 }, { 393, 219 }, { 394, 220 }, { 395, 221 },
};
// clang-format on
static_assert( std::size( kKeyTable ) == 116 );

// Must equal the largest key in kKeyTable: it sizes the lookup array and bounds the check in
// ToCeguiScanCode. A larger key in the table would write past the array, which stops the build
// because the array is a compile-time constant.
constexpr uint16_t kHighestKey = 395;

// The table spread over every code up to the highest, for a lookup by index.
constexpr std::array<uint8_t, kHighestKey + 1> MakeScanCodes() {
	// Zero-filled, so a code the table leaves out, such as 10, reads as 0, the value for no scan
	// code.
	std::array<uint8_t, kHighestKey + 1> codes{};
	for ( const KeyScan &entry : kKeyTable ) {
		// Several keys may share one scan code: 324 and 384 both give 82. A key listed twice would
		// keep the later entry.
		codes[entry.key] = entry.scan;
	}
	return codes;
}
constexpr std::array<uint8_t, kHighestKey + 1> kScanCodes = MakeScanCodes();

} // namespace

// Codes are read as signed 16-bit values: those from 0x8000 up are negative and have none.
uint32_t ToCeguiScanCode( uint16_t key ) {
	const int16_t code = static_cast<int16_t>( key );
	// 0x8000 reads as -32768 and stops here, as does 396; 395 is the last index and gives 221.
	if ( code < 0 || code > kHighestKey ) {
		return 0;
	}
	return kScanCodes[code];
}

// ---------------------------------------------------------------------------------------------

VGuiCegui::VGuiCegui( VGE::VWeakRef<VGE::VWorld> world ) : VRendererGui( std::move( world ) ) {
}

VGuiCegui::~VGuiCegui() {
	// Dropping the map's references would not shut the systems down, since a context's destructor
	// leaves that to its owner, so it happens here while the entries still exist.
	ClearContexts();
}

VCeguiContext *VGuiCegui::CurrentFor( const Source &source ) {
	VCeguiContext *found = nullptr;
	contexts.ForEach( [&]( const ContextRef &key, VGE::VStrongRef<VCeguiContext> &context ) {
		// Identity is the count block, so the match works without locking the rendering context.
		// Two empty references share a null block; the second test keeps an empty source from
		// matching such a key.
		if ( key.GetCounts() == source.GetCounts() && source.GetCounts() != nullptr ) {
			found = context.Get();
		}
	} );
	if ( found == nullptr ) {
		return nullptr;
	}
	// Switched before the system is checked, so a context without a system becomes current too,
	// though the caller gets null. Without a match the previous context stays current.
	VCeguiContext::MakeCurrent( found );
	return found->HasSystem() ? found : nullptr;
}

void VGuiCegui::OnMouseDown( Source source, int32_t button, VGE::VMsgPoint position, VGE::VMsgPoint, VGE::VMsgPoint ) {
	if ( VCeguiContext *context = CurrentFor( source ); context != nullptr ) {
		context->InjectMouseDown( button, position.x, position.y );
	}
}

void VGuiCegui::OnMouseUp( Source source, int32_t button, VGE::VMsgPoint position, VGE::VMsgPoint, VGE::VMsgPoint ) {
	if ( VCeguiContext *context = CurrentFor( source ); context != nullptr ) {
		context->InjectMouseUp( button, position.x, position.y );
	}
}

void VGuiCegui::OnMouseDoubleClick( Source source, int32_t button, VGE::VMsgPoint position, VGE::VMsgPoint, VGE::VMsgPoint ) {
	if ( VCeguiContext *context = CurrentFor( source ); context != nullptr ) {
		context->InjectMouseDoubleClick( button, position.x, position.y );
	}
}

// The first value is one notch's rotation, the second the wheel's: whole notches, truncated
// toward zero. The view never sends a zero notch; one injects nothing.
void VGuiCegui::OnMouseWheel( Source source, int32_t delta, int32_t rotation ) {
	if ( delta == 0 ) {
		return;
	}
	if ( VCeguiContext *context = CurrentFor( source ); context != nullptr ) {
		// Integer division drops part notches: a notch of 120 with a rotation of -300 gives -2,
		// and with 60 gives 0, which is still injected.
		context->GetSystem()->getDefaultGUIContext().injectMouseWheelChange( float( rotation / delta ) );
	}
}

void VGuiCegui::OnMouseMove( Source source, VGE::VMsgPoint position, VGE::VMsgPoint, VGE::VMsgPoint ) {
	if ( VCeguiContext *context = CurrentFor( source ); context != nullptr ) {
		context->GetSystem()->getDefaultGUIContext().injectMousePosition( float( position.x ), float( position.y ) );
	}
}

void VGuiCegui::OnKeyDown( Source source, uint16_t key ) {
	if ( VCeguiContext *context = CurrentFor( source ); context != nullptr ) {
		// Key 65 goes in as scan code 30; a key without a scan code is not held back but goes in
		// as 0.
		context->GetSystem()->getDefaultGUIContext().injectKeyDown( CEGUI::Key::Scan( ToCeguiScanCode( key ) ) );
	}
}

void VGuiCegui::OnKeyUp( Source source, uint16_t key ) {
	if ( VCeguiContext *context = CurrentFor( source ); context != nullptr ) {
		context->GetSystem()->getDefaultGUIContext().injectKeyUp( CEGUI::Key::Scan( ToCeguiScanCode( key ) ) );
	}
}

// ---------------------------------------------------------------------------------------------

void VGuiCegui::Shutdown() {
	ClearContexts();
}

void VGuiCegui::ClearContexts() {
	contexts.ForEach( []( const ContextRef &, VGE::VStrongRef<VCeguiContext> &context ) { context->Shutdown(); } );
}

VGuiCegui::StateRef VGuiCegui::FindContext( ContextRef context ) {
	return StateRef( contexts.Find( context ) );
}

// An earlier entry of the same rendering context is shut down and replaced: dropped live, its
// whole CEGUI system and GL objects would leak.
VGuiCegui::StateRef VGuiCegui::CreateContext( ContextRef context ) {
	if ( const VGE::VStrongRef<VCeguiContext> earlier = contexts.Find( context ); earlier.IsValid() ) {
		earlier->Shutdown();
	}
	VGE::VStrongRef<VCeguiContext> created( new VCeguiContext( VGE::VWeakRef<VGE::VWorld>( GetWorld() ), context ) );
	created->Initialize();
	contexts.Insert( context, created );
	return StateRef( created );
}

void VGuiCegui::RunIn( VCeguiContext &context, const Callback &callback ) {
	VCeguiContext::MakeCurrent( &context );
	VCeguiContext::ForeignGL gl( context.GetSwapChain() );
	callback();
}

void VGuiCegui::RunInContext( StateRef state, Callback callback ) {
	auto *context = dynamic_cast<VCeguiContext *>( state.Get() );
	if ( !callback.IsSet() || context == nullptr || !context->HasSystem() ) {
		return;
	}
	RunIn( *context, callback );
}

void VGuiCegui::Render( StateRef state, double seconds ) {
	auto *context = dynamic_cast<VCeguiContext *>( state.Get() );
	if ( context == nullptr ) {
		return;
	}
	VCeguiContext::MakeCurrent( context );
	if ( !context->HasSystem() || context->GetRenderer() == nullptr ) {
		return;
	}
	VCeguiContext::ForeignGL gl( context->GetSwapChain() );
	context->FollowDisplaySize();
	CEGUI::System &system = *context->GetSystem();
	// Two pulses with the same elapsed time: the system's advances animations, the default GUI
	// context's reaches its windows.
	system.injectTimePulse( float( seconds ) );
	system.getDefaultGUIContext().injectTimePulse( float( seconds ) );
	system.renderAllGUIContexts();
}

void VGuiCegui::RemoveContext( ContextRef context ) {
	const VGE::VStrongRef<VCeguiContext> held = contexts.Find( context );
	if ( !held.IsValid() ) {
		return;
	}
	// The strong reference in held keeps the context alive past its removal, so Shutdown can still
	// run on it; by then lookups no longer find it.
	contexts.Remove( context );
	held->Shutdown();
}

void VGuiCegui::PostGuiTask( Callback callback ) {
	if ( !callback.IsSet() ) {
		return;
	}
	// the callbacks may change the map: walk a copy of the live contexts
	VGE::VList<VGE::VStrongRef<VCeguiContext>> live;
	contexts.ForEach( [&]( const ContextRef &, VGE::VStrongRef<VCeguiContext> &context ) {
		if ( context->HasSystem() ) {
			live.PushBack( context );
		}
	} );
	for ( auto *node = live.GetFirst(); node != nullptr; node = node->next ) {
		// Asked again because a callback for an earlier context may have shut this one down; the
		// copied reference keeps the object itself alive. Contexts created by a callback are not
		// visited.
		if ( node->value->HasSystem() ) {
			RunIn( *node->value, callback );
		}
	}
}

void VGuiCegui::PostContextTask( ContextRef context, Callback callback ) {
	// A strong reference for the whole call, so the context outlives a callback that removes it
	// from the map.
	const VGE::VStrongRef<VCeguiContext> held = contexts.Find( context );
	if ( !callback.IsSet() || !held.IsValid() || !held->HasSystem() ) {
		return;
	}
	RunIn( *held, callback );
}

} // namespace VRendererCegui
