#include "e2e/program_harness.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/childprocess.h"
#include "common/runcommand.h"
#include "vcore/logs/vlogreader.h"
#include "vcore/strings/vstring.h"

// last: Xlib's macros (Status, Bool, None) would rename what the headers above declare
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/record.h>

extern char **environ;

namespace VGE::E2E {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr Milliseconds kPoll{ 20 };
// A wait that has lasted a second (a loaded machine) looks less often: a look at a picture costs
// the X server and this program a copy of it, and several cases wait side by side.
constexpr Milliseconds kLongWaitPoll{ 60 };
constexpr Milliseconds kLongWait{ 1000 };

// Windows may vanish between a query and the next request; such errors are expected.
int IgnoreXError( ::Display *, XErrorEvent * ) {
	return 0;
}

std::string Quote( const std::string &text ) {
	std::string quoted = "'";
	for ( char c : text ) {
		if ( c == '\'' ) {
			quoted += "'\\''";
		} else {
			quoted += c;
		}
	}
	return quoted + "'";
}

// Runs a shell command; its exit status and standard output.
int Run( const std::string &command, std::string &output ) {
	return VGE::Test::RunCommand( command, output );
}

// The environment of a child: ours with the given names replaced.
std::vector<std::string> ChildEnvironment( const std::vector<std::pair<std::string, std::string>> &replaced ) {
	std::vector<std::string> words;
	for ( char **entry = environ; *entry != nullptr; ++entry ) {
		const std::string word = *entry;
		const std::string name = word.substr( 0, word.find( '=' ) );
		const bool replacedName = std::any_of( replaced.begin(), replaced.end(), [&]( const auto &pair ) { return pair.first == name; } );
		if ( !replacedName ) {
			words.push_back( word );
		}
	}
	// a later pair replaces an earlier one of the same name: a case's own DISPLAY the harness's
	for ( auto pair = replaced.begin(); pair != replaced.end(); ++pair ) {
		if ( std::none_of( pair + 1, replaced.end(), [&]( const auto &later ) { return later.first == pair->first; } ) ) {
			words.push_back( pair->first + "=" + pair->second );
		}
	}
	return words;
}

// What a child of the case sees of a desktop: HOME and the XDG folders below `home` (settings
// in `config`), the case's runtime folder, no session bus (an address that leads nowhere, so
// that no library starts a bus of its own either) and GTK's settings kept in memory. The
// developer's settings, settings store and window manager configuration stay out of the case,
// and the case out of them and out of the cases beside it.
std::vector<std::pair<std::string, std::string>> OwnDesktop( const fs::path &home, const fs::path &config, const fs::path &runtime ) {
	return { { "HOME", home.string() }, { "XDG_CONFIG_HOME", config.string() }, { "XDG_DATA_HOME", ( home / ".local" / "share" ).string() },
		{ "XDG_CACHE_HOME", ( home / ".cache" ).string() }, { "XDG_STATE_HOME", ( home / ".local" / "state" ).string() },
		{ "XDG_RUNTIME_DIR", runtime.string() }, { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + ( runtime / "no-bus" ).string() },
		{ "GSETTINGS_BACKEND", "memory" } };
}

// The variables with the case's display.
std::vector<std::pair<std::string, std::string>> WithDisplay(
	std::vector<std::pair<std::string, std::string>> variables, const std::string &display ) {
	variables.emplace_back( "DISPLAY", display );
	return variables;
}

// Starts a program in a process group of its own that dies with the test (common/childprocess.h).
pid_t Spawn( std::vector<std::string> arguments, std::vector<std::string> environment, const std::string &output, const std::string &folder,
	int keepOpen = -1 ) {
	return VGE::Test::StartChild( std::move( arguments ), std::move( environment ), { output, folder, keepOpen } );
}

void EndProcess( pid_t &pid ) {
	VGE::Test::EndChild( pid );
}

unsigned long Cardinal( ::Display *x, Window window, Atom property ) {
	Atom type = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char *data = nullptr;
	unsigned long value = 0;
	if ( XGetWindowProperty( x, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data ) == Success &&
		 data != nullptr ) {
		if ( count == 1 && format == 32 ) {
			value = *reinterpret_cast<unsigned long *>( data );
		}
		XFree( data );
	}
	return value;
}

std::string Title( ::Display *x, Window window ) {
	Atom type = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char *data = nullptr;
	std::string title;
	const Atom netName = XInternAtom( x, "_NET_WM_NAME", False );
	if ( XGetWindowProperty( x, window, netName, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data ) == Success &&
		 data != nullptr ) {
		title.assign( reinterpret_cast<char *>( data ), count );
		XFree( data );
		return title;
	}
	char *name = nullptr;
	if ( XFetchName( x, window, &name ) && name != nullptr ) {
		title = name;
		XFree( name );
	}
	return title;
}

bool Viewable( ::Display *x, Window window ) {
	XWindowAttributes attributes;
	return XGetWindowAttributes( x, window, &attributes ) && attributes.map_state == IsViewable;
}

// The first window below `top` (itself included) that the test accepts.
Window Search( ::Display *x, Window top, const std::function<bool( Window )> &accept ) {
	if ( accept( top ) ) {
		return top;
	}
	Window root = 0, parent = 0;
	Window *children = nullptr;
	unsigned int count = 0;
	if ( !XQueryTree( x, top, &root, &parent, &children, &count ) ) {
		return 0;
	}
	Window found = 0;
	for ( unsigned int i = 0; i < count && found == 0; ++i ) {
		found = Search( x, children[i], accept );
	}
	if ( children != nullptr ) {
		XFree( children );
	}
	return found;
}

KeySym NamedKey( const std::string &name ) {
	static const std::pair<const char *, const char *> modifiers[] = { { "alt", "Alt_L" }, { "ctrl", "Control_L" },
		{ "control", "Control_L" }, { "shift", "Shift_L" }, { "super", "Super_L" } };
	for ( const auto &[alias, keysym] : modifiers ) {
		if ( strcasecmp( name.c_str(), alias ) == 0 ) {
			return XStringToKeysym( keysym );
		}
	}
	return XStringToKeysym( name.c_str() );
}

// The private root: the program hard-linked (a link keeps /proc/self/exe, from which the program
// finds its root, inside it), the staged bin folder linked and the data folder laid out anew.
bool PlaceRoot( const fs::path &root ) {
	const fs::path staged( VELMOR_ROOT_DIR );
	std::error_code error;
	fs::create_directories( root / "bin64", error );
	fs::create_directories( root / "data", error );
	fs::create_hard_link( staged / "bin64" / "Velmorx64m", root / "bin64" / "Velmorx64m", error );
	if ( error ) {
		error.clear();
		fs::copy_file( staged / "bin64" / "Velmorx64m", root / "bin64" / "Velmorx64m", error );
		if ( error ) {
			ADD_FAILURE() << "cannot place the program: " << error.message();
			return false;
		}
	}
	if ( fs::exists( staged / "bin", error ) ) {
		fs::create_directory_symlink( staged / "bin", root / "bin", error );
	}
	// Real folders with copies of their own (a few megabytes): the editor's folder scans do not
	// follow symbolic links, and a file shared with the staged build or with a case running
	// beside this one by a hard link would tell every link made or removed to the program's
	// check for another program's change.
	fs::copy( staged / "data", root / "data", fs::copy_options::recursive, error );
	if ( error ) {
		ADD_FAILURE() << "cannot place the data folder: " << error.message();
		return false;
	}
	return true;
}

std::string TestCaseName() {
	const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
	std::string name = info != nullptr ? std::string( info->test_suite_name() ) + "." + info->name() : "harness";
	std::replace( name.begin(), name.end(), '/', '_' );
	return name;
}

} // namespace

double Picture::Spread() const {
	const size_t count = static_cast<size_t>( std::max( width, 0 ) ) * std::max( height, 0 );
	if ( count == 0 ) {
		return 0.0;
	}
	double sum = 0.0, squares = 0.0;
	for ( size_t i = 0; i < count; ++i ) {
		const double grey = ( rgb[i * 3] + rgb[i * 3 + 1] + rgb[i * 3 + 2] ) / 3.0;
		sum += grey;
		squares += grey * grey;
	}
	const double mean = sum / count;
	return std::sqrt( std::max( 0.0, squares / count - mean * mean ) );
}

Picture Picture::Crop( int x, int y, int w, int h ) const {
	Picture part;
	x = std::clamp( x, 0, width );
	y = std::clamp( y, 0, height );
	part.width = std::clamp( w, 0, width - x );
	part.height = std::clamp( h, 0, height - y );
	part.rgb.resize( static_cast<size_t>( part.width ) * part.height * 3 );
	for ( int row = 0; row < part.height; ++row ) {
		std::copy_n( At( x, y + row ), static_cast<size_t>( part.width ) * 3, &part.rgb[static_cast<size_t>( row ) * part.width * 3] );
	}
	return part;
}

const uint8_t *Picture::Outside( int x, int y ) const {
	static const uint8_t black[3] = {};
	ADD_FAILURE() << "a pixel at (" << x << ", " << y << ") read from a picture of " << width << "x" << height
				  << ( failure.empty() ? std::string() : ": " + failure );
	return black;
}

double Difference( const Picture &a, const Picture &b ) {
	if ( a.width != b.width || a.height != b.height || a.IsEmpty() ) {
		return 255.0;
	}
	double sum = 0.0;
	for ( size_t i = 0; i < a.rgb.size(); ++i ) {
		sum += std::abs( int( a.rgb[i] ) - int( b.rgb[i] ) );
	}
	return sum / double( a.rgb.size() );
}

// clang-format off
struct ProgramHarness::State {
	fs::path		work;            // the harness's temporary folder; the run's root below it
	fs::path		root;
	bool			placed = false;
	pid_t			server = -1;
	pid_t			windowManager = -1;
	pid_t			program = -1;
	bool			ended = false;
	Ending			ending;
	std::string		display;
	::Display *		x = nullptr;
	bool			managed = false;
	std::vector<std::pair<std::string, std::string>> desktop; // the X server's and the window manager's
};
// clang-format on

ProgramHarness::ProgramHarness( bool windowManager, int screenWidth, int screenHeight ) : state( new State ) {
	std::string pattern = ( fs::temp_directory_path() / "velmor-e2e-XXXXXX" ).string();
	if ( mkdtemp( pattern.data() ) == nullptr ) {
		ADD_FAILURE() << "no temporary folder: " << strerror( errno );
		return;
	}
	state->work = pattern;
	state->root = state->work / "root";
	state->placed = PlaceRoot( state->root );
	// the runtime folder is its user's alone, as the XDG layout asks
	state->placed =
		fs::create_directory( state->work / "runtime" ) && chmod( ( state->work / "runtime" ).c_str(), 0700 ) == 0 && state->placed;
	state->desktop = OwnDesktop( state->work, state->work / ".config", state->work / "runtime" );
	XSetErrorHandler( IgnoreXError );

	// Xvfb writes its display number to the descriptor -displayfd names once it listens.
	int pipeEnds[2];
	if ( pipe2( pipeEnds, O_CLOEXEC ) != 0 ) {
		ADD_FAILURE() << "no pipe: " << strerror( errno );
		return;
	}
	const std::string screen = std::to_string( screenWidth ) + "x" + std::to_string( screenHeight ) + "x24";
	state->server = Spawn( { "Xvfb", "-displayfd", std::to_string( pipeEnds[1] ), "-screen", "0", screen, "-nolisten", "tcp" },
		ChildEnvironment( state->desktop ), ( state->work / "xvfb.log" ).string(), "", pipeEnds[1] );
	close( pipeEnds[1] );
	std::string number;
	const auto deadline = Clock::now() + std::chrono::seconds( 30 );
	while ( number.find( '\n' ) == std::string::npos && Clock::now() < deadline ) {
		pollfd wait = { pipeEnds[0], POLLIN, 0 };
		if ( poll( &wait, 1, 100 ) > 0 ) {
			char buffer[32];
			const ssize_t count = read( pipeEnds[0], buffer, sizeof( buffer ) );
			if ( count <= 0 ) {
				break;
			}
			number.append( buffer, count );
		}
	}
	close( pipeEnds[0] );
	if ( number.find( '\n' ) == std::string::npos ) {
		ADD_FAILURE() << "Xvfb did not start";
		return;
	}
	state->display = ":" + number.substr( 0, number.find( '\n' ) );
	state->x = XOpenDisplay( state->display.c_str() );
	if ( state->x == nullptr ) {
		ADD_FAILURE() << "cannot open the display " << state->display;
		return;
	}
	if ( windowManager ) {
		state->windowManager = Spawn( { "openbox", "--sm-disable" }, ChildEnvironment( WithDisplay( state->desktop, state->display ) ),
			( state->work / "openbox.log" ).string(), "" );
		// openbox announces itself on the root window once it manages the screen
		const Atom check = XInternAtom( state->x, "_NET_SUPPORTING_WM_CHECK", False );
		state->managed =
			WaitFor( [&] { return Cardinal( state->x, DefaultRootWindow( state->x ), check ) != 0; }, std::chrono::seconds( 30 ) );
		if ( !state->managed ) {
			ADD_FAILURE() << "openbox did not start";
		}
	}
}

// beside CTest's log when the test command names the folder
fs::path ProgramHarness::ShotFile( const std::string &suffix ) {
	const char *shots = std::getenv( "VELMOR_SCREENSHOTS" );
	const fs::path folder = shots != nullptr ? fs::path( shots ) : fs::current_path();
	std::error_code ignored;
	fs::create_directories( folder, ignored );
	return folder / ( TestCaseName() + suffix );
}

ProgramHarness::~ProgramHarness() {
	if ( testing::Test::HasFailure() && state->x != nullptr ) {
		const fs::path picture = ShotFile( ".png" );
		if ( SaveScreen( picture ) ) {
			fprintf( stderr, "harness: the display at the failure is in %s\n", picture.c_str() );
		}
		fprintf( stderr, "harness: the program's output:\n%s\n", Output().c_str() );
		for ( const LogRecord &record : Errors() ) {
			fprintf( stderr, "harness: level-3 log line (%s): %s\n", record.file.c_str(), record.text.c_str() );
		}
	}
	EndProcess( state->program );
	EndProcess( state->windowManager );
	if ( state->x != nullptr ) {
		XCloseDisplay( state->x );
	}
	EndProcess( state->server );
	if ( !state->work.empty() ) {
		std::error_code ignored;
		fs::remove_all( state->work, ignored );
	}
	delete state;
}

bool ProgramHarness::IsReady() const {
	return state->placed && state->x != nullptr && ( state->windowManager < 0 || state->managed );
}

const std::string &ProgramHarness::DisplayName() const {
	return state->display;
}

::Display *ProgramHarness::X() const {
	return state->x;
}

const fs::path &ProgramHarness::Root() const {
	return state->root;
}

bool ProgramHarness::Start(
	const std::vector<std::string> &arguments, const std::vector<std::pair<std::string, std::string>> &environment ) {
	return StartIn( state->root / "bin64", arguments, environment );
}

bool ProgramHarness::StartFrom( const fs::path &folder, const std::vector<std::string> &arguments ) {
	return StartIn( folder, arguments, {} );
}

bool ProgramHarness::StartIn( const fs::path &folder, const std::vector<std::string> &arguments,
	const std::vector<std::pair<std::string, std::string>> &environment ) {
	if ( !IsReady() || state->program > 0 ) {
		ADD_FAILURE() << "the harness cannot start the program now";
		return false;
	}
	const fs::path &root = state->root;
	std::vector<std::string> words = { ( root / "bin64" / "Velmorx64m" ).string() };
	words.insert( words.end(), arguments.begin(), arguments.end() );
	std::vector<std::pair<std::string, std::string>> variables = ProgramEnvironment();
	variables.insert( variables.end(), environment.begin(), environment.end() );
	state->program = Spawn( words, ChildEnvironment( variables ), ( root / "output.txt" ).string(), folder.string() );
	if ( state->program < 0 ) {
		ADD_FAILURE() << "fork failed: " << strerror( errno );
		return false;
	}
	state->ended = false;
	return true;
}

std::vector<std::pair<std::string, std::string>> ProgramHarness::ProgramEnvironment() const {
	return WithDisplay( OwnDesktop( state->root, state->root / "config", state->work / "runtime" ), state->display );
}

pid_t ProgramHarness::Process() const {
	return state->program > 0 ? state->program : 0;
}

bool ProgramHarness::IsRunning() {
	if ( state->program <= 0 ) {
		return false;
	}
	int status = 0;
	const pid_t result = waitpid( state->program, &status, WNOHANG );
	if ( result == 0 ) {
		return true;
	}
	if ( result == state->program ) {
		state->ending = Ending{ WIFEXITED( status ) ? WEXITSTATUS( status ) : -1, WIFSIGNALED( status ) ? WTERMSIG( status ) : 0 };
		state->ended = true;
		// what the program started in its group ends with it
		VGE::Test::EndChildGroup( state->program );
	}
	state->program = -1;
	return false;
}

bool ProgramHarness::WaitForEnd( Milliseconds limit, Ending &ending ) {
	if ( !WaitFor( [this] { return !IsRunning(); }, limit ) ) {
		return false;
	}
	ending = state->ending;
	return state->ended;
}

void ProgramHarness::Kill() {
	EndProcess( state->program );
}

bool ProgramHarness::Signal( int number ) {
	return IsRunning() && kill( state->program, number ) == 0;
}

// A program that does not end when it should is looked at where it stands before it is killed.
std::string ProgramHarness::Stacks() {
	if ( !IsRunning() ) {
		return "";
	}
	std::string output;
	VGE::Test::RunCommand(
		"timeout 60 gdb -p " + std::to_string( state->program ) + " -batch -nx -ex 'thread apply all bt 25' 2>&1", output );
	return output;
}

std::string ProgramHarness::Output() const {
	std::ifstream file( state->root / "output.txt", std::ios::binary );
	return std::string( std::istreambuf_iterator<char>( file ), std::istreambuf_iterator<char>() );
}

unsigned long ProgramHarness::WaitForWindow( const std::string &title, Milliseconds limit ) {
	Window found = 0;
	const Atom pidAtom = XInternAtom( state->x, "_NET_WM_PID", False );
	const auto accept = [&]( Window window ) {
		return Cardinal( state->x, window, pidAtom ) == static_cast<unsigned long>( state->program ) &&
			   Title( state->x, window ) == title && Viewable( state->x, window );
	};
	WaitFor(
		[&] {
		if ( !IsRunning() ) {
			return true;
		}
		found = Search( state->x, DefaultRootWindow( state->x ), accept );
		return found != 0;
		},
		limit );
	return found;
}

bool ProgramHarness::HasWindow( const std::string &title ) {
	return WaitForWindow( title, Milliseconds( 0 ) ) != 0;
}

Area ProgramHarness::Geometry( unsigned long window ) {
	Area area;
	XWindowAttributes attributes;
	Window child = 0;
	if ( XGetWindowAttributes( state->x, window, &attributes ) &&
		 XTranslateCoordinates( state->x, window, DefaultRootWindow( state->x ), 0, 0, &area.x, &area.y, &child ) ) {
		area.width = attributes.width;
		area.height = attributes.height;
	}
	return area;
}

Area ProgramHarness::FrameGeometry( unsigned long window ) {
	Window top = window;
	for ( ;; ) {
		Window root = 0, parent = 0;
		Window *children = nullptr;
		unsigned int count = 0;
		if ( !XQueryTree( state->x, top, &root, &parent, &children, &count ) ) {
			break;
		}
		if ( children != nullptr ) {
			XFree( children );
		}
		if ( parent == root || parent == 0 ) {
			break;
		}
		top = parent;
	}
	return Geometry( top );
}

void ProgramHarness::AskToActivate( unsigned long window ) {
	if ( state->windowManager > 0 ) {
		XEvent event = {};
		event.xclient.type = ClientMessage;
		event.xclient.window = window;
		event.xclient.message_type = XInternAtom( state->x, "_NET_ACTIVE_WINDOW", False );
		event.xclient.format = 32;
		event.xclient.data.l[0] = 2; // from a pager: the window manager obeys at once
		event.xclient.data.l[1] = CurrentTime;
		XSendEvent( state->x, DefaultRootWindow( state->x ), False, SubstructureRedirectMask | SubstructureNotifyMask, &event );
	} else {
		XRaiseWindow( state->x, window );
		XSetInputFocus( state->x, window, RevertToPointerRoot, CurrentTime );
	}
	XSync( state->x, False );
}

// A window with a modal box hands the keyboard on to the box, as it would a user's click. The
// request goes again now and then: a window manager that acted on it while it was still busy
// with a window that went may have given the focus elsewhere after it.
bool ProgramHarness::Activate( unsigned long window, Milliseconds limit ) {
	constexpr Milliseconds kAskAgain{ 1000 };
	const auto given = [&] {
		if ( state->windowManager <= 0 ) {
			return HasFocus( window );
		}
		const unsigned long active = ActiveWindow();
		Window owner = 0;
		const bool its = active == window || ( active != 0 && XGetTransientForHint( state->x, active, &owner ) && owner == window );
		return its && HasFocus( active );
	};
	AskToActivate( window );
	auto asked = Clock::now();
	return WaitFor(
		[&] {
		if ( given() ) {
			return true;
		}
		if ( Clock::now() - asked >= kAskAgain ) {
			AskToActivate( window );
			asked = Clock::now();
		}
		return false;
		},
		limit );
}

unsigned long ProgramHarness::ActiveWindow() {
	return Cardinal( state->x, DefaultRootWindow( state->x ), XInternAtom( state->x, "_NET_ACTIVE_WINDOW", False ) );
}

// The toolkit may hand the focus to a child of its frame (the view a click went into).
bool ProgramHarness::HasFocus( unsigned long window ) {
	Window focus = 0;
	int revert = 0;
	XGetInputFocus( state->x, &focus, &revert );
	while ( focus != None && focus != PointerRoot ) {
		if ( focus == window ) {
			return true;
		}
		Window root = 0, parent = 0;
		Window *children = nullptr;
		unsigned int count = 0;
		if ( !XQueryTree( state->x, focus, &root, &parent, &children, &count ) ) {
			return false;
		}
		if ( children != nullptr ) {
			XFree( children );
		}
		if ( parent == root ) {
			return false;
		}
		focus = parent;
	}
	return false;
}

// The key codes of keys named as Key() takes them; empty, with a failure added, when one has none.
std::vector<KeyCode> ProgramHarness::KeyCodes( const std::string &keys ) {
	std::vector<KeyCode> codes;
	size_t begin = 0;
	while ( begin < keys.size() ) {
		size_t end = keys.find( '+', begin + 1 ); // a '+' at the start of a name is the key itself
		if ( end == std::string::npos ) {
			end = keys.size();
		}
		const std::string name = keys.substr( begin, end - begin );
		const KeyCode code = XKeysymToKeycode( state->x, NamedKey( name ) );
		if ( code == 0 ) {
			ADD_FAILURE() << "no key code for \"" << name << "\"";
			return {};
		}
		codes.push_back( code );
		begin = end + 1;
	}
	return codes;
}

void ProgramHarness::PressKeys( const std::vector<KeyCode> &codes, bool down ) {
	if ( down ) {
		for ( KeyCode code : codes ) {
			XTestFakeKeyEvent( state->x, code, True, CurrentTime );
		}
	} else {
		for ( auto code = codes.rbegin(); code != codes.rend(); ++code ) {
			XTestFakeKeyEvent( state->x, *code, False, CurrentTime );
		}
	}
	XSync( state->x, False );
}

void ProgramHarness::Key( const std::string &keys ) {
	const std::vector<KeyCode> codes = KeyCodes( keys );
	PressKeys( codes, true );
	PressKeys( codes, false );
}

Milliseconds ProgramHarness::HoldKeys( const std::string &keys, Milliseconds span ) {
	const std::vector<KeyCode> codes = KeyCodes( keys );
	PressKeys( codes, true );
	const auto pressed = Clock::now();
	std::this_thread::sleep_until( pressed + span );
	PressKeys( codes, false );
	return std::chrono::duration_cast<Milliseconds>( Clock::now() - pressed );
}

namespace {

// The key events the X server delivers, with the times every client reads in them: its RECORD
// extension copies each one, from the start of the recording on, to a connection of the
// harness's own. The recording is made on the harness's connection (RECORD takes it on one
// connection and sends what it copies on another).
class KeyStamps {
public:
	KeyStamps( ::Display *connection, const std::string &displayName, Milliseconds limit )
		: control( connection ), data( XOpenDisplay( displayName.c_str() ) ) {
		int major = 0;
		int minor = 0;
		if ( data == nullptr || !XRecordQueryVersion( control, &major, &minor ) ) {
			failure = "the X server has no RECORD extension: the key events' times cannot be read";
			return;
		}
		XRecordRange *range = XRecordAllocRange();
		if ( range == nullptr ) {
			failure = "no memory for a RECORD range";
			return;
		}
		range->device_events.first = KeyPress;
		range->device_events.last = KeyRelease;
		XRecordClientSpec clients = XRecordAllClients;
		context = XRecordCreateContext( control, 0, &clients, 1, &range, 1 );
		XFree( range );
		XSync( control, False );
		const bool enabled = context != 0 && XRecordEnableContextAsync( data, context, Take, reinterpret_cast<XPointer>( this ) );
		if ( !enabled || !Await( [this] { return started; }, limit ) ) {
			failure = "the X server did not start recording key events";
		}
	}

	~KeyStamps() {
		if ( context != 0 ) {
			XRecordDisableContext( control, context );
			XSync( control, False );
			if ( started ) {
				Await( [this] { return ended; }, std::chrono::seconds( 5 ) );
			}
			XRecordFreeContext( control, context );
			XSync( control, False );
		}
		if ( data != nullptr ) {
			XCloseDisplay( data );
		}
	}

	KeyStamps( const KeyStamps & ) = delete;
	KeyStamps &operator=( const KeyStamps & ) = delete;

	const std::string &Failure() const { return failure; } // empty while it records

	// From the first press of the chord's keys to the last release, once each key's last event
	// is its release; nothing when that did not come within the limit.
	std::optional<Milliseconds> Span( const std::vector<KeyCode> &codes, Milliseconds limit ) {
		const auto released = [&] {
			return std::all_of( codes.begin(), codes.end(), [&]( KeyCode code ) {
				const auto last = std::find_if( stamps.rbegin(), stamps.rend(), [&]( const Stamp &stamp ) { return stamp.code == code; } );
				return last != stamps.rend() && !last->down &&
					   std::any_of( stamps.begin(), stamps.end(), [&]( const Stamp &stamp ) { return stamp.code == code && stamp.down; } );
			} );
		};
		if ( !failure.empty() || !Await( released, limit ) ) {
			return std::nullopt;
		}
		const auto ours = [&]( const Stamp &stamp ) { return std::find( codes.begin(), codes.end(), stamp.code ) != codes.end(); };
		const auto press = std::find_if( stamps.begin(), stamps.end(), [&]( const Stamp &stamp ) { return stamp.down && ours( stamp ); } );
		const auto release =
			std::find_if( stamps.rbegin(), stamps.rend(), [&]( const Stamp &stamp ) { return !stamp.down && ours( stamp ); } );
		// the server's clock counts milliseconds in 32 bits and wraps
		return Milliseconds( static_cast<int32_t>( release->time - press->time ) );
	}

private:
	struct Stamp {
		KeyCode code;
		bool down;
		uint32_t time;
	};

	static void Take( XPointer closure, XRecordInterceptData *recorded ) {
		KeyStamps *self = reinterpret_cast<KeyStamps *>( closure );
		if ( recorded->category == XRecordStartOfData ) {
			self->started = true;
		} else if ( recorded->category == XRecordEndOfData ) {
			self->ended = true;
		} else if ( recorded->category == XRecordFromServer && recorded->data_len * 4 >= sizeof( xEvent ) ) {
			xEvent event;
			memcpy( &event, recorded->data, sizeof( event ) );
			const int type = event.u.u.type & 0x7f;
			if ( type == KeyPress || type == KeyRelease ) {
				self->stamps.push_back( { event.u.u.detail, type == KeyPress, event.u.keyButtonPointer.time } );
			}
		}
		XRecordFreeData( recorded );
	}

	// RECORD's replies are read as they come, with the connection's other input
	bool Await( const std::function<bool()> &done, Milliseconds limit ) {
		const auto deadline = Clock::now() + limit;
		for ( ;; ) {
			XRecordProcessReplies( data );
			if ( done() ) {
				return true;
			}
			const auto left = std::chrono::duration_cast<Milliseconds>( deadline - Clock::now() );
			if ( left.count() <= 0 ) {
				return false;
			}
			pollfd wait = { ConnectionNumber( data ), POLLIN, 0 };
			poll( &wait, 1, static_cast<int>( std::min( left, kPoll ).count() ) );
		}
	}

	::Display *control;
	::Display *data;
	XRecordContext context = 0;
	bool started = false;
	bool ended = false;
	std::vector<Stamp> stamps;
	std::string failure;
};

} // namespace

// XTest's delay holds the client's requests back in the server: the release and whatever
// follows it wait there, and the sync returns once they are done.
Milliseconds ProgramHarness::HoldKeysByServer( const std::string &keys, Milliseconds span, Milliseconds *stamped ) {
	const std::vector<KeyCode> codes = KeyCodes( keys );
	std::optional<KeyStamps> recording;
	if ( stamped != nullptr ) {
		*stamped = Milliseconds( -1 );
		recording.emplace( state->x, state->display, kReactLimit );
		if ( !recording->Failure().empty() ) {
			ADD_FAILURE() << recording->Failure();
		}
	}
	const auto start = Clock::now();
	for ( KeyCode code : codes ) {
		XTestFakeKeyEvent( state->x, code, True, CurrentTime );
	}
	unsigned long delay = static_cast<unsigned long>( span.count() );
	for ( auto code = codes.rbegin(); code != codes.rend(); ++code ) {
		XTestFakeKeyEvent( state->x, *code, False, delay );
		delay = CurrentTime;
	}
	XSync( state->x, False );
	const Milliseconds took = std::chrono::duration_cast<Milliseconds>( Clock::now() - start );
	if ( recording && recording->Failure().empty() ) {
		const std::optional<Milliseconds> carried = recording->Span( codes, kReactLimit );
		if ( carried ) {
			*stamped = *carried;
		} else {
			ADD_FAILURE() << "the X server's key events of \"" << keys << "\" did not all come";
		}
	}
	return took;
}

void ProgramHarness::TypeByServer( const std::vector<std::string> &keys, Milliseconds span ) {
	for ( const std::string &chord : keys ) {
		const std::vector<KeyCode> codes = KeyCodes( chord );
		unsigned long delay = static_cast<unsigned long>( span.count() );
		for ( KeyCode code : codes ) {
			XTestFakeKeyEvent( state->x, code, True, delay );
			delay = CurrentTime;
		}
		for ( auto code = codes.rbegin(); code != codes.rend(); ++code ) {
			XTestFakeKeyEvent( state->x, *code, False, CurrentTime );
		}
	}
	XSync( state->x, False );
}

FrameCounter::FrameCounter( const std::string &displayName, int x, int y ) : display( XOpenDisplay( displayName.c_str() ) ) {
	int errorBase = 0;
	if ( display == nullptr || !XDamageQueryExtension( display, &eventBase, &errorBase ) ) {
		return;
	}
	Window at = DefaultRootWindow( display );
	for ( ;; ) {
		int localX = 0, localY = 0;
		Window child = None;
		if ( !XTranslateCoordinates( display, DefaultRootWindow( display ), at, x, y, &localX, &localY, &child ) || child == None ) {
			break;
		}
		at = child;
	}
	damage = XDamageCreate( display, at, XDamageReportNonEmpty );
	XSync( display, False );
}

FrameCounter::~FrameCounter() {
	if ( display != nullptr ) {
		if ( damage != 0 ) {
			XDamageDestroy( display, damage );
		}
		XCloseDisplay( display );
	}
}

bool FrameCounter::IsReady() const {
	return damage != 0;
}

int FrameCounter::Count() {
	while ( display != nullptr && XPending( display ) > 0 ) {
		XEvent event;
		XNextEvent( display, &event );
		if ( event.type == eventBase + XDamageNotify ) {
			++frames;
			XDamageSubtract( display, damage, None, None );
		}
	}
	if ( display != nullptr ) {
		XFlush( display );
	}
	return frames;
}

int ProgramHarness::HoldKeyForFrames(
	const std::string &keys, unsigned long window, int frames, Milliseconds span, Milliseconds limit, Milliseconds *heldFor ) {
	const std::vector<KeyCode> codes = KeyCodes( keys );
	const Area area = Geometry( window );
	FrameCounter counter( state->display, area.x + area.width / 2, area.y + area.height / 2 );
	if ( codes.empty() || !counter.IsReady() ) {
		return 0;
	}
	// just after a frame: the next one has begun, and the keys count from the one after it on
	int first = 0;
	if ( !WaitFor( [&] { return ( first = counter.Count() ) > 0; }, limit ) ) {
		return 0;
	}
	PressKeys( codes, true );
	const auto since = Clock::now();
	int held = 0;
	const bool drawn = WaitFor(
		[&] {
		held = counter.Count() - first;
		return held >= std::max( frames, 1 ) && Clock::now() - since >= span;
		},
		limit );
	PressKeys( codes, false );
	if ( heldFor != nullptr ) {
		*heldFor = std::chrono::duration_cast<Milliseconds>( Clock::now() - since );
	}
	return drawn ? held : 0;
}

void ProgramHarness::MovePointer( int x, int y ) {
	XTestFakeMotionEvent( state->x, -1, x, y, CurrentTime );
	XSync( state->x, False );
}

void ProgramHarness::Click( int x, int y, int button ) {
	MovePointer( x, y );
	XTestFakeButtonEvent( state->x, button, True, CurrentTime );
	XTestFakeButtonEvent( state->x, button, False, CurrentTime );
	XSync( state->x, False );
}

bool ProgramHarness::PointerPosition( int &x, int &y ) {
	Window root = 0, child = 0;
	int windowX = 0, windowY = 0;
	unsigned int mask = 0;
	return XQueryPointer( state->x, DefaultRootWindow( state->x ), &root, &child, &x, &y, &windowX, &windowY, &mask ) == True;
}

bool ProgramHarness::GlidePointer( int x, int y ) {
	constexpr int kStep = 8;
	int atX = 0, atY = 0;
	if ( !PointerPosition( atX, atY ) ) {
		return false;
	}
	while ( atX != x || atY != y ) {
		const int nextX = atX + std::clamp( x - atX, -kStep, kStep );
		const int nextY = atY + std::clamp( y - atY, -kStep, kStep );
		MovePointer( nextX, nextY );
		std::this_thread::sleep_for( kPoll );
		if ( !PointerPosition( atX, atY ) || atX != nextX || atY != nextY ) {
			return false;
		}
	}
	return true;
}

bool ProgramHarness::GlideAndClick( int x, int y, int button ) {
	if ( !GlidePointer( x, y ) ) {
		return false;
	}
	XTestFakeButtonEvent( state->x, button, True, CurrentTime );
	XTestFakeButtonEvent( state->x, button, False, CurrentTime );
	XSync( state->x, False );
	return true;
}

// A grab asked for with a time long past: the X server answers AlreadyGrabbed while another
// client holds the pointer, and otherwise refuses the time without granting anything. A grab
// granted for a moment instead would refuse a grab the program asks for in that moment.
bool ProgramHarness::IsPointerGrabbed() {
	constexpr Time kLongPast = 1;
	const int result =
		XGrabPointer( state->x, DefaultRootWindow( state->x ), False, 0, GrabModeAsync, GrabModeAsync, None, None, kLongPast );
	if ( result == GrabSuccess ) {
		XUngrabPointer( state->x, CurrentTime );
	}
	XSync( state->x, False );
	return result == AlreadyGrabbed || result == GrabFrozen;
}

bool ProgramHarness::HoldPointer() {
	const int result =
		XGrabPointer( state->x, DefaultRootWindow( state->x ), False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime );
	XSync( state->x, False );
	return result == GrabSuccess;
}

void ProgramHarness::LetGoOfPointer() {
	XUngrabPointer( state->x, CurrentTime );
	XSync( state->x, False );
}

Picture ProgramHarness::Grab( const Area &area ) {
	Picture picture;
	if ( state->x == nullptr ) {
		picture.failure = "no connection to the X server";
		return picture;
	}
	const int screenWidth = DisplayWidth( state->x, DefaultScreen( state->x ) );
	const int screenHeight = DisplayHeight( state->x, DefaultScreen( state->x ) );
	const int x = std::clamp( area.x, 0, screenWidth );
	const int y = std::clamp( area.y, 0, screenHeight );
	const int width = std::min( area.x + area.width, screenWidth ) - x;
	const int height = std::min( area.y + area.height, screenHeight ) - y;
	if ( width <= 0 || height <= 0 ) {
		picture.failure = "the area {" + std::to_string( area.x ) + ", " + std::to_string( area.y ) + "} " + std::to_string( area.width ) +
						  "x" + std::to_string( area.height ) + " is not on the " + std::to_string( screenWidth ) + "x" +
						  std::to_string( screenHeight ) + " screen";
		return picture;
	}
	XImage *image = XGetImage( state->x, DefaultRootWindow( state->x ), x, y, width, height, AllPlanes, ZPixmap );
	if ( image == nullptr ) {
		picture.failure = "the X server gave no picture of the area";
		return picture;
	}
	const auto channel = []( unsigned long pixel, unsigned long mask ) {
		if ( mask == 0 ) {
			return uint8_t( 0 );
		}
		const int shift = __builtin_ctzl( mask );
		const unsigned long top = mask >> shift;
		return static_cast<uint8_t>( ( ( pixel & mask ) >> shift ) * 255 / top );
	};
	picture.width = width;
	picture.height = height;
	picture.rgb.resize( static_cast<size_t>( width ) * height * 3 );
	uint8_t *out = picture.rgb.data();
	for ( int row = 0; row < height; ++row ) {
		for ( int column = 0; column < width; ++column ) {
			const unsigned long pixel = XGetPixel( image, column, row );
			*out++ = channel( pixel, image->red_mask );
			*out++ = channel( pixel, image->green_mask );
			*out++ = channel( pixel, image->blue_mask );
		}
	}
	XDestroyImage( image );
	return picture;
}

Picture ProgramHarness::Grab( unsigned long window ) {
	return Grab( Geometry( window ) );
}

Picture ProgramHarness::ReadImageFile( const fs::path &file ) {
	Picture picture;
	std::string size;
	if ( Run( "identify -format '%w %h\\n' " + Quote( file.string() ) + " 2>/dev/null | head -n 1", size ) != 0 ||
		 sscanf( size.c_str(), "%d %d", &picture.width, &picture.height ) != 2 || picture.width <= 0 || picture.height <= 0 ) {
		return Picture();
	}
	std::string pixels;
	if ( Run( "convert " + Quote( file.string() + "[0]" ) + " -depth 8 rgb:- 2>/dev/null", pixels ) != 0 ||
		 pixels.size() != static_cast<size_t>( picture.width ) * picture.height * 3 ) {
		return Picture();
	}
	picture.rgb.assign( pixels.begin(), pixels.end() );
	return picture;
}

bool ProgramHarness::SaveScreen( const fs::path &file ) {
	std::string output;
	return Run( "import -display " + Quote( state->display ) + " -window root " + Quote( file.string() ) + " 2>&1", output ) == 0;
}

bool ProgramHarness::SavePicture( const Picture &picture, const fs::path &file ) {
	if ( picture.IsEmpty() ) {
		return false;
	}
	const fs::path raw = file.string() + ".rgb";
	FILE *out = fopen( raw.c_str(), "wb" );
	if ( out == nullptr ) {
		return false;
	}
	const bool written = fwrite( picture.rgb.data(), 1, picture.rgb.size(), out ) == picture.rgb.size();
	fclose( out );
	std::string output;
	const bool converted = written && Run( "convert -size " + std::to_string( picture.width ) + "x" + std::to_string( picture.height ) +
											   " -depth 8 " + Quote( "rgb:" + raw.string() ) + " " + Quote( file.string() ) + " 2>&1",
										  output ) == 0;
	std::error_code ignored;
	fs::remove( raw, ignored );
	return converted;
}

std::vector<LogRecord> ProgramHarness::Log() const {
	std::vector<LogRecord> records;
	std::error_code error;
	const fs::path logs = state->root / "bin64" / "Logs";
	if ( !fs::is_directory( logs, error ) ) {
		return records;
	}
	std::vector<fs::path> files;
	for ( const fs::directory_entry &run : fs::directory_iterator( logs, error ) ) {
		for ( const fs::directory_entry &file : fs::directory_iterator( run.path(), error ) ) {
			if ( file.path().extension() == ".vlf" ) {
				files.push_back( file.path() );
			}
		}
	}
	std::sort( files.begin(), files.end() );
	for ( const fs::path &file : files ) {
		VLogReader reader;
		if ( !reader.Open( file.c_str() ) ) {
			continue;
		}
		uint8_t level = 0;
		VString text;
		while ( reader.Next( level, text ) ) {
			const VSharedArray<char> utf8 = text.ToUtf8();
			records.push_back( LogRecord{ level, utf8.Get() != nullptr ? utf8.Get() : "", file.filename().string() } );
		}
	}
	return records;
}

std::vector<LogRecord> ProgramHarness::Errors() const {
	std::vector<LogRecord> errors;
	for ( LogRecord &record : Log() ) {
		if ( record.level >= 3 ) {
			errors.push_back( std::move( record ) );
		}
	}
	return errors;
}

Picture ProgramHarness::Scene( const Picture &view ) {
	return view.Crop( 0, kStatisticsHeight, view.width, view.height - kStatisticsHeight );
}

unsigned long ProgramHarness::StartDrawnClient( Milliseconds limit ) {
	if ( !Start( { "-client", "-mod", "Demo", "-map", "/data/Maps/Default.vmap" } ) ) {
		return 0;
	}
	const unsigned long window = WaitForWindow( "Client", limit );
	if ( window == 0 ) {
		ADD_FAILURE() << "no client window";
		return 0;
	}
	if ( !WaitForPicture(
			 window, []( const Picture &view ) { return Scene( view ).Spread() > 12.0; }, limit ) ) {
		ADD_FAILURE() << "the map was never drawn";
		return 0;
	}
	return window;
}

void ProgramHarness::FocusView( unsigned long window ) {
	Activate( window );
	const Area view = Geometry( window );
	Click( view.x + view.width / 2, view.y + view.height / 2 );
}

// Two grabs a poll apart often show one frame (a few frames a second under llvmpipe), so the
// scene counts as still only when it has matched one picture for a span that holds several frames.
// A span by the clock alone is not enough: a loaded machine draws a frame in more than that span,
// and the keys sent just before are seen only by the frame after the one being drawn, so the
// scene that had not yet turned looked still. The scene must stay the same over frames drawn too.
Picture ProgramHarness::StillScene( unsigned long window, Milliseconds limit ) {
	return StillPicture( Geometry( window ), Scene, 3, Milliseconds( 1500 ), limit );
}

Picture ProgramHarness::StillPicture(
	const Area &area, const std::function<Picture( const Picture & )> &look, int frames, Milliseconds span, Milliseconds limit ) {
	FrameCounter counter( state->display, area.x + area.width / 2, area.y + area.height / 2 );
	const auto drawn = [&] { return counter.IsReady() ? counter.Count() : frames; };
	Picture reference = look( Grab( area ) );
	auto since = Clock::now();
	int framesThen = drawn();
	Picture still;
	WaitFor(
		[&] {
		Picture now = look( Grab( area ) );
		if ( Difference( now, reference ) >= 0.5 ) {
			reference = std::move( now );
			since = Clock::now();
			framesThen = drawn();
			return false;
		}
		if ( Clock::now() - since < span || ( counter.IsReady() && drawn() - framesThen < frames ) ) {
			return false;
		}
		still = std::move( now );
		return true;
		},
		limit );
	return still;
}

bool ProgramHarness::WaitFor( const std::function<bool()> &condition, Milliseconds limit ) {
	const auto start = Clock::now();
	const auto deadline = start + limit;
	while ( !condition() ) {
		const auto now = Clock::now();
		if ( now >= deadline ) {
			return false;
		}
		std::this_thread::sleep_for( now - start < kLongWait ? kPoll : kLongWaitPoll );
	}
	return true;
}

bool ProgramHarness::WaitForPicture( unsigned long window, const std::function<bool( const Picture & )> &condition, Milliseconds limit ) {
	return WaitFor(
		[&] {
		const Picture picture = Grab( window );
		return !picture.IsEmpty() && condition( picture );
		},
		limit );
}

bool ProgramHarness::WaitForFile( const fs::path &file, Milliseconds limit ) {
	// complete once its size has stayed put over a few polls
	std::uintmax_t last = 0;
	int steady = 0;
	return WaitFor(
		[&] {
		std::error_code error;
		const std::uintmax_t size = fs::file_size( file, error );
		if ( error || size == 0 ) {
			steady = 0;
			return false;
		}
		steady = size == last ? steady + 1 : 0;
		last = size;
		return steady >= 5;
		},
		limit );
}

bool ProgramHarness::WaitForLog( const std::string &fragment, Milliseconds limit, int minimumLevel ) {
	return WaitFor(
		[&] {
		for ( const LogRecord &record : Log() ) {
			if ( record.level >= minimumLevel && record.text.find( fragment ) != std::string::npos ) {
				return true;
			}
		}
		return false;
		},
		limit );
}

bool ProgramHarness::WaitForOutput( const std::string &fragment, Milliseconds limit ) {
	return WaitFor( [&] { return Output().find( fragment ) != std::string::npos; }, limit );
}

} // namespace VGE::E2E

namespace VGE::E2E {

std::vector<std::string> UnexpectedErrors( const ProgramHarness &program ) {
	std::vector<std::string> errors;
	for ( const LogRecord &record : program.Errors() ) {
		if ( record.text.find( "createCudaContextManager failed!" ) == std::string::npos ) {
			errors.push_back( record.text );
		}
	}
	return errors;
}

Area WaitForSteadyGeometry(
	ProgramHarness &program, unsigned long window, Milliseconds steady, Milliseconds limit, int minimumWidth, int minimumHeight ) {
	Area last;
	Clock::time_point since = Clock::now();
	const bool settled = program.WaitFor(
		[&] {
		const Area now = program.Geometry( window );
		if ( now.x != last.x || now.y != last.y || now.width != last.width || now.height != last.height ) {
			last = now;
			since = Clock::now();
			return false;
		}
		return last.width >= minimumWidth && last.height >= minimumHeight && Clock::now() - since >= steady;
		},
		limit );
	return settled ? last : Area();
}

// The class id and the signature (14 bytes), the first chunk's head and payload, then the second
// chunk's head: its size is the second u64.
std::string DamagedSceneFile( const std::filesystem::path &file ) {
	std::ifstream in( file, std::ios::binary );
	std::string bytes( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
	uint64_t first = 0;
	if ( bytes.size() < 14 + 16 ) {
		return std::string();
	}
	std::memcpy( &first, &bytes[14 + 8], 8 );
	if ( first > bytes.size() || bytes.size() - 14 - 16 - 16 < first ) {
		return std::string();
	}
	const size_t sizeAt = 14 + 16 + first + 8;
	uint64_t size = 0;
	std::memcpy( &size, &bytes[sizeAt], 8 );
	size += 16;
	std::memcpy( &bytes[sizeAt], &size, 8 );
	return bytes;
}

std::string DamagedDefaultMap() {
	return DamagedSceneFile( std::filesystem::path( VELMOR_ROOT_DIR ) / "data" / "Maps" / "Default.vmap" );
}

FileAsItIs Look( const std::filesystem::path &file ) {
	std::string output;
	VGE::Test::RunCommand( "md5sum '" + file.string() + "'", output );
	return { output.substr( 0, output.find( ' ' ) ), std::filesystem::status( file ).permissions() };
}

std::ostream &operator<<( std::ostream &out, const FileAsItIs &file ) {
	return out << "md5 " << file.md5 << ", mode " << std::oct << static_cast<unsigned>( file.mode ) << std::dec;
}

std::vector<std::string> ErrorTexts( const ProgramHarness &program ) {
	std::vector<std::string> texts;
	for ( const LogRecord &record : program.Errors() ) {
		texts.push_back( record.text );
	}
	return texts;
}

void ExpectCleanEnd( ProgramHarness &program, Milliseconds limit ) {
	Ending ending;
	ASSERT_TRUE( program.WaitForEnd( limit, ending ) ) << "the program still runs; its threads:\n" << program.Stacks();
	EXPECT_EQ( ending.signal, 0 );
	EXPECT_EQ( ending.exit, 0 );
}

// The preload goes before any other the test was given. A program built with the address
// sanitizer refuses to start when its runtime is not the first library loaded, and the preload
// comes before it.
std::vector<std::pair<std::string, std::string>> FullDiskEnvironment( const fs::path &folder ) {
	const char *preloaded = std::getenv( "LD_PRELOAD" );
	std::vector<std::pair<std::string, std::string>> environment = {
		{ "LD_PRELOAD", std::string( VELMOR_FULL_DISK_PRELOAD ) +
							( preloaded != nullptr && *preloaded != '\0' ? std::string( ":" ) + preloaded : "" ) },
		{ "VELMOR_FULL_DISK", folder.string() }
	};
#if defined( __SANITIZE_ADDRESS__ )
	const char *options = std::getenv( "ASAN_OPTIONS" );
	environment.emplace_back( "ASAN_OPTIONS",
		( options != nullptr && *options != '\0' ? std::string( options ) + ":" : std::string() ) + "verify_asan_link_order=0" );
#endif
	return environment;
}

const std::vector<std::pair<std::string, std::string>> &NoOpenGlEnvironment() {
	static const std::vector<std::pair<std::string, std::string>> environment = {
		{ "__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/none.json" }, { "__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent" }
	};
	return environment;
}

} // namespace VGE::E2E
