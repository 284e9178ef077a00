#pragma once
// In sanitizer builds: what the system's GUI libraries do is not the program's. The address
// sanitizer's leak check skips the caches that fontconfig, GLib and D-Bus keep for the life of
// the process; the thread sanitizer skips races inside those libraries and GTK (they are not
// instrumented, so their own locking is invisible to it and their worker threads look racy).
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
extern "C" const char *__tsan_default_suppressions() {
	return "race:libfontconfig.so\n"
		   "race:libglib-2.0.so\n"
		   "race:libgio-2.0.so\n"
		   "race:libgobject-2.0.so\n"
		   "race:libdbus-1.so\n"
		   "race:libgtk-3.so\n"
		   "race:libgdk-3.so\n"
		   "race:libcairo.so\n"
		   "race:libpango-1.0.so\n"
		   "race:libpangoft2-1.0.so\n"
		   "race:libharfbuzz.so\n"
		   "race:libfreetype.so\n"
		   // Mesa's software driver destroys the mutexes and condition variables of its own
		   // threads (fences its rasteriser threads signal), and its rasteriser writes textures the
		   // main thread copies after a wait the sanitizer cannot see.
		   "race:swrast_dri.so\n"
		   // GLib's type registration takes its type lock and a class's init lock in both
		   // orders, inside the library; the sanitizer sees an order cycle.
		   "deadlock:libgobject-2.0.so\n"
		   "deadlock:libglib-2.0.so\n";
}
#endif
