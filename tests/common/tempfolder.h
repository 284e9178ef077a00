#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in
// it when the test ends.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace VGE::Test {

class TempFolder {
public:
	explicit TempFolder( const char *prefix = "velmor" ) {
		std::string pattern = ( std::filesystem::temp_directory_path() / ( std::string( prefix ) + "-XXXXXX" ) ).string();
		std::vector<char> buffer( pattern.begin(), pattern.end() );
		buffer.push_back( '\0' );
		if ( mkdtemp( buffer.data() ) != nullptr ) {
			path = buffer.data();
		}
	}
	~TempFolder() {
		std::error_code ignored;
		if ( !path.empty() ) {
			std::filesystem::remove_all( path, ignored );
		}
	}
	TempFolder( const TempFolder & ) = delete;
	TempFolder &operator=( const TempFolder & ) = delete;

	const std::filesystem::path &Path() const { return path; }

private:
	std::filesystem::path path;
};

} // namespace VGE::Test
