#pragma once
// End-to-end harness: the real program as a user meets it.
//
// A ProgramHarness starts an X server of its own (Xvfb, 1280 x 1024 x 24, display number chosen
// by the server) and, when asked, the openbox window manager on it, so that its tests need
// neither the shared display nor its lock and run beside other tests. Start() runs the staged
// program (<build>/root/bin64/Velmorx64m) in a root of its own, laid out when the harness is
// made so that a test may put files below it first: the program is hard-linked (or
// copied) into <temp>/bin64, <temp>/bin is a symbolic link to the staged one and <temp>/data
// a copy of the staged data folder with hard-linked files (the editor's folder scans follow no
// symbolic link; a save renames a new file over the old one, so the staged files stay as they
// are), so logs (<temp>/bin64/Logs), screenshots and saved files of parallel runs stay apart. HOME is <temp> and XDG_CONFIG_HOME <temp>/config, so runs do
// not share settings; the program's output goes to <temp>/output.txt.
//
// Input goes through XTest to the private display; pictures come from the X server itself
// (XGetImage) and files are decoded by ImageMagick, never by the engine's own decoders. Every
// wait is a condition polled with a bound.
//
// When the running test has failed, the destructor keeps a picture of the whole display as
// "<Suite>.<Case>.png" in the working folder (ImageMagick's import), then ends the program,
// the window manager and the X server it started, by their process ids.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace VGE::E2E {

using Milliseconds = std::chrono::milliseconds;

// 8-bit RGB pixels, rows top first.
struct Picture {
	int						width = 0;
	int						height = 0;
	std::vector<uint8_t>	rgb;

	bool					IsEmpty() const { return width <= 0 || height <= 0; }
	const uint8_t *			At( int x, int y ) const { return &rgb[( static_cast<size_t>( y ) * width + x ) * 3]; }
	double					Spread() const;                  // standard deviation of the grey levels, 0..255
	Picture					Crop( int x, int y, int w, int h ) const;
};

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
	explicit				ProgramHarness( bool windowManager = false );
							~ProgramHarness();
							ProgramHarness( const ProgramHarness & ) = delete;
	ProgramHarness &		operator=( const ProgramHarness & ) = delete;

	bool					IsReady() const;                 // the X server (and window manager) answer
	const std::string &		DisplayName() const;             // ":N"
	::Display *				X() const;                       // the harness's own connection

	// --- the program ---
	bool					Start( const std::vector<std::string> &arguments );  // false when it cannot be started
	const std::filesystem::path &Root() const;               // the private root, laid out at construction
	bool					IsRunning();
	bool					WaitForEnd( Milliseconds limit, Ending &ending );  // false: still running at the limit
	void					Kill();                          // SIGKILL to the program's process group, and reaps it
	std::string				Output() const;                  // what it wrote to stdout and stderr

	// --- windows ---
	// A viewable window of the program (by _NET_WM_PID) whose title is exactly `title`; 0 when
	// none showed within the limit.
	unsigned long			WaitForWindow( const std::string &title, Milliseconds limit );
	bool					HasWindow( const std::string &title );  // one is viewable now
	Area					Geometry( unsigned long window ); // the window itself (its client area)
	Area					FrameGeometry( unsigned long window );  // with the window manager's decoration
	void					Activate( unsigned long window ); // raise it and give it the keyboard

	// --- input, through XTest ---
	// Keys by X keysym names joined with '+': "Escape", "Print", "F1", "alt+F4", "shift+a".
	void					Key( const std::string &keys );
	void					Click( int x, int y, int button = 1 );  // root coordinates
	void					MovePointer( int x, int y );

	// --- pictures ---
	Picture					Grab( const Area &area );         // from the X server, XGetImage
	Picture					Grab( unsigned long window );     // the window's client area
	static Picture			ReadImageFile( const std::filesystem::path &file );  // ImageMagick; empty on failure
	bool					SaveScreen( const std::filesystem::path &file );     // the whole display, ImageMagick's import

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

private:
	struct State;
	State *					state;
};

} // namespace VGE::E2E
