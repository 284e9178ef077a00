#pragma once
// The GPU object a Direct3D 11 rendering context makes for a layout resource: for each of the
// 19 render passes, the primitive topology the pass draws with and the input layouts that feed
// its vertex stage from GPU meshes. Both are made lazily by the geometry draw, the first time a
// pass draws a mesh with this layout object in this context: the topology follows from the
// stages of the pass (a geometry stage: points; else a hull stage: 3-point patches; else
// triangles), an input layout from matching the vertex stage's inputs against the mesh's
// input elements.
//
// Meshes drawn through one layout object need not share their element tables (one material on
// meshes with different streams), so a pass keeps one input layout per distinct element table:
// a mesh whose table equals an earlier one's reuses its layout, any other gets its own, made
// once. A layout that cannot be made is tried again, with its log line, at the next draw.
//
// Registration has nothing to build; unregistration and destruction drop everything. All of it
// runs on the main thread.
#include <cstdint>

#include <d3d11.h>

#include "engine/render/vrenderingobj.h"
#include "engine/resource/vshadernames.h"
#include "ren_build.h"
#include "ren_mesh.h"
#include "vcore/containers/vlist.h"

namespace REN_NAMESPACE {

class DX11_GeometryShader;
class DX11_HullShader;
class DX11_VertexShader;

// clang-format off
class DX11_Layout : public VGE::VRenderingObj {
public:
	static constexpr int32_t kPassCount = VGE::kShaderPassCount;   // one topology and layout set per render pass

							DX11_Layout() = default;
							~DX11_Layout() override;             // every input layout

	int						OnPreRegister( ContextRef context, VGE::VGeneralObj *resource ) override;  // 2: ready at once
	int						OnRegister( ContextRef context, VGE::VGeneralObj *resource ) override;     // 3
	void					OnUpdate( ContextRef context, VGE::VGeneralObj *resource ) override;       // nothing
	void					OnUnregister( ContextRef context ) override;   // unbinds the context's input layout; every pass unprepared

	// The topology and the input layout of one pass for one mesh, once per element table. Any
	// reference may be empty; without a mesh or a vertex stage with bytecode nothing happens.
	void					PrepareVertexLayout( ContextRef context, int32_t pass, VGE::VStrongRef<DX11_Mesh> mesh,
												 VGE::VStrongRef<DX11_GeometryShader> geometryStage,
												 VGE::VStrongRef<DX11_HullShader> hullStage, VGE::VStrongRef<DX11_VertexShader> vertexStage );
	// The same on a device the caller has at hand; stages may be null (the vertex stage too).
	void					PrepareVertexLayout( DX11_DeviceOwner &owner, int32_t pass, const DX11_Mesh &mesh, const DX11_GeometryShader *geometryStage,
												 const DX11_HullShader *hullStage, const DX11_VertexShader *vertexStage );
	uint32_t				GetInputTopology( int32_t pass );             // 0 while the pass is not prepared
	ID3D11InputLayout *		GetVertexLayout( int32_t pass );              // of the mesh prepared last in the pass; not add-referenced
	ID3D11InputLayout *		GetVertexLayout( int32_t pass, const DX11_Mesh &mesh );   // of the mesh's element table, or null
	uint64_t				GetLayoutCount( int32_t pass );               // element tables with an input layout

private:
	struct MeshLayout {
		uint32_t			elementCount = 0;
		D3D11_INPUT_ELEMENT_DESC elements[DX11_Mesh::kMaxElements] = {};
		ID3D11InputLayout *	layout = nullptr;                             // owned
	};

	MeshLayout *			FindLayout( int32_t pass, const DX11_Mesh &mesh );
	void					ReleaseLayouts();

	uint32_t				topologies[kPassCount] = {};
	ID3D11InputLayout *		current[kPassCount] = {};                     // the mesh prepared last; one of the pass's layouts
	VGE::VList<MeshLayout>	layouts[kPassCount];
};
// clang-format on

// The GPU object as a layout, sharing its count; empty for another class or none.
VGE::VStrongRef<DX11_Layout> DynamicCastLayout( const VGE::VStrongRef<VGE::VRenderingObj> &object );

} // namespace REN_NAMESPACE
