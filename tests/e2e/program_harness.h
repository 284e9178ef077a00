#pragma once
// End-to-end harness: the real program as a user meets it.
//
// A ProgramHarness starts an X server of its own (Xvfb, 1280 x 1024 x 24 unless a test names
// another screen size, display number chosen by the server) and, when asked, the openbox window
// manager on it, so that its tests need neither the shared display nor its lock and run beside
// other tests. Start() runs the staged program (<build>/root/bin64/Velmorx64m) in a root of its
// own, laid out when the harness is made so that a test may put files below it first: the program
// is hard-linked (or copied) into <temp>/bin64, <temp>/bin is a symbolic link to the staged one and
// <temp>/data a copy of the staged data folder, every file its own (the editor's folder scans
// follow no symbolic link, and a link shared with another run would move the file's change time
// whenever that run starts or ends), so logs (<temp>/bin64/Logs), screenshots and saved files of
// parallel runs stay apart.
// HOME is <temp> and XDG_CONFIG_HOME <temp>/config, so runs do not share settings; the program's
// output goes to <temp>/output.txt. The program, the X server and the window manager each see a
// desktop of the case's own: HOME and every XDG folder below the case's folder, no session bus,
// GTK's settings in memory (ProgramEnvironment), so that neither a developer's settings nor the
// window manager's configuration reach a case, and no case writes into them.
//
// Input goes through XTest to the private display; pictures come from the X server itself
// (XGetImage) and files are decoded by ImageMagick, never by the engine's own decoders. Every
// wait is a condition polled with a bound.
//
// When the running test has failed, the destructor keeps a picture of the whole display as
// "<Suite>.<Case>.png" in the working folder (ImageMagick's import), then ends the program,
// the window manager and the X server it started, by their process ids. Each of them also dies
// with the test program when that is killed (tests/common/childprocess.h).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

typedef struct _XDisplay Display;

namespace VGE::E2E {

using Milliseconds = std::chrono::milliseconds;

// How long a case waits for an outcome before it fails. With every core taken by other cases and
// builds the program runs many times slower than on a quiet machine (seen: ending after a box
// took over 10 s, a menu's mark over 20 s), and a limit only counts for a case that is failing
// anyway, so each is generous.
constexpr Milliseconds kStartLimit{ 180000 }; // the program's first window or drawn scene
constexpr Milliseconds kReactLimit{ 60000 };  // what one input shows: a box, a page, a mark
constexpr Milliseconds kEndLimit{ 60000 };	  // the program's end once it was asked to end

// 8-bit RGB pixels, rows top first.
// clang-format off
struct Picture {
	int						width = 0;
	int						height = 0;
	std::vector<uint8_t>	rgb;
	// clang-format on

	std::string failure; // why a grab gave no picture

	bool IsEmpty() const { return width <= 0 || height <= 0; }
	// A pixel read outside the picture (an empty grab: a window not placed yet, a screen part that
	// is not there) fails the running case, says why and reads black, so that the case goes on
	// to its own checks and leaves its screenshot rather than ending its program on a signal.
	const uint8_t *At( int x, int y ) const {
		if ( x < 0 || y < 0 || x >= width || y >= height ) [[unlikely]] {
			return Outside( x, y );
		}
		return &rgb[( static_cast<size_t>( y ) * width + x ) * 3];
	}
	// clang-format off
	double					Spread() const;                  // standard deviation of the grey levels, 0..255
	Picture					Crop( int x, int y, int w, int h ) const;

private:
	const uint8_t *			Outside( int x, int y ) const;
};

// Mean absolute difference per channel of two pictures of one size (255 when the sizes differ).
double						Difference( const Picture &a, const Picture &b );

// A rectangle in the root window's coordinates.
struct Area {
	int						x = 0;
	int						y = 0;
	int						width = 0;
	int						height = 0;
};

// One record of the program's logs.
struct LogRecord {
	int						level = 0;
	std::string				text;                            // UTF-8
	std::string				file;                            // the .vlf file's name (the thread's label first)
};

// The run's end: exited with code (exit >= 0), or killed by signal (signal > 0).
struct Ending {
	int						exit = -1;
	int						signal = 0;
};

class ProgramHarness {
public:
	explicit				ProgramHarness( bool windowManager = false, int screenWidth = 1280, int screenHeight = 1024 );
							~ProgramHarness();
							ProgramHarness( const ProgramHarness & ) = delete;
	ProgramHarness &		operator=( const ProgramHarness & ) = delete;

	bool					IsReady() const;                 // the X server (and window manager) answer
	const std::string &		DisplayName() const;             // ":N"
	::Display *				X() const;                       // the harness's own connection

	// --- the program ---
	// false when it cannot be started; `environment` adds to or replaces the program's variables
	bool					Start( const std::vector<std::string> &arguments,
								   const std::vector<std::pair<std::string, std::string>> &environment = {} );
	// The same from another working folder, as a user starts it from a shell elsewhere: the
	// program takes the folder's parent as its root (its logs go below that root; Output() still
	// has every record).
	bool					StartFrom( const std::filesystem::path &folder, const std::vector<std::string> &arguments );
	const std::filesystem::path &Root() const;               // the private root, laid out at construction
	// The variables Start gives the program (before its own `environment`): the display and the
	// case's own desktop, as a program started another way must have them too.
	std::vector<std::pair<std::string, std::string>> ProgramEnvironment() const;
	bool					IsRunning();
	pid_t					Process() const;                 // the program's process id; 0 when none was started or it was reaped
	bool					WaitForEnd( Milliseconds limit, Ending &ending );  // false: still running at the limit
	void					Kill();                          // SIGKILL to the program's process group, and reaps it
	bool					Signal( int number );            // to the program alone, as a terminal's Ctrl+C; false when none runs
	std::string				Output() const;                  // what it wrote to stdout and stderr
	std::string				Stacks();                        // every thread's calls, by the debugger; "" when none runs

	// --- windows ---
	// A viewable window of the program (by _NET_WM_PID) whose title is exactly `title`; 0 when
	// none showed within the limit.
	unsigned long			WaitForWindow( const std::string &title, Milliseconds limit );
	bool					HasWindow( const std::string &title );  // one is viewable now
	Area					Geometry( unsigned long window ); // the window itself (its client area)
	Area					FrameGeometry( unsigned long window );  // with the window manager's decoration
	// Raises the window and gives it the keyboard, and waits until it has it: the keyboard focus is
	// inside it, and under a window manager it is the manager's active window (the one its own
	// keys, Alt+F4 among them, act on), or the one of its boxes the manager gave it to. A manager
	// still busy with a window that went (a box just answered) acts late, and a key sent before
	// then goes to no window. False when it did not within the limit.
	bool					Activate( unsigned long window, Milliseconds limit = std::chrono::seconds( 30 ) );
	unsigned long			ActiveWindow();                  // the window manager's active window; 0 without one
	bool					HasFocus( unsigned long window ); // the keyboard focus is on the window or inside it

	// --- input, through XTest ---
	// Keys by X keysym names joined with '+': "Escape", "Print", "F1", "alt+F4", "shift+a".
	void					Key( const std::string &keys );
	// Keys held from just after a frame drawn into the window's view to just after a later one:
	// for at least that many frames (at least one) and at least the span. A program that reads
	// held keys once a frame sees them for about that many frames; on a loaded machine a frame or
	// two drawn before the program saw the press may be counted too, so a hold meant to match
	// another also lasts as long as it did (`heldFor`: how long this one lasted). The frames
	// held; 0 when the view drew none within the limit.
	int						HoldKeyForFrames( const std::string &keys, unsigned long window, int frames, Milliseconds span,
											  Milliseconds limit, Milliseconds *heldFor = nullptr );
	// Keys pressed and released that span later by the clock, as a hand holds them; how long they
	// were down, from the press sent to the release sent.
	Milliseconds			HoldKeys( const std::string &keys, Milliseconds span );
	// Keys pressed and released that span later by the X server's own clock, the one its key
	// events are timed by: the server holds the release back for the span after the press, so a
	// test program that a busy machine wakes late does not lengthen the hold. How long until the
	// release was done, by this program's clock. A server that runs late (a loaded machine) may
	// still do the release later than asked: `stamped`, when given, gets the span its key events
	// carry, the last release's time less the first press's, as every client reads them (its
	// RECORD extension copies them to the harness); -1 ms, with a failure of the running test,
	// when they could not be read.
	Milliseconds			HoldKeysByServer( const std::string &keys, Milliseconds span, Milliseconds *stamped = nullptr );
	// Keys pressed and released one after another, each the span after the one before by the X
	// server's clock, as a typist's hands press them: every key is sent at once and the server
	// keeps the pace, so a test program that a busy machine wakes late does not change it.
	// Returns once the server has done them all.
	void					TypeByServer( const std::vector<std::string> &keys, Milliseconds span );
	void					Click( int x, int y, int button = 1 );  // root coordinates
	void					MovePointer( int x, int y );			// one jump
	// As a hand moves: from where the pointer is, in steps of a few pixels, each sent once the
	// one before has stayed put for a poll. False, with the pointer left where it went, when a
	// step did not stay where it was put (a program that holds the pointer moved it elsewhere).
	bool GlidePointer( int x, int y );
	bool GlideAndClick( int x, int y, int button = 1 ); // the click only after a glide that arrived
	bool PointerPosition( int &x, int &y );				// root coordinates; false without a pointer
	// Another client holds the pointer grabbed (a window's capture). Asking takes no grab, so
	// it never makes the program's own grab fail.
	bool IsPointerGrabbed();
	// The harness's connection grabs the pointer, as another program that holds it does (the
	// program's grabs are refused meanwhile), and lets it go; false when the grab was refused.
	bool HoldPointer();
	void LetGoOfPointer();

	// --- pictures ---
	Picture					Grab( const Area &area );         // from the X server, XGetImage
	Picture					Grab( unsigned long window );     // the window's client area
	static Picture			ReadImageFile( const std::filesystem::path &file );  // ImageMagick; empty on failure
	bool					SaveScreen( const std::filesystem::path &file );     // the whole display, ImageMagick's import
	static bool				SavePicture( const Picture &picture, const std::filesystem::path &file );  // ImageMagick; false on failure
	// "<Suite>.<Case><suffix>" where a failing case leaves its pictures: in VELMOR_SCREENSHOTS,
	// else in the working folder.
	static std::filesystem::path ShotFile( const std::string &suffix );

	// --- logs ---
	// Every record of the run's logs so far (a thread's file may still hold buffered records
	// until it is closed; level-3 records are flushed at once).
	std::vector<LogRecord>	Log() const;
	std::vector<LogRecord>	Errors() const;                  // the level-3 records of Log()

	// --- bounded waits ---
	bool					WaitFor( const std::function<bool()> &condition, Milliseconds limit );
	bool					WaitForPicture( unsigned long window, const std::function<bool( const Picture & )> &condition,
											Milliseconds limit );
	bool					WaitForFile( const std::filesystem::path &file, Milliseconds limit );  // exists, size steady
	bool					WaitForLog( const std::string &fragment, Milliseconds limit, int minimumLevel = 0 );
	// The program echoes every log record to its standard output as it is written, while the
	// log files may hold a thread's records until the thread's log is closed.
	bool					WaitForOutput( const std::string &fragment, Milliseconds limit );

	// --- the client on the default map ---
	// The "Demo" module draws its statistics line over the top rows of the view; they change with
	// every new second.
	static constexpr int	kStatisticsHeight = 30;
	static Picture			Scene( const Picture &view );     // the view below the statistics line
	// Starts the client with the "Demo" module on "/data/Maps/Default.vmap" and waits until the
	// scene is drawn (far from one flat colour); its frame's window, or 0 after a failure.
	unsigned long			StartDrawnClient( Milliseconds limit );
	void					FocusView( unsigned long window );  // a click into the view gives it the keyboard, as a user's would
	// The bodies of the default map fall onto the ground after the start: the scene once it has
	// stayed the same over several frames; empty when it never came to rest within the limit.
	Picture					StillScene( unsigned long window, Milliseconds limit );
	// What `look` sees once it has stayed the same over at least `frames` frames drawn at the
	// area's centre and for at least `span`: a program that draws nothing for a while (a busy
	// machine) shows the same picture without having come to rest. Empty when it did not within
	// the limit.
	Picture					StillPicture( const Area &area, const std::function<Picture( const Picture & )> &look, int frames,
										  Milliseconds span, Milliseconds limit );

private:
	bool					StartIn( const std::filesystem::path &folder, const std::vector<std::string> &arguments,
									 const std::vector<std::pair<std::string, std::string>> &environment );
	void					AskToActivate( unsigned long window );
	std::vector<unsigned char> KeyCodes( const std::string &keys );
	void					PressKeys( const std::vector<unsigned char> &codes, bool down );

	struct State;
	State *					state;
};
// clang-format on

} // namespace VGE::E2E

namespace VGE::E2E {

// Counts the frames a program draws into the window at a place on the screen (the deepest
// window there, the view's own when it has one), as the X server sees them: a wait for a number
// of frames lasts as long as the program needs to draw them, however loaded the machine is.
// It reads the server's damage reports on a connection of its own, taking each report back
// once counted, so that the next drawing reports again.
class FrameCounter {
public:
	FrameCounter( const std::string &displayName, int x, int y );
	~FrameCounter();
	FrameCounter( const FrameCounter & ) = delete;
	FrameCounter &operator=( const FrameCounter & ) = delete;

	bool IsReady() const;
	int Count(); // the frames drawn since the counter was made

private:
	::Display *display;
	int eventBase = 0;
	unsigned long damage = 0; // the X server's damage object
	int frames = 0;
};

// The texts of the run's level-3 records but the one the physics back end writes by design when
// no CUDA device is usable.
std::vector<std::string> UnexpectedErrors( const ProgramHarness &program );

// The window's client area once it is at least `minimumWidth` x `minimumHeight` and has kept the
// same place and size for `steady`; an empty area when it did not within the limit. A window
// just mapped stands at a few pixels until the window manager sizes and places it, on a busy
// machine for longer than any steady span, so a size below the minimum is never taken as
// settled.
Area WaitForSteadyGeometry( ProgramHarness &program, unsigned long window, Milliseconds steady, Milliseconds limit, int minimumWidth = 100,
	int minimumHeight = 100 );

// The variables that give the program a full disk below the folder (the full-disk preload,
// tests/e2e/fulldisk.cpp): for Start's `environment`.
std::vector<std::pair<std::string, std::string>> FullDiskEnvironment( const std::filesystem::path &folder );

// The texts of every level-3 record of the run so far.
std::vector<std::string> ErrorTexts( const ProgramHarness &program );

// The program ends by itself within the limit, with exit code 0 and no signal (a failure of the
// running test otherwise).
void ExpectCleanEnd( ProgramHarness &program, Milliseconds limit );

// A scene file (a map or a model) with its second chunk head's size 16 bytes larger, as a
// damaged copy of it would hold: read from there on the heads are out of place. Empty when the
// file is missing or too short.
std::string DamagedSceneFile( const std::filesystem::path &file );
std::string DamagedDefaultMap(); // the staged default map's

// A file as the user's disk holds it: its MD5 sum, as md5sum reads it, and its mode.
struct FileAsItIs {
	std::string md5;
	std::filesystem::perms mode = std::filesystem::perms::unknown;
	bool operator==( const FileAsItIs & ) const = default;
};
FileAsItIs Look( const std::filesystem::path &file );
std::ostream &operator<<( std::ostream &out, const FileAsItIs &file );

// EGL with no vendor library to load: no OpenGL at all, as on a machine without a driver.
const std::vector<std::pair<std::string, std::string>> &NoOpenGlEnvironment();

} // namespace VGE::E2E
