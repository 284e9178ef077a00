#pragma once
// A limit on the size of every file the process writes, as a full disk sets one.
#include <csignal>
#include <cstdint>
#include <sys/resource.h>

namespace VGE::Test {

// While it lives, the system refuses the bytes of any file beyond a size, as a full disk does:
// the write that crosses the limit is cut short there and the next one fails with EFBIG
// (SIGXFSZ, which would end the process, is ignored meanwhile).
class FileSizeLimit {
public:
	explicit FileSizeLimit( uint64_t limit ) {
		getrlimit( RLIMIT_FSIZE, &saved );
		handler = signal( SIGXFSZ, SIG_IGN );
		rlimit limited = saved;
		limited.rlim_cur = static_cast<rlim_t>( limit );
		set = setrlimit( RLIMIT_FSIZE, &limited ) == 0;
	}
	~FileSizeLimit() {
		setrlimit( RLIMIT_FSIZE, &saved );
		signal( SIGXFSZ, handler );
	}
	FileSizeLimit( const FileSizeLimit & ) = delete;
	FileSizeLimit &operator=( const FileSizeLimit & ) = delete;
	bool IsSet() const { return set; }

private:
	rlimit saved{};
	void ( *handler )( int ) = SIG_DFL;
	bool set = false;
};

} // namespace VGE::Test
