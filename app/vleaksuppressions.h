#pragma once
// In sanitizer builds: what the system's GUI libraries do is not the program's. The address
// sanitizer's leak check skips the caches that fontconfig, GLib and D-Bus keep for the life of
// the process; the thread sanitizer skips what those libraries, GTK and Mesa do to memory
// through the C library (below), never the code of ours they call.
// Included once by the program's main source; every test and benchmark program of a sanitizer
// build links it through tests/common/sanitizer_defaults.cpp.
#if defined( __SANITIZE_ADDRESS__ )
extern "C" const char *__lsan_default_suppressions() {
	return "leak:libfontconfig.so\n"
		   "leak:libglib-2.0.so\n"
		   "leak:libgobject-2.0.so\n"
		   "leak:libdbus-1.so\n"
		   "leak:libgtk-3.so\n"
		   "leak:libgdk-3.so\n";
}
#endif
#if defined( __SANITIZE_THREAD__ )
// The GUI libraries, X11 and Mesa's software driver are not instrumented: the thread sanitizer
// sees only their calls into the C and thread libraries, not the futexes and atomics that order
// those calls, so what they copy, set and free from two threads looks unordered. Those calls are
// what is left out (`called_from_lib:`, which passes them through unwatched, their lock calls
// among them), and only those: a whole-library `race:` or `deadlock:` would drop every report
// with one frame in the library, and every event handler of ours runs below GLib's dispatch.
// Each library is named on its own line (one name may match one library only).
extern "C" const char *__tsan_default_suppressions() {
	return "called_from_lib:libfontconfig.so\n"
		   "called_from_lib:libglib-2.0.so\n"
		   "called_from_lib:libgio-2.0.so\n"
		   "called_from_lib:libgobject-2.0.so\n"
		   "called_from_lib:libdbus-1.so\n"
		   "called_from_lib:libgtk-3.so\n"
		   "called_from_lib:libgdk-3.so\n"
		   "called_from_lib:libcairo.so\n"
		   "called_from_lib:libpango-1.0.so\n"
		   "called_from_lib:libpangoft2-1.0.so\n"
		   "called_from_lib:libharfbuzz.so\n"
		   "called_from_lib:libfreetype.so\n"
		   // GLib's, cairo's and X11's unlock functions end in a tail call to the thread
		   // library's, so the unlock seems to come from the library that called them, and the
		   // sanitizer, which never saw the lock taken, reports an unlock of an unlocked mutex
		   // there: the libraries that call them are left out with them (the toolkit's GTK core,
		   // Pango's cairo part, the image loader, the X extensions and the X connection; the
		   // toolkit's base library, whose locks hand our events between threads, stays watched).
		   "called_from_lib:libpangocairo-1.0.so\n"
		   "called_from_lib:libgdk_pixbuf-2.0.so\n"
		   "called_from_lib:libwx_gtk3u_core-3.2.so\n"
		   "called_from_lib:libX11.so\n"
		   "called_from_lib:libXext.so\n"
		   "called_from_lib:libXrandr.so\n"
		   "called_from_lib:libXtst.so\n"
		   "called_from_lib:libXi.so\n"
		   "called_from_lib:libXfixes.so\n"
		   "called_from_lib:libXcursor.so\n"
		   "called_from_lib:libXinerama.so\n"
		   "called_from_lib:libXcomposite.so\n"
		   "called_from_lib:libXdamage.so\n"
		   "called_from_lib:libXrender.so\n"
		   "called_from_lib:libxcb.so\n"
		   // Mesa's software driver destroys the mutexes and condition variables of its own
		   // threads (fences its rasteriser threads signal), and its rasteriser writes textures the
		   // main thread copies after a wait the sanitizer cannot see.
		   "called_from_lib:/swrast_dri.so\n"
		   // Mesa's EGL and GLX parts take and release the driver's locks too
		   "called_from_lib:libEGL_mesa.so\n"
		   "called_from_lib:libGLX_mesa.so\n";
}
#endif
