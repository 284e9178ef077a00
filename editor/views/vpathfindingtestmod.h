#pragma once
// The map view's pathfinding test tool (tool id 6026). A left click sets a start point on the
// nearest pathfinding mesh under the pointer; the next left click sets the end point on the
// same mesh, searches a path over that mesh's node map, logs the outcome and marks the path with
// copies of "/data/Helpers/pathfinding_point.mdl" that grow from the start (scale 1) to the end
// (scale 3). A right click opens "Pathfinding Configuration", whose step limit applies from the
// next search. Every line the tool logs is a level-1 line of VPathfindingTestMod::OnMouseUp.
//
// Markers lie in world space: intermediate ones at the edge midpoints through which the path
// enters each node, transformed by the mesh's world matrix like the start and end points. They
// stay in the map, flagged transient and editor-only, until the next start pick or Stop.
//
// The start node is only a pointer into the node map: the map's commands rebuild and simplify
// a node map in place and free its nodes. The tool keeps the node map's change count read before
// the start pick and, at the end pick, searches only while a read hold shows the same count;
// otherwise the end pick fails and the start is dropped.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "editor/views/veditormod.h"
#include "editor/views/vpathfindingconfigure.h"
#include "engine/geometry/vpathfindingnodemap.h"
#include "engine/scene/vbasicobj.h"
#include "engine/scene/vcomplexobj.h"
#include "vcore/maths/vmathmatrix.h"

namespace VGE {

class VPathfindingTestMod : public VEditorMod {
public:
	static constexpr const char16_t *kPointModelPath = u"/data/Helpers/pathfinding_point.mdl";
	static constexpr const char16_t *kMarkerName = u"##Pathfinding Point##";
	static constexpr uint32_t kMarkerFlags = VBasicObj::Unpickable | VBasicObj::Transient | VBasicObj::EditorOnly;

	VPathfindingTestMod( VWeakRef<VWorld> world, VStrongRef<VWorldMap> worldMap );
	~VPathfindingTestMod() override;

	// clang-format off
	void					OnMouseUp( Source source, int32_t button, VMsgPoint position, VMsgPoint origin, VMsgPoint size ) override;
	bool					Start() override;
	void					Stop() override;
	// clang-format on

	VPathfindingConfigure &GetConfigure() { return configure; }
	bool HasStart() const { return startNode != nullptr; }
	uint64_t GetMarkerCount() const { return pathPoints.size(); }

	// clang-format off
	// The pick ray through a client pixel of a view showing through viewProjection (the camera's
	// view matrix times its projection): origin on the near plane, unit direction.
	static void				PickRay( const VMatrixT4nrf &viewProjection, VMsgPoint position, VMsgPoint size, VVector3nrf &origin,
									 VVector3nrf &direction );

private:
	// One marker in the map; the record takes it out of the map when it goes.
	class PathPoint {
	public:
		explicit			PathPoint( const VStrongRef<VBasicObj> &marker ) : marker( marker ) {}
							~PathPoint();
							PathPoint( const PathPoint & ) = delete;
		PathPoint &			operator=( const PathPoint & ) = delete;

	private:
		VWeakRef<VBasicObj>	marker;
	};

	struct Marker {
		VVector3nrf			point;
		float				scale;
	};

	void					PickStart( const VVector3nrf &origin, const VVector3nrf &direction, const char *function );
	void					PickEnd( const VVector3nrf &origin, const VVector3nrf &direction, const char *function );
	void					SearchAndMark( std::optional<VPathfindingNodeMap::Reader> &hold, const char *function ); // releases hold
	void					PlaceMarker( const Marker &marker );
	void					DropStart();                                // node map and nodes forgotten

	VPathfindingConfigure	configure;
	VStrongRef<VComplexObj> pointModel;
	VStrongRef<VPathfindingNodeMap> nodeMap;
	uint64_t				nodeMapChanges = 0;        // the node map's change count before the start pick
	VMatrixT4nrf			worldMatrix;
	VMatrixT4nrf			inverseMatrix;
	VVector3nrf				worldStart;
	VVector3nrf				worldEnd;
	VVector3nrf				mapStart;
	VVector3nrf				mapEnd;
	const VPathfindingNode *startNode = nullptr;
	const VPathfindingNode *endNode = nullptr;
	std::vector<std::unique_ptr<PathPoint>> pathPoints;
};
// clang-format on

} // namespace VGE
