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
// The GUI libraries and Mesa's software driver are not instrumented: the thread sanitizer sees
// only their calls into the C and thread libraries, not the locks and atomics that order those
// calls (GLib's own mutexes are bare futexes), so what they copy, set and free from two threads
// looks unordered. Those calls are what is left out, and only those: a whole-library `race:` or
// `deadlock:` would drop every report with one frame in the library, and every event handler of
// ours runs below GLib's dispatch. What the libraries do to their own locks is told to the
// sanitizer all the same; the orders it reports inside them are left out by the library's
// function that takes them.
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
		   // Mesa's software driver destroys the mutexes and condition variables of its own
		   // threads (fences its rasteriser threads signal), and its rasteriser writes textures the
		   // main thread copies after a wait the sanitizer cannot see.
		   "called_from_lib:/swrast_dri.so\n";
}
#endif
