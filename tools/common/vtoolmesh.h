#pragma once
// Mesh building for the asset tools: flat vertex streams, a box, a sphere and a double-sided
// quad, the shared arrays the mesh objects take, a translation matrix, and a material geometry
// object made from a mesh. Header only: each tool is one program.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/geometry/vmgeometryobj.h"
#include "vcore/maths/vmathmatrix.h"
#include "vcore/maths/vmathvector.h"
#include "vcore/refs/vstrongref.h"

namespace VGE::Tools {

// One mesh as flat streams: positions, normals and UVs of each vertex, three indices a triangle;
// tangents and binormals once ComputeTangentFrames has run.
// clang-format off
struct Mesh {
	std::vector<float>		positions, normals, uvs, tangents, binormals;
	std::vector<uint32_t>	triangles;
	// clang-format on

	void Vertex( float x, float y, float z, float nx, float ny, float nz, float u, float v ) {
		positions.insert( positions.end(), { x, y, z } );
		normals.insert( normals.end(), { nx, ny, nz } );
		uvs.insert( uvs.end(), { u, v } );
	}
	uint32_t Count() const { return uint32_t( positions.size() / 3 ); }
};

// An axis-aligned box around the origin, four vertices of its own a face so the normals stay flat.
inline Mesh Box( float sx, float sy, float sz, float uvScale ) {
	Mesh mesh;
	const float h[3] = { sx * 0.5f, sy * 0.5f, sz * 0.5f };
	for ( int axis = 0; axis < 3; ++axis ) {
		for ( int sign = -1; sign <= 1; sign += 2 ) {
			const int u = ( axis + 1 ) % 3, v = ( axis + 2 ) % 3;
			const uint32_t first = mesh.Count();
			const float corners[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
			for ( const auto &corner : corners ) {
				float p[3] = {}, n[3] = {};
				p[axis] = h[axis] * float( sign );
				p[u] = h[u] * corner[0];
				p[v] = h[v] * corner[1];
				n[axis] = float( sign );
				mesh.Vertex( p[0], p[1], p[2], n[0], n[1], n[2], ( corner[0] + 1 ) * 0.5f * uvScale, ( corner[1] + 1 ) * 0.5f * uvScale );
			}
			// counter-clockwise seen from outside the face
			if ( sign > 0 ) {
				mesh.triangles.insert( mesh.triangles.end(), { first, first + 1, first + 2, first, first + 2, first + 3 } );
			} else {
				mesh.triangles.insert( mesh.triangles.end(), { first, first + 2, first + 1, first, first + 3, first + 2 } );
			}
		}
	}
	return mesh;
}

// A latitude-longitude sphere around the origin.
inline Mesh Sphere( float radius, uint32_t rings, uint32_t segments ) {
	Mesh mesh;
	const float pi = 3.14159265f;
	for ( uint32_t r = 0; r <= rings; ++r ) {
		const float theta = pi * float( r ) / float( rings );
		for ( uint32_t s = 0; s <= segments; ++s ) {
			const float phi = 2.0f * pi * float( s ) / float( segments );
			const float nx = std::sin( theta ) * std::cos( phi ), ny = std::sin( theta ) * std::sin( phi ), nz = std::cos( theta );
			mesh.Vertex( nx * radius, ny * radius, nz * radius, nx, ny, nz, float( s ) / float( segments ), float( r ) / float( rings ) );
		}
	}
	for ( uint32_t r = 0; r < rings; ++r ) {
		for ( uint32_t s = 0; s < segments; ++s ) {
			const uint32_t a = r * ( segments + 1 ) + s, b = a + segments + 1;
			mesh.triangles.insert( mesh.triangles.end(), { a, b, a + 1, a + 1, b, b + 1 } ); // counter-clockwise from outside
		}
	}
	return mesh;
}

// Per-vertex tangent frames from the UVs: each triangle adds its direction of increasing U (and
// of increasing V) to its corners, weighted by its area; the sum is then made orthogonal to the
// vertex normal. The binormal is normal x tangent, turned where the UVs are mirrored. A vertex
// whose triangles give no usable U direction (a pole, a degenerate corner) takes any direction
// across its normal.
inline void ComputeTangentFrames( Mesh &mesh ) {
	const uint32_t count = mesh.Count();
	std::vector<VVector3nrf> uDirs( count, VVector3nrf( 0, 0, 0 ) ), vDirs( count, VVector3nrf( 0, 0, 0 ) );
	const auto position = [&mesh]( uint32_t i ) {
		return VVector3nrf( mesh.positions[i * 3], mesh.positions[i * 3 + 1], mesh.positions[i * 3 + 2] );
	};
	for ( size_t t = 0; t + 2 < mesh.triangles.size(); t += 3 ) {
		const uint32_t a = mesh.triangles[t], b = mesh.triangles[t + 1], c = mesh.triangles[t + 2];
		const VVector3nrf e1 = position( b ) - position( a ), e2 = position( c ) - position( a );
		const float du1 = mesh.uvs[b * 2] - mesh.uvs[a * 2], dv1 = mesh.uvs[b * 2 + 1] - mesh.uvs[a * 2 + 1];
		const float du2 = mesh.uvs[c * 2] - mesh.uvs[a * 2], dv2 = mesh.uvs[c * 2 + 1] - mesh.uvs[a * 2 + 1];
		const float det = du1 * dv2 - du2 * dv1;
		if ( std::fabs( det ) < 1e-12f ) {
			continue;
		}
		const VVector3nrf u = ( e1 * dv2 - e2 * dv1 ) * ( 1.0f / det );
		const VVector3nrf v = ( e2 * du1 - e1 * du2 ) * ( 1.0f / det );
		const float area = e1.Cross( e2 ).Length();
		for ( const uint32_t corner : { a, b, c } ) {
			uDirs[corner] = uDirs[corner] + u * area;
			vDirs[corner] = vDirs[corner] + v * area;
		}
	}
	mesh.tangents.assign( size_t( count ) * 3, 0.0f );
	mesh.binormals.assign( size_t( count ) * 3, 0.0f );
	for ( uint32_t i = 0; i < count; ++i ) {
		const VVector3nrf n( mesh.normals[i * 3], mesh.normals[i * 3 + 1], mesh.normals[i * 3 + 2] );
		VVector3nrf t = uDirs[i] - n * n.Dot( uDirs[i] );
		if ( t.Length() < 1e-6f ) {
			const VVector3nrf other = std::fabs( n.x ) < 0.9f ? VVector3nrf( 1, 0, 0 ) : VVector3nrf( 0, 1, 0 );
			t = other - n * n.Dot( other );
		}
		t = t.Normalized();
		VVector3nrf b = n.Cross( t );
		if ( b.Dot( vDirs[i] ) < 0.0f ) {
			b = b * -1.0f;
		}
		float *tangent = &mesh.tangents[size_t( i ) * 3], *binormal = &mesh.binormals[size_t( i ) * 3];
		tangent[0] = t.x, tangent[1] = t.y, tangent[2] = t.z;
		binormal[0] = b.x, binormal[1] = b.y, binormal[2] = b.z;
	}
}

// A flat quad seen from both sides: corners a, b, c, d counter-clockwise seen along the normal,
// then the same corners again with the opposite normal and winding, so back-face culling never
// hides it.
inline Mesh TwoSidedQuad( const VVector3nrf &a, const VVector3nrf &b, const VVector3nrf &c, const VVector3nrf &d ) {
	Mesh mesh;
	const VVector3nrf normal = ( b - a ).Cross( d - a ).Normalized();
	const VVector3nrf corners[4] = { a, b, c, d };
	const float uv[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
	for ( int side = 0; side < 2; ++side ) {
		const float sign = side == 0 ? 1.0f : -1.0f;
		for ( int i = 0; i < 4; ++i ) {
			mesh.Vertex( corners[i].x, corners[i].y, corners[i].z, normal.x * sign, normal.y * sign, normal.z * sign, uv[i][0], uv[i][1] );
		}
	}
	mesh.triangles = { 0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6 };
	return mesh;
}

template <class T>
VStrongRef<T[]> Array( const std::vector<T> &values ) {
	T *copy = new T[values.size()];
	std::copy( values.begin(), values.end(), copy );
	return VStrongRef<T[]>( copy );
}

inline VMatrixT4nrf At( float x, float y, float z ) {
	VMatrixT4nrf matrix;
	matrix[12] = x;
	matrix[13] = y;
	matrix[14] = z;
	return matrix;
}

// A material geometry object under parent with the mesh, the pack's material and the matrix;
// empty when it could not be made.
inline VStrongRef<VMGeometryObj> AddMeshObject( const VStrongRef<VBasicObj> &parent, const char *name, const Mesh &mesh,
	const char *packPath, const char *material, const VMatrixT4nrf &matrix ) {
	const VStrongRef<VMGeometryObj> object( parent->CreateChildObj( VString( name ), VMGeometryObj::ClassId() ) );
	if ( !object.IsValid() ) {
		return object;
	}
	object->SetVertices( mesh.Count(), Array( mesh.positions ) );
	if ( !object->SetTriangles( mesh.triangles.size() / 3, Array( mesh.triangles ) ) ||
		 !object->SetStream( VMeshObj::Stream_Normals, Array( mesh.normals ) ) ||
		 !object->SetStream( VMeshObj::Stream_TexCoords, Array( mesh.uvs ) ) ) {
		return VStrongRef<VMGeometryObj>();
	}
	if ( !mesh.tangents.empty() && ( !object->SetStream( VMeshObj::Stream_Tangents, Array( mesh.tangents ) ) ||
									   !object->SetStream( VMeshObj::Stream_Binormals, Array( mesh.binormals ) ) ) ) {
		return VStrongRef<VMGeometryObj>();
	}
	object->SetMaterialPath( VString( packPath ), VString( material ) );
	object->SetTransformMatrix( matrix );
	return object;
}

} // namespace VGE::Tools
