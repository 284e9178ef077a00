#pragma once
// A benchmark's run in a process of its own: this program started again with the words the
// caller makes, the settings store in a folder the caller names, the console output thrown
// away (the program's echo and the toolkit's messages are not the benchmark's output), and
// what the run wrote on a pipe read until it ended. The child learns the pipe's descriptor from
// its words: the caller is handed the number to put among them. Header only, POSIX.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace VGE::Bench {

using ChildWords = std::function<std::vector<std::string>( int pipe )>;

// The words as a program's argument vector, ended by a null pointer; it points into words.
inline std::vector<char *> ArgumentVector( std::vector<std::string> &words ) {
	std::vector<char *> argv;
	for ( std::string &word : words ) {
		argv.push_back( word.data() );
	}
	argv.push_back( nullptr );
	return argv;
}

// Everything the child wrote on the pipe; empty when it wrote nothing or could not start.
inline std::string RunQuietChild( const char *self, const std::string &config, const ChildWords &words ) {
	int fds[2];
	if ( pipe( fds ) != 0 ) {
		return std::string();
	}
	std::vector<std::string> arguments = words( fds[1] );
	arguments.insert( arguments.begin(), self );
	std::vector<char *> argv = ArgumentVector( arguments );
	const pid_t pid = fork();
	if ( pid == 0 ) {
		close( fds[0] );
		if ( const int quiet = open( "/dev/null", O_WRONLY ); quiet >= 0 ) {
			dup2( quiet, STDOUT_FILENO );
			dup2( quiet, STDERR_FILENO );
		}
		setenv( "XDG_CONFIG_HOME", config.c_str(), 1 );
		execv( self, argv.data() );
		_exit( 127 );
	}
	close( fds[1] );
	std::string text;
	if ( pid < 0 ) {
		close( fds[0] );
		return text;
	}
	char buffer[256];
	for ( ssize_t n; ( n = read( fds[0], buffer, sizeof( buffer ) ) ) > 0; ) {
		text.append( buffer, size_t( n ) );
	}
	close( fds[0] );
	waitpid( pid, nullptr, 0 );
	return text;
}

} // namespace VGE::Bench
