#pragma once
// One renderer build's part of the feature-level frame benchmark: a rendering context of that
// build in a panel, drawing the 10,000-box map. The part is compiled once per build, in the
// build's namespace; the program reaches each through the function its namespace declares.
#include <cstdint>
#include <filesystem>

class wxWindow;

namespace VGE::Bench {

// clang-format off
class LevelFrame {
public:
	virtual					~LevelFrame() = default;
	// The context in `parent` at 1280 x 720, and frames until every box is drawn; false when
	// the context or the map did not come up.
	virtual bool			Make( wxWindow *parent, const std::filesystem::path &root ) = 0;
	virtual void			Frame() = 0;                  // one forward frame of the map
	virtual uint64_t		Drawn() const = 0;            // objects the last frame drew
	virtual void			Release() = 0;
};
// clang-format on

} // namespace VGE::Bench

#define VELMOR_BENCH_LEVEL_FRAME( build ) \
	namespace build { \
	VGE::Bench::LevelFrame *NewLevelFrame(); \
	}
