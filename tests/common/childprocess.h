#pragma once
// The one way a test starts a program that must not outlive it (the real program, an X server,
// a window manager): in a process group of its own, so that what it starts in turn ends with
// it, and asking the kernel to kill it when the test dies, so that a test ended by CTest's
// timeout or by hand leaves nothing running.
//
// The kernel's signal on the parent's death follows the thread that forked, not the process:
// tests start children from their main thread, which lives as long as the test program.
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VGE::Test {

// clang-format off
struct ChildSetup {
	std::string				output;                          // stdout and stderr; /dev/null when empty
	std::string				folder;                          // working folder; ours when empty
	int						keepOpen = -1;                   // a descriptor left open across exec
	std::string				errors = {};                     // stderr apart from stdout; with it when empty
};
// clang-format on

// Starts argv[0] (looked up in PATH) with the environment `environment` (NAME=value words).
// The child's pid, or -1 when fork failed.
inline pid_t StartChild( std::vector<std::string> arguments, std::vector<std::string> environment, const ChildSetup &setup ) {
	std::vector<char *> argv, envp;
	for ( std::string &word : arguments ) {
		argv.push_back( word.data() );
	}
	argv.push_back( nullptr );
	for ( std::string &word : environment ) {
		envp.push_back( word.data() );
	}
	envp.push_back( nullptr );
	const std::string sink = setup.output.empty() ? std::string( "/dev/null" ) : setup.output;
	const std::string errorSink = setup.errors.empty() ? sink : setup.errors;
	const pid_t parent = getpid();
	const pid_t pid = fork();
	if ( pid == 0 ) {
		// Only async-signal-safe calls between fork and exec.
		setpgid( 0, 0 );
		prctl( PR_SET_PDEATHSIG, SIGKILL );
		// the parent may have died before the request was made
		if ( getppid() != parent ) {
			_exit( 127 );
		}
		const int out = open( sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644 );
		if ( out >= 0 ) {
			dup2( out, 1 );
			dup2( out, 2 );
		}
		if ( errorSink != sink ) {
			const int errors = open( errorSink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644 );
			if ( errors >= 0 ) {
				dup2( errors, 2 );
			}
		}
		const int in = open( "/dev/null", O_RDONLY );
		if ( in >= 0 ) {
			dup2( in, 0 );
		}
		if ( setup.keepOpen >= 0 ) {
			fcntl( setup.keepOpen, F_SETFD, 0 );
		}
		if ( !setup.folder.empty() && chdir( setup.folder.c_str() ) != 0 ) {
			_exit( 127 );
		}
		execvpe( argv[0], argv.data(), envp.data() );
		_exit( 127 );
	}
	return pid;
}

// Kills the child and its process group and reaps it; pid becomes -1. Nothing for pid <= 0.
inline void EndChild( pid_t &pid ) {
	if ( pid <= 0 ) {
		return;
	}
	kill( -pid, SIGKILL );
	kill( pid, SIGKILL );
	waitpid( pid, nullptr, 0 );
	pid = -1;
}

// What the child started in its group ends with it, once the child itself has been reaped.
inline void EndChildGroup( pid_t pid ) {
	if ( pid > 0 ) {
		kill( -pid, SIGKILL );
	}
}

} // namespace VGE::Test

namespace VGE::Test {

// Ends the child on every way out of a scope (a failed assertion returns early); a caller that
// reaped the child itself sets the pid to -1 first.
class ChildGuard {
public:
	explicit ChildGuard( pid_t &pid ) : pid( pid ) {}
	~ChildGuard() { EndChild( pid ); }
	// clang-format off
							ChildGuard( const ChildGuard & ) = delete;
	ChildGuard &			operator=( const ChildGuard & ) = delete;

private:
	pid_t &					pid;
};
// clang-format on

} // namespace VGE::Test
