#pragma once
// GTK's critical complaints (its checks of its own arguments, which it prints on standard error
// and then goes on from) while a ToolkitCriticals lives. A program that includes this links
// glib (EDITOR_TEST_GLIB).
#include <string>
#include <vector>

#include <glib.h>

namespace VGE::EditorTest {

class ToolkitCriticals {
public:
	ToolkitCriticals() : handler( g_log_set_handler( "Gtk", G_LOG_LEVEL_CRITICAL, &Keep, this ) ) {}
	~ToolkitCriticals() { g_log_remove_handler( "Gtk", handler ); }
	ToolkitCriticals( const ToolkitCriticals & ) = delete;
	ToolkitCriticals &operator=( const ToolkitCriticals & ) = delete;

	std::vector<std::string> messages;

private:
	static void Keep( const gchar *, GLogLevelFlags, const gchar *message, gpointer self ) {
		static_cast<ToolkitCriticals *>( self )->messages.emplace_back( message != nullptr ? message : "" );
	}
	guint handler;
};

} // namespace VGE::EditorTest
