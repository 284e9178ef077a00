#pragma once
// A full-screen post effect of a rendering context's effect chain. The chain calls the nine
// virtual operations below; the base answers each with nothing (no type, no targets, no
// input), which is what an effect that never joins a frame needs.
//
// A concrete effect lists its targets and its screen quads once in its constructor (AddTarget,
// AddQuad, SetInputTarget); the base then makes, sizes, releases and names them, clones and
// dresses the quads in Init, and offers the two kinds of screen pass its Apply is made of. The
// effect writes its own allocation failures in BuildRenderTargets (AllocateTarget), so each
// line names the effect that failed.
#include <array>
#include <cstdint>
#include <vector>

#include <d3d11.h>

#include "engine/scene/vbasicobj.h"
#include "engine/scene/vtransformobj.h"
#include "ren_build.h"
#include "ren_target.h"
#include "vcore/refs/vmemoryallocator.h"
#include "vcore/refs/vtracker.h"
#include "vcore/strings/vstring.h"

namespace REN_NAMESPACE {

class DX11_RenderingContext;

// What a screen quad is fitted to: the orthographic camera's view and the quad's scale.
// clang-format off
struct DX11_QuadSize {
	float					width = 1.0f;
	float					height = 1.0f;
	float					aspect = 1.0f;
};

class DX11_Effect : public VGE::VTracker<DX11_Effect>, public VGE::VMemoryAllocator {
public:
	using ContextRef = VGE::VStrongRef<DX11_RenderingContext>;
	using FullTargetRef = VGE::VStrongRef<DX11_FullTarget>;
	using ColorTargetRef = VGE::VStrongRef<DX11_ColorTarget>;
	using DepthTargetRef = VGE::VStrongRef<DX11_DepthTarget>;
	using TransformRef = VGE::VStrongRef<VGE::VTransformObj>;
	using ClearColour = std::array<float, 4>;

	explicit				DX11_Effect( bool enabled );
	virtual					~DX11_Effect();                      // targets and quads go with it

	virtual uint32_t		GetType() const;                     // 0
	// A clone of the helper model for every quad, dressed in its material; an empty helper
	// leaves the quads as they are, a second call replaces them.
	virtual void			Init( VGE::VStrongRef<VGE::VBasicObj> helper );
	virtual void			BuildRenderTargets();                // nothing; effects allocate what is missing
	virtual void			ReleaseRenderTargets();              // the GPU objects of every target
	// The GPU objects of every target at its size for this screen; a target that fails is
	// dropped until the next BuildRenderTargets allocates it again.
	virtual void			ResizeRenderTargets( ContextRef context, uint32_t width, uint32_t height );
	// The view of the target that materials call name (null while it has none), found set;
	// found left as it was for a name the effect does not own.
	virtual ID3D11ShaderResourceView *FindTarget( uint32_t pass, const VGE::VString &name, bool *found );
	virtual FullTargetRef	GetInputTarget();                    // where the preceding stage draws; empty without one
	virtual DepthTargetRef	GetInputDepth();                     // its depth part, same count block
	// Draws the effect's output from its input into colour and depth.
	virtual void			Apply( ContextRef context, ColorTargetRef colour, DepthTargetRef depth, ClearColour clear );
	// clang-format on

	bool IsEnabled() const { return enabled; }
	void SetEnabled( bool on ) { enabled = on; }

	// what an effect holds, by the index AddTarget and AddQuad gave
	uint32_t GetTargetCount() const { return uint32_t( targets.size() ); }
	// clang-format off
	FullTargetRef			GetTarget( uint32_t index ) const;   // empty while not allocated
	TransformRef			GetQuad( uint32_t index ) const;     // empty before Init

	// Test seam: the next count target allocations of any effect fail as when memory is out.
	static void				FailNextAllocationsForTest( uint32_t count );

protected:
	enum class Sizing : uint8_t {
		Screen,                                                  // the screen's size
		HalfScreen,                                              // each side halved, at least 1
		Fixed                                                    // side x side whatever the screen
	};
	struct TargetSpec {
		Sizing				sizing = Sizing::Screen;
		uint32_t			side = 0;                            // Fixed only
		uint32_t			mipLevels = 1;                       // as DX11_ColorTarget::CreateCT takes them
		uint32_t			generatedMipLevels = 1;
		bool				halfFloat = true;
		const VGE::VString *name = nullptr;                      // how materials name it; null: they cannot
		DX11_MipRule		mipRule = DX11_MipRule::EvenHalvings;
	};

	// the effect's parts, listed once by the constructor in the order they are made and searched
	uint32_t				AddTarget( const TargetSpec &spec );
	uint32_t				AddQuad( const VGE::VString &material );
	void					SetInputTarget( uint32_t index );

	bool					AllocateTarget( uint32_t index );    // true when the target exists afterwards
	DX11_QuadSize			TargetQuadSize( uint32_t index ) const; // the target's viewport, a side of 0 counting as 1
	static DX11_TargetSize	SizeFor( const TargetSpec &spec, uint32_t width, uint32_t height );

	// A step into one of the effect's own targets: bound, cleared, the quad fitted to size (the
	// screen when null) and drawn. A target that could not be allocated skips the step.
	void					ScreenPass( DX11_RenderingContext &context, uint32_t target, uint32_t quad, const ClearColour &clear,
										const DX11_QuadSize *size );
	// The last step of every Apply: into the colour and depth it was given, the quad fitted to
	// the screen.
	void					FinalPass( DX11_RenderingContext &context, ColorTargetRef colour, DepthTargetRef depth, uint32_t quad,
									   const ClearColour &clear );

private:
	struct Target {
		TargetSpec			spec;
		FullTargetRef		target;
	};
	struct Quad {
		VGE::VString		material;
		TransformRef		object;
	};
	void					DrawQuad( DX11_RenderingContext &context, uint32_t quad, const DX11_QuadSize *size );

	bool					enabled = false;
	std::vector<Target>		targets;
	std::vector<Quad>		quads;
	int32_t					input = -1;
};
// clang-format on

} // namespace REN_NAMESPACE
