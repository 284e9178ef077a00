/*
 * Builds the material editor's preview map and models in a temporary world rooted at the
 * installation folder and saves them there. The map goes first, then the cube, the sphere and the
 * teapot, and the first failure ends the chain, leaving files already saved in place. Each model
 * is filled by a callback that hands finished meshes to one shared step, which adds tangent frames
 * and the preview material. The teapot's meshes come from evaluating cubic Bezier patches on a
 * regular grid, with normals taken from the surface derivatives.
 */
#include "vmaterialeditorhelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <system_error>

#include "engine/scene/vcomplexobj.h"
#include "engine/scene/vworldmap.h"
#include "engine/world/vworld.h"
#include "veditorhelpers.h"
#include "vteapotdata.h"

namespace VGE::MaterialEditorHelpers {

namespace {

namespace fs = std::filesystem;

// At 10 segments a patch has 11 x 11 = 121 vertices and at most 200 triangles.
constexpr uint32_t kTeapotSegments = 10;
// clang-format off
constexpr float kTeapotScale = 0.6f;           // the lid's top at about 1.9, the spout 4 wide
constexpr float kTeapotMiddle = 3.15f * 0.5f;  // half the teapot's height, in its own units

struct Part {
	const char *			name;
	uint32_t				firstPatch, lastPatch;
};

// Both ends of a range are included and count from 0; together the five ranges cover patches 0 to
// 31 once each.
const Part kTeapotParts[] = {
	{ "Body", 0, 11 }, { "Handle", 12, 15 }, { "Spout", 16, 19 }, { "Lid", 20, 27 }, { "Bottom", 28, 31 },
};
// clang-format on

void Bernstein( float t, float weights[4], float slopes[4] ) {
	// The four weights sum to 1 and the slopes to 0 for every t. At t = 0.5 the weights are 0.125,
	// 0.375, 0.375, 0.125 and the slopes -0.75, -0.75, 0.75, 0.75.
	const float s = 1.0f - t;
	weights[0] = s * s * s;
	weights[1] = 3.0f * t * s * s;
	weights[2] = 3.0f * t * t * s;
	weights[3] = t * t * t;
	slopes[0] = -3.0f * s * s;
	slopes[1] = 3.0f * s * s - 6.0f * t * s;
	slopes[2] = 6.0f * t * s - 3.0f * t * t;
	slopes[3] = 3.0f * t * t;
}

// The point of a patch at (u, v), u along its rows of four points and v along each row, with
// the derivatives along both.
void EvaluatePatch( uint32_t patch, float u, float v, VVector3nrf &point, VVector3nrf &alongU, VVector3nrf &alongV ) {
	float bu[4], du[4], bv[4], dv[4];
	Bernstein( u, bu, du );
	Bernstein( v, bv, dv );
	// The outputs are running sums, so they must start at zero; PatchNormal passes the same
	// variables in twice.
	point = alongU = alongV = VVector3nrf( 0, 0, 0 );
	for ( int row = 0; row < 4; ++row ) {
		for ( int column = 0; column < 4; ++column ) {
			// The patch table numbers its points from 1, the point array from 0.
			const float *c = kTeapotPoints[kTeapotPatches[patch][row * 4 + column] - 1];
			const VVector3nrf control( c[0], c[1], c[2] );
			point = point + control * ( bu[row] * bv[column] );
			alongU = alongU + control * ( du[row] * bv[column] );
			alongV = alongV + control * ( bu[row] * dv[column] );
		}
	}
}

// Where the derivatives vanish (the knob's tip, the bottom's centre) the normal is taken a
// little way into the patch, where the surface is already well turned.
VVector3nrf PatchNormal( uint32_t patch, float u, float v ) {
	constexpr float kInset = 1e-3f;
	VVector3nrf point, alongU, alongV;
	EvaluatePatch( patch, u, v, point, alongU, alongV );
	// The order of the cross product sets the side the normal points to and matches the winding in
	// TeapotMesh; swapping one without the other would light the surface from inside.
	VVector3nrf normal = alongV.Cross( alongU );
	if ( normal.Length() < 1e-5f ) {
		// Only a parameter at the edge moves: (0, 0.5) becomes (0.001, 0.5), so neighbours along a
		// collapsed edge keep their own directions.
		EvaluatePatch( patch, std::clamp( u, kInset, 1.0f - kInset ), std::clamp( v, kInset, 1.0f - kInset ), point, alongU, alongV );
		normal = alongV.Cross( alongU );
	}
	return normal.Normalized();
}

// Compares positions, not indices, because grid points that fall on one spot are still separate
// vertices.
bool SameSpot( const Tools::Mesh &mesh, uint32_t a, uint32_t b ) {
	for ( int k = 0; k < 3; ++k ) {
		if ( std::fabs( mesh.positions[a * 3 + k] - mesh.positions[b * 3 + k] ) > 1e-5f ) {
			return false;
		}
	}
	return true;
}

bool SaveModel( const VStrongRef<VComplexObj> &model, const char *path ) {
	if ( !model->VDataBlock_Obj<VBasicObj>::Save( VStrongRef<VFile>(), true ) ) {
		fprintf( stderr, "vhelpers: cannot write %s\n", path );
		return false;
	}
	return true;
}

// Changes the caller's mesh: tangent frames are computed in it before the geometry object is made
// from it.
bool AddPart( const VStrongRef<VComplexObj> &model, const char *name, Tools::Mesh &mesh, const VMatrixT4nrf &matrix ) {
	Tools::ComputeTangentFrames( mesh );
	const VStrongRef<VMGeometryObj> part =
		Tools::AddMeshObject( VStrongRef<VBasicObj>( model ), name, mesh, EditorHelpers::kPackPath, kModelMaterial, matrix );
	if ( !part.IsValid() ) {
		fprintf( stderr, "vhelpers: cannot make the part %s\n", name );
		return false;
	}
	part->UpdateBounds();
	return true;
}

bool WriteModel( const VStrongRef<VWorld> &world, const char *path, const char *rootName,
	const std::function<bool( const VStrongRef<VComplexObj> & )> &fill ) {
	const VStrongRef<VComplexObj> model( new VComplexObj( VWeakRef<VWorld>( world ), VString( path ) ) );
	model->SetName( VString( rootName ) );
	// A model whose parts could not all be made is never saved.
	return fill( model ) && SaveModel( model, path );
}

bool WriteMap( const VStrongRef<VWorld> &world ) {
	const VStrongRef<VWorldMap> map( new VWorldMap( VWeakRef<VWorld>( world ), VString( kMapPath ) ) );
	if ( !map->SaveAs( VString( kMapPath ) ) ) {
		fprintf( stderr, "vhelpers: cannot write %s\n", kMapPath );
		return false;
	}
	return true;
}

} // namespace

Tools::Mesh TeapotMesh( uint32_t firstPatch, uint32_t lastPatch, uint32_t segments ) {
	Tools::Mesh mesh;
	// A last patch beyond the table is cut off at its end. The segment count must be at least 1,
	// as the grid parameters are divided by it.
	for ( uint32_t patch = firstPatch; patch <= lastPatch && patch < kTeapotPatchCount; ++patch ) {
		// Indices are offset by the vertices of earlier patches, since patches share no vertices
		// even along common edges.
		const uint32_t first = mesh.Count();
		for ( uint32_t i = 0; i <= segments; ++i ) {
			for ( uint32_t j = 0; j <= segments; ++j ) {
				const float u = float( i ) / float( segments ), v = float( j ) / float( segments );
				VVector3nrf point, alongU, alongV;
				EvaluatePatch( patch, u, v, point, alongU, alongV );
				const VVector3nrf normal = PatchNormal( patch, u, v );
				mesh.Vertex( point.x, point.y, point.z, normal.x, normal.y, normal.z, v, u );
			}
		}
		const uint32_t row = segments + 1;
		for ( uint32_t i = 0; i < segments; ++i ) {
			for ( uint32_t j = 0; j < segments; ++j ) {
				// Steps of one row go along u, steps of one along v. With 10 segments, i = 2 and j
				// = 3 in the first patch give a = 25, b = 36, c = 37, d = 26.
				const uint32_t a = first + i * row + j, b = a + row, c = b + 1, d = a + 1;
				// counter-clockwise seen from outside: (a, c, b) and (a, d, c)
				const uint32_t corners[2][3] = { { a, c, b }, { a, d, c } };
				for ( const auto &t : corners ) {
					if ( !SameSpot( mesh, t[0], t[1] ) && !SameSpot( mesh, t[1], t[2] ) && !SameSpot( mesh, t[0], t[2] ) ) {
						mesh.triangles.insert( mesh.triangles.end(), { t[0], t[1], t[2] } );
					}
				}
			}
		}
	}
	return mesh;
}

bool WriteMaterialEditorHelpers( const fs::path &root ) {
	std::error_code error;
	fs::create_directories( root / "data/Helpers", error );
	bool ok = false;
	{
		const VStrongRef<VWorld> world( new VWorld( VString::FromUtf8( root.c_str() ), {}, {} ) );
		const VMatrixT4nrf identity;
		ok = WriteMap( world ) &&
			 WriteModel(
				 world, kCubePath, "Cube",
				 [&identity]( const VStrongRef<VComplexObj> &model ) {
			Tools::Mesh mesh = Tools::Box( 2.0f, 2.0f, 2.0f, 1.0f );
			return AddPart( model, "Cube", mesh, identity );
				 } ) &&
			WriteModel(
				world, kSpherePath, "Sphere",
				[&identity]( const VStrongRef<VComplexObj> &model ) {
			Tools::Mesh mesh = Tools::Sphere( 1.25f, 24, 48 );
			return AddPart( model, "Sphere", mesh, identity );
				} ) &&
			WriteModel( world, kTeapotPath, "Teapot", []( const VStrongRef<VComplexObj> &model ) {
				VMatrixT4nrf placement;
				placement[0] = placement[5] = placement[10] = kTeapotScale;
				// The move applies to points already scaled, hence the factor: -1.575 * 0.6 =
				// -0.945, which takes heights 0 to 3.15 to -0.945 to 0.945.
				placement[14] = -kTeapotMiddle * kTeapotScale;
				for ( const Part &part : kTeapotParts ) {
					Tools::Mesh mesh = TeapotMesh( part.firstPatch, part.lastPatch, kTeapotSegments );
					if ( !AddPart( model, part.name, mesh, placement ) ) {
						return false;
					}
				}
				return true;
			} );
		// Reached after a failed write too, while this scope still holds the world.
		world->StopTaskProcessors();
	}
	return ok;
}

} // namespace VGE::MaterialEditorHelpers
