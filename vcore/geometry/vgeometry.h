#pragma once
// Triangle geometry shared by the mesh code, the rendering layer and the pathfinding builder:
// normals and tangent frames, ray, box and triangle intersections, and the triangle cutting that
// merges the surfaces of several objects into one navigation surface.
#include <cstdint>

#include "vcore/geometry/vpathtriangle.h"
#include "vcore/tasks/vprogressinterface.h"

namespace VGE {

// clang-format off
struct VRayHit {
	float					u = 0, v = 0, distance = 0;
};
// clang-format on

VVector3nrf CalcTriangleNormal( const VVector3nrf &a, const VVector3nrf &b, const VVector3nrf &c );
// clang-format off
void CalcTriangleTangentBasis( const VVector3nrf &p0, const VVector3nrf &p1, const VVector3nrf &p2,
							   const VVector2nrf &uv0, const VVector2nrf &uv1, const VVector2nrf &uv2,
							   VVector3nrf &tangent, VVector3nrf &bitangent, VVector3nrf &normal );
bool IntersectRayTriangle( const VVector3nrf &origin, const VVector3nrf &direction, const VVector3nrf &p0,
						   const VVector3nrf &p1, const VVector3nrf &p2, VRayHit &hit );
// clang-format on
bool PlaneOverlapsBox( const VVector3nrf &normal, float d, const VVector3nrf &half );
// clang-format off
bool TriangleOverlapsBox( const VVector3nrf &centre, const VVector3nrf &half, const VVector3nrf &p0,
						  const VVector3nrf &p1, const VVector3nrf &p2 );
// clang-format on
bool BoxesOverlap( const VBoundingBox &a, const VBoundingBox &b );
float TriangleArea( const VVector3nrf &p, const VVector3nrf &a, const VVector3nrf &b );
bool IsWellFormedTriangle( const VVector3nrf &p0, const VVector3nrf &p1, const VVector3nrf &p2 );
void OrientTriangleLike( VPathTriangle &t, const VVector3nrf &direction );
// clang-format off
bool IntersectTriangles( const VVector3nrf &p0, const VVector3nrf &p1, const VVector3nrf &p2,
						 const VVector3nrf &q0, const VVector3nrf &q1, const VVector3nrf &q2, bool &coplanar,
						 VVector3nrf &segmentStart, VVector3nrf &segmentEnd );
void AppendTransformedTriangles( const VMatrixT4nrf &m, uint32_t triangleCount, const uint32_t *indices,
								 uint32_t vertexCount, const VVector3nrf *vertices, VPathTriangleList &out );
// clang-format on
void SplitTriangleAtPoint( const VPathTriangle &t, const VVector3nrf &p, VPathTriangleList &out );
// clang-format off
void SplitTriangleBySegment( const VPathTriangle &t, const VVector3nrf &a, const VVector3nrf &b,
							 VPathTriangleList &out );
bool SplitTriangle( const VPathTriangle &t, float tolerance, const VVector3nrf &a, const VVector3nrf &b,
					VPathTriangleList &out );
// Cuts every target along its crossings with the cutters. The progress record, when given, turns
// determinate and follows the cutters done; its cancel request stops the cut between steps.
void CutTriangles( VProgressInterface *progress, float tolerance, VPathTriangleList &targets,
				   VPathTriangleList &cutters );
// clang-format on

} // namespace VGE
