#pragma once
// In address-sanitizer builds: the leaks that the system's GUI libraries leave at exit (caches
// that fontconfig, GLib and D-Bus keep for the life of the process) are not the program's.
// Included once by each executable that starts the GUI toolkit.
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
