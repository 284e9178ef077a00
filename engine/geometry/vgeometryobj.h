#pragma once
// The drawable scene object: a transform object that is at the same time its own mesh. Its
// triangles and streams live in the object and are saved nested in its chunk 51. On top of the
// two parts it keeps the geometry flags (shadows, billboards, pathfinding, culling), which the
// renderer and the navigation builder read, and the tessellation factor the renderer reads.
//
// Lock order: the object's own lock, then the mesh's.
#include <cstdint>

#include "engine/geometry/vmeshobj.h"
#include "engine/scene/vscenegeometry.h"
#include "engine/scene/vtransformobj.h"
#include "vcore/maths/vmathvector.h"

namespace VGE {

// clang-format off
class VGeometryObj : public VTransformObj, public VMeshObj, public VSceneGeometry {
public:
	VGE_CLASS_ID( VGeometryObj )

	enum : uint32_t {
		CastsShadows = 0x1,
		ReceivesShadows = 0x2,
		Billboard = 0x4,
		BillboardUp = 0x8,
		PathfindingRemove = 0x10,
		PathfindingRemoveBB = 0x20,
		PathfindingIgnore = 0x40,
		LightIB = 0x80,
		BackfaceCull = 0x100,
		DefaultGeometryFlags = CastsShadows | ReceivesShadows
	};

	enum : uint64_t { ChunkGeometryFlags = 50, ChunkMesh = 51, ChunkTessellation = 52 };

	explicit				VGeometryObj( VWeakRef<VWorld> world );
							~VGeometryObj() override;

	uint32_t				GetGeometryFlags();
	void					SetGeometryFlags( uint32_t mask );          // ORed in; posts the change
	void					ClearGeometryFlags( uint32_t mask );        // cleared; posts the change
	VVector4nrf				GetTessellationFactor();
	void					SetTessellationFactor( const VVector4nrf &factor ); // posts the change

	// scene-node slots
	void					UpdateBounds() override;                    // the mesh's box from its vertices; the object's bounds go stale
	void					ResetBounds() override;                     // the local box is the mesh's box
	VSceneGeometry *		GetSceneGeometry() override;                // this object

	// what the scene walks and the reference object ask
	bool					IsListed() override;                        // false: without a material it is only picked
	bool					IsTransparent() override;                   // false
	bool					HitsPickCube( const VMatrixT4nrf &viewProjection ) override; // without triangles, vertices three by three
	void					BindInstanceBones() override;               // BindGeometryBones on itself

	// persistence steps
	bool					CopyFrom( uint32_t *options, const VStrongRef<VBasicObj> &source ) override;
	bool					Reset() override;
	void					LoadBlock( uint64_t id, VDataBlock &block ) override;
	void					OnLoadEnd( bool ok ) override;
	void					SaveBlocks( VDataBlock &block ) override;

protected:
	uint32_t				geometryFlags = DefaultGeometryFlags;
	VVector4nrf				tessellationFactor{ 1.0f, 1.0f, 1.0f, 1.0f };
};

// The bone step of a scene object: a geometry object binds its mesh's bone names, resolved from
// itself upward to its complex object; any other object is left alone. It holds no lock of the
// object while the names are looked up, since the look-up locks the object's ancestors.
void						BindGeometryBones( VStrongRef<VBasicObj> object );
// clang-format on

} // namespace VGE
